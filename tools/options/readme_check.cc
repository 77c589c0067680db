// SPDX-License-Identifier: MIT
#include "readme_check.h"

#include "cli/texts.h"

namespace tavrin::option_files {

using command_line::Option;

bool has_short(const Option& option) { return option.short_name != command_line::kNoShortName; }
std::string short_form(const Option& option) { return std::string{'-', option.short_name}; }
std::string shortest_form(const Option& option) {
  return has_short(option) ? short_form(option) : command_line::long_form(option);
}

std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::expected<void, std::string> check_readme(const command_line::Command& command,
                                              std::string_view readme) {
  const std::vector<std::string> lines = lines_of(readme);
  std::size_t usage = 0;
  while (usage < lines.size() && lines[usage] != "## Usage") ++usage;
  if (usage == lines.size()) return std::unexpected("no section ## Usage");
  std::size_t end = usage + 1;
  while (end < lines.size() && !lines[end].starts_with("## ")) ++end;

  std::size_t block = usage + 1;
  while (block < end && lines[block] != "```text") ++block;
  std::string shown;
  std::size_t i = block + 1;
  for (; i < end && lines[i] != "```"; ++i) shown += lines[i] + "\n";
  if (block == end || i == end) return std::unexpected("no ```text block under ## Usage");
  const std::string help = command_line::help_screen(command, command.name, false);
  if (shown != help) {
    const std::vector<std::string> screen = lines_of(help);
    std::size_t line = 0;
    while (line < screen.size() && block + 1 + line < i && lines[block + 1 + line] == screen[line])
      ++line;
    std::string error = "line " + std::to_string(block + 2 + line);
    error += ": the ```text block under ## Usage is not the help screen (";
    error += command.name;
    error += " --help), which has\n  ";
    error += line < screen.size() ? screen[line] : "(its end)";
    return std::unexpected(std::move(error));
  }

  // "- `-f`, `-t`: source and destination callsigns": the options a list
  // item starts with, up to its colon.
  std::string listed, expected;
  for (; i < end; ++i) {
    if (!lines[i].starts_with("- `-")) continue;
    const std::string_view head = std::string_view(lines[i]).substr(0, lines[i].find(':'));
    for (std::size_t at = head.find("`-"); at != std::string_view::npos;
         at = head.find("`-", at + 1)) {
      listed += ' ';
      listed += head.substr(at + 1, head.find('`', at + 1) - at - 1);
    }
  }
  for (const Option& option : command.options)
    if (takes_value(option)) {
      expected += ' ';
      expected += shortest_form(option);
    }
  if (listed == expected) return {};
  std::string error = "the list under ## Usage describes";
  error += listed;
  error += ", not each option that takes a value once, in the order of the help screen:";
  error += expected;
  return std::unexpected(std::move(error));
}

}  // namespace tavrin::option_files
