// SPDX-License-Identifier: MIT
#pragma once

// Every text the command-line parser prints: the help screen, the version
// line and the layout of each error. The names, value names and order of the
// options come from the command definition (command.h); the words are here.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "cli/command.h"
#include "cli/process_io.h"
#include "cli/report.h"

namespace tavrin::command_line {

enum class Style : std::uint8_t {
  plain,    // no sequence at all
  heading,  // bold and underlined: "Usage:", "Options:"
  error,    // bold red: "error:"
  literal,  // bold: the program name and option names, a display form in a message
  good,     // green: a missing option's display form, "tip:", the suggestion
  bad,      // yellow: what the user typed wrong; stays the last
};

namespace text {

// Select-graphic-rendition sequences (ECMA-48) that start each style, by
// Style; a styled piece is followed by kReset.
inline constexpr std::string_view kStyleStart[] = {
    "",                  // plain
    "\x1b[1m\x1b[4m",    // heading
    "\x1b[1m\x1b[31m",   // error
    "\x1b[1m",           // literal
    "\x1b[32m",          // good
    "\x1b[33m",          // bad
};
static_assert(std::size(kStyleStart) == static_cast<std::size_t>(Style::bad) + 1,
              "a start sequence for every Style; bad stays the last");
inline constexpr std::string_view kReset = "\x1b[0m";

// Each "{}" of a pattern is filled, in order, with a piece of its own style.
inline constexpr std::string_view kUsageHeading = "Usage:";
inline constexpr std::string_view kOptionsHeading = "Options:";
inline constexpr std::string_view kOptionalOptions = "[OPTIONS]";
inline constexpr std::string_view kDefault = "[default: {}]";
inline constexpr std::string_view kOptionIndent = "  ";
inline constexpr std::string_view kShortLongSeparator = ", ";
inline constexpr std::size_t kHelpGap = 2;  // spaces after the longest display form

inline constexpr std::string_view kErrorPrefix = "error:";
inline constexpr std::string_view kMissingRequired = "the following required arguments were not provided:";
inline constexpr std::string_view kMissingRequiredItem = "\n  {}";
inline constexpr std::string_view kUnexpectedArgument = "unexpected argument '{}' found";
inline constexpr std::string_view kMissingValue = "a value is required for '{}' but none was supplied";
inline constexpr std::string_view kInvalidValue = "invalid value '{}' for '{}': {}";
inline constexpr std::string_view kRepeated = "the argument '{}' cannot be used multiple times";
inline constexpr std::string_view kUnexpectedValue =
    "unexpected value '{}' for '{}' found; no more were expected";
inline constexpr std::string_view kInvalidUtf8 = "invalid UTF-8 was detected in one or more arguments";
inline constexpr std::string_view kTip = "  {} a similar argument exists: '{}'";
inline constexpr std::string_view kTipLabel = "tip:";
inline constexpr std::string_view kClosingHint = "For more information, try '{}'.";

}  // namespace text

// A text built piece by piece, with or without colour sequences.
class StyledText {
 public:
  struct Piece {
    std::string_view text;
    Style style = Style::plain;
  };

  // Without colour, every escape sequence is removed from each piece, those
  // the user typed included.
  explicit StyledText(bool colour) : colour_(colour) {}

  StyledText& add(std::string_view text, Style style = Style::plain);
  StyledText& fill(std::string_view pattern, std::initializer_list<Piece> pieces);
  std::string take() { return std::move(text_); }

 private:
  bool colour_;
  std::string text_;
};

// Appends the text with every escape sequence (ESC and what follows it up
// to the sequence's final byte, or its string terminator) removed.
void append_without_escape_sequences(std::string& out, std::string_view text);

// The last component of the program path when it has one and it is valid
// UTF-8, else `fallback`, the command's name.
std::string program_name(const char* path, std::string_view fallback);

std::string help_screen(const Command& command, std::string_view program, bool colour);
std::string version_line(const Command& command);

// The text of a report, on its stream, with its exit status. The colour
// decision is made here, for that stream alone.
Exit render(const Command& command, const Report& report, std::string_view program,
            const Environment& environment);

}  // namespace tavrin::command_line
