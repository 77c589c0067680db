// SPDX-License-Identifier: MIT
#include "confirm/command.h"

#include <algorithm>
#include <vector>

#include "cli/parser.h"

namespace tavrin::confirm {

namespace {

constexpr std::size_t index_of(std::string_view id) {
  for (std::size_t i = 0; i < kOptions.size(); ++i)
    if (kOptions[i].id == id) return i;
  return kOptions.size();
}

// The options without their defaults, so that a second reading tells which
// options the words themselves gave.
constexpr auto kWithoutDefaults = [] {
  auto options = kOptions;
  for (command_line::Option& option : options) option.default_value = {};
  return options;
}();

}  // namespace

std::variant<ConfirmCli, command_line::Exit> parse_command_line(
    std::span<const char* const> args, const command_line::Environment& environment) {
  auto parsed = command_line::parse_command_line(kCommand, kRows, args, environment);
  const auto* record = std::get_if<ConfirmCli>(&parsed);
  if (record == nullptr || record->ack) return parsed;

  // Which options occurred: every store call of this reading is a word's.
  command_line::Command given_only = kCommand;
  given_only.options = kWithoutDefaults;
  std::vector<bool> given(kOptions.size(), false);
  ConfirmCli scratch;
  command_line::read_words(given_only, args, [&](std::size_t option, std::string_view text) {
    given[option] = true;
    return kRows[option].store(scratch, text);
  });
  command_line::Report report;
  report.outcome = command_line::Outcome::missing_required;
  for (std::string_view id : kOnlyWithAck)
    if (given[index_of(id)]) report.present.push_back(index_of(id));
  if (report.present.empty()) return parsed;
  report.missing.push_back(index_of("ack"));
  report.present.push_back(index_of("ack"));
  return command_line::report_exit(kCommand, report, args, environment);
}

}  // namespace tavrin::confirm
