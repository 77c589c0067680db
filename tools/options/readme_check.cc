// SPDX-License-Identifier: MIT
#include "readme_check.h"

#include <algorithm>
#include <utility>

#include "cli/texts.h"

namespace tavrin::option_files {

using command_line::Option;

bool has_short(const Option& option) { return option.short_name != command_line::kNoShortName; }
// The braces make a string of two characters. With parentheses, '-' would be taken as a count,
// giving 45 copies of the short name.
std::string short_form(const Option& option) { return std::string{'-', option.short_name}; }
std::string shortest_form(const Option& option) {
  return has_short(option) ? short_form(option) : command_line::long_form(option);
}

std::expected<std::pair<std::size_t, std::size_t>, std::string> section(
    const std::vector<std::string>& lines, std::string_view heading, std::string_view next) {
  std::size_t begin = 0;
  while (begin < lines.size() && lines[begin] != heading) ++begin;
  if (begin == lines.size()) return std::unexpected("no line " + std::string(heading));
  // The search starts below the heading, which may itself start with `next` and would otherwise
  // end its own section at once.
  std::size_t end = begin + 1;
  while (end < lines.size() && !lines[end].starts_with(next)) ++end;
  return std::pair{begin, end};
}

// A final newline adds no empty line, but blank lines within the text are kept: "a\n\nb\n" gives
// "a", "" and "b". Empty text gives no lines.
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

namespace {

// "- `-f`, `-t`: source and destination callsigns": the options that the
// list items of lines [first, end) start with, up to their colon, in order
// (of "`--wait WAIT`", the option alone).
std::vector<std::string> listed_options(const std::vector<std::string>& lines, std::size_t first,
                                        std::size_t end) {
  std::vector<std::string> listed;
  for (std::size_t i = first; i < end; ++i) {
    if (!lines[i].starts_with("- `-")) continue;
    // Without a colon, find returns npos and the whole line is the head.
    const std::string_view head = std::string_view(lines[i]).substr(0, lines[i].find(':'));
    // For "- `-w`, `--wait WAIT`: ..." this adds "-w", then "--wait": each name runs from after
    // its backquote to the next backquote or space. Options named after the colon are not counted.
    for (std::size_t at = head.find("`-"); at != std::string_view::npos; at = head.find("`-", at + 1))
      listed.emplace_back(head.substr(at + 1, head.find_first_of("` ", at + 1) - at - 1));
  }
  return listed;
}

}  // namespace

// Stops at the first mismatch, so the list is compared only once the help text matches exactly.
std::expected<void, std::string> check_readme(const command_line::Command& command,
                                              std::string_view readme) {
  const std::vector<std::string> lines = lines_of(readme);
  // A "### " heading does not start with "## ", so subsections still belong to the section.
  auto found = section(lines, "## Usage", "## ");
  if (!found) return std::unexpected(found.error());
  const auto [usage, end] = *found;

  std::size_t block = usage + 1;
  while (block < end && lines[block] != "```text") ++block;
  std::string shown;
  std::size_t i = block + 1;
  for (; i < end && lines[i] != "```"; ++i) shown += lines[i] + "\n";
  // Without an opening fence, block is end and the copy loop never runs. With an opening fence but
  // no closing one, i stops at end.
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
    // When the block matches the whole screen and then goes on, there is no screen line left to
    // quote.
    error += line < screen.size() ? screen[line] : "(its end)";
    return std::unexpected(std::move(error));
  }

  // Both strings hold the names in order, each after a space, so one comparison catches a missing,
  // extra, repeated or misplaced option. An item giving both "-w" and "--wait" fails too.
  std::string listed, expected;
  // The list is read from the closing fence on, so items above the block do not count.
  for (const std::string& name : listed_options(lines, i, end)) listed += ' ' + name;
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

std::expected<void, std::string> check_own_options(const command_line::Command& program,
                                                   const command_line::Command& base,
                                                   std::string_view heading,
                                                   std::string_view readme) {
  const std::vector<std::string> lines = lines_of(readme);
  auto found = section(lines, heading, "## ");
  if (!found) return std::unexpected(found.error());
  const std::vector<std::string> listed = listed_options(lines, found->first, found->second);
  std::vector<std::string> missing;
  for (const Option& option : program.options) {
    // An option counts as the base's by its long name alone, even if its short name differs.
    const bool shared = std::ranges::any_of(
        base.options, [&](const Option& other) { return other.long_name == option.long_name; });
    const std::string name = command_line::long_form(option);
    const auto named = [&](const std::string& form) { return std::ranges::find(listed, form) != listed.end(); };
    // Either form is enough here, and order, repeats and additional items are not checked, unlike
    // in check_readme.
    if (!shared && !command_line::is_built_in(option) && !named(name) && !named(shortest_form(option)))
      missing.push_back(name);
  }
  if (missing.empty()) return {};
  std::string error = "the list under " + std::string(heading) + " has no item for";
  for (const std::string& name : missing) error += " " + name;
  error += ", an option of " + std::string(program.name) + ": start an item with it, as \"- `";
  error += missing.front() + "`: ...\"";
  return std::unexpected(std::move(error));
}

}  // namespace tavrin::option_files
