// SPDX-License-Identifier: MIT
#include "confirm/command.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "cli/parser.h"

namespace tavrin::confirm {

namespace {

// parse_wait's message under another option's name.
std::expected<std::uint32_t, std::string> seconds_for(std::string_view text, std::string_view lower,
                                                      std::string_view upper) {
  // The range is parse_wait's own, 1 to 86400; only the wording of a failure changes.
  auto seconds = command_line::parse_wait(text);
  if (seconds) return seconds;
  std::string message = std::move(seconds.error());
  // With the spacing names, "Invalid wait: 0. Wait must be..." becomes "Invalid spacing: 0.
  // Spacing must be...". A phrase that is not found is left alone, so these two must match
  // parse_wait's message word for word.
  for (auto [from, to] : {std::pair<std::string_view, std::string_view>{"Invalid wait", lower},
                          {"Wait must", upper}})
    if (const std::size_t at = message.find(from); at != std::string::npos)
      message.replace(at, from.size(), to);
  return std::unexpected(std::move(message));
}

// An unknown id gives kOptions.size(), one past the last index, so callers that index with the
// result must pass the id of an existing row.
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

std::expected<std::uint32_t, std::string> parse_spacing(std::string_view text) {
  return seconds_for(text, "Invalid spacing", "Spacing must");
}

std::expected<std::uint32_t, std::string> parse_deadline(std::string_view text) {
  return seconds_for(text, "Invalid deadline", "Deadline must");
}

std::variant<ConfirmCli, command_line::Exit> parse_command_line(
    std::span<const char* const> args, const command_line::Environment& environment) {
  auto parsed = command_line::parse_command_line(kCommand, kRows, args, environment);
  const auto* record = std::get_if<ConfirmCli>(&parsed);
  // An Exit is passed on as it is, and with --ack every option is allowed, so neither needs the
  // second reading.
  if (record == nullptr || record->ack) return parsed;

  // Which options occurred: every store call of this reading is a word's.
  command_line::Command given_only = kCommand;
  given_only.options = kWithoutDefaults;
  std::vector<bool> given(kOptions.size(), false);
  ConfirmCli scratch;
  // The values go into scratch, leaving the parsed record untouched. The result of the reading is
  // not looked at, since the same words have already been read without an Exit.
  command_line::read_words(given_only, args, [&](std::size_t option, std::string_view text) {
    given[option] = true;
    return kRows[option].store(scratch, text);
  });
  command_line::Report report;
  report.outcome = command_line::Outcome::missing_required;
  for (std::string_view id : kOnlyWithAck)
    if (given[index_of(id)]) report.present.push_back(index_of(id));
  // Defaults alone are no error. This test must come before "ack" is added to present, or the list
  // would never be empty.
  if (report.present.empty()) return parsed;
  // For "--tries 5" alone, missing holds ack, and present holds tries, then ack.
  report.missing.push_back(index_of("ack"));
  report.present.push_back(index_of("ack"));
  return command_line::report_exit(kCommand, report, args, environment);
}

}  // namespace tavrin::confirm
