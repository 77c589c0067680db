// SPDX-License-Identifier: MIT
#include "cli/texts.h"

#include <algorithm>
#include <span>
#include <vector>

#include "cli/colour.h"
#include "cli/command.h"
#include "util/utf8.h"

namespace tavrin::command_line {

StyledText& StyledText::add(std::string_view text, Style style) {
  const bool styled = colour_ && style != Style::plain;
  if (styled) text_ += text::kStyleStart[static_cast<std::size_t>(style)];
  if (colour_) {
    text_ += text;
  } else {
    append_without_escape_sequences(text_, text);
  }
  if (styled) text_ += text::kReset;
  return *this;
}

StyledText& StyledText::fill(std::string_view pattern, std::initializer_list<Piece> pieces) {
  const Piece* piece = pieces.begin();
  for (std::size_t at; (at = pattern.find("{}")) != std::string_view::npos;) {
    add(pattern.substr(0, at));
    if (piece != pieces.end()) {
      add(piece->text, piece->style);
      ++piece;
    }
    pattern.remove_prefix(at + 2);
  }
  return add(pattern);
}

void append_without_escape_sequences(std::string& out, std::string_view text) {
  constexpr char kEscape = '\x1b';
  constexpr char kBell = '\x07';
  auto in = [](char c, char low, char high) { return c >= low && c <= high; };
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] != kEscape) {
      const std::size_t next = text.find(kEscape, i);
      out.append(text.substr(i, next - i));
      i = next == std::string_view::npos ? text.size() : next;
      continue;
    }
    ++i;  // the escape
    if (i == text.size()) break;
    const char kind = text[i++];
    if (kind == '[') {
      // Control sequence: parameter and intermediate bytes, one final byte.
      while (i < text.size() && in(text[i], 0x20, 0x3F)) ++i;
      if (i < text.size() && in(text[i], 0x40, 0x7E)) ++i;
    } else if (kind == ']' || kind == 'P' || kind == 'X' || kind == '^' || kind == '_') {
      // Command string: up to BEL or the string terminator ESC backslash.
      while (i < text.size() && text[i] != kBell &&
             !(text[i] == kEscape && i + 1 < text.size() && text[i + 1] == '\\'))
        ++i;
      if (i < text.size()) i += text[i] == kBell ? 1 : 2;
    } else if (in(kind, 0x20, 0x2F)) {
      // Intermediate bytes, then one final byte.
      while (i < text.size() && in(text[i], 0x20, 0x2F)) ++i;
      if (i < text.size() && in(text[i], 0x30, 0x7E)) ++i;
    } else if (!in(kind, 0x30, 0x7E)) {
      --i;  // not a sequence: the escape alone goes
    }
  }
}

namespace {

constexpr int kStdout = 1;
constexpr int kStderr = 2;
constexpr int kHelpStatus = 0;
constexpr int kErrorStatus = 2;

void add_option_name(StyledText& out, const Option& option) {
  out.add(long_form(option), Style::literal).add(value_part(option));
}

void add_general_usage(StyledText& out, std::span<const Option> options, std::string_view program) {
  out.add(program, Style::literal).add(" ").add(text::kOptionalOptions);
  for (const Option& option : options) {
    if (!option.required) continue;
    add_option_name(out.add(" "), option);
  }
}

// The required options in declaration order, then every other option that
// counts as present, in order of first occurrence, each once.
void add_context_usage(StyledText& out, std::span<const Option> options, std::string_view program,
                       const std::vector<std::size_t>& present) {
  if (present.empty()) return add_general_usage(out, options, program);
  out.add(program, Style::literal);
  for (const Option& option : options)
    if (option.required) add_option_name(out.add(" "), option);
  std::vector<bool> shown(options.size());
  for (std::size_t i : present) {
    if (options[i].required || shown[i]) continue;
    shown[i] = true;
    add_option_name(out.add(" "), options[i]);
  }
}

// Width of an option line up to the end of its display form: the indent,
// a dash and the short letter and the separator (or as many spaces, for an
// option without a short name), the display form.
std::size_t option_width(const Option& option) {
  return text::kOptionIndent.size() + 2 + text::kShortLongSeparator.size() +
         display_form(option).size();
}

// The column of every help text: two spaces after the longest display form.
// All names are ASCII, so bytes are display columns.
std::size_t help_column(std::span<const Option> options) {
  std::size_t widest = 0;
  for (const Option& option : options) widest = std::max(widest, option_width(option));
  return widest + text::kHelpGap;
}

enum class UsageLine { none, general, context };

UsageLine usage_line_of(Outcome outcome) {
  switch (outcome) {
    case Outcome::missing_required:
    case Outcome::unknown_long:
    case Outcome::unexpected_value:
      return UsageLine::context;
    case Outcome::unknown_short:
    case Outcome::stray_word:
    case Outcome::repeated:
    case Outcome::invalid_utf8:
      return UsageLine::general;
    case Outcome::missing_value:
    case Outcome::invalid_value:
    case Outcome::help:
    case Outcome::version:
      break;
  }
  return UsageLine::none;
}

void add_message(StyledText& out, std::span<const Option> options, const Report& report) {
  const std::string display = display_form(options[report.option]);
  switch (report.outcome) {
    case Outcome::missing_required:
      out.add(text::kMissingRequired);
      for (std::size_t i : report.missing)
        out.fill(text::kMissingRequiredItem, {{display_form(options[i]), Style::good}});
      return;
    case Outcome::unknown_long:
    case Outcome::unknown_short:
    case Outcome::stray_word:
      out.fill(text::kUnexpectedArgument, {{report.shown, Style::bad}});
      return;
    case Outcome::missing_value:
      out.fill(text::kMissingValue, {{display, Style::bad}});
      return;
    case Outcome::invalid_value:
      out.fill(text::kInvalidValue,
               {{report.shown, Style::bad}, {display, Style::literal}, {report.cause}});
      return;
    case Outcome::repeated:
      out.fill(text::kRepeated, {{display, Style::bad}});
      return;
    case Outcome::unexpected_value:
      out.fill(text::kUnexpectedValue, {{report.shown, Style::bad}, {display, Style::literal}});
      return;
    case Outcome::invalid_utf8:
      out.add(text::kInvalidUtf8);
      return;
    case Outcome::help:
    case Outcome::version:
      return;
  }
}

// "error: " and the message are already in `out`; adds the rest.
std::string finish_error(StyledText& out, std::span<const Option> options, const Report& report,
                         std::string_view program) {
  if (report.suggestion) {
    out.add("\n\n").fill(text::kTip, {{text::kTipLabel, Style::good},
                                      {long_form(options[*report.suggestion]), Style::good}});
  }
  if (const UsageLine usage = usage_line_of(report.outcome); usage != UsageLine::none) {
    out.add("\n\n").add(text::kUsageHeading, Style::heading).add(" ");
    if (usage == UsageLine::context) {
      add_context_usage(out, options, program, report.present);
    } else {
      add_general_usage(out, options, program);
    }
  }
  out.add("\n\n").fill(text::kClosingHint, {{long_form(kHelp), Style::literal}}).add("\n");
  return out.take();
}

StyledText start_error(const Environment& environment) {
  StyledText out(use_colour(kStderr, environment));
  out.add(text::kErrorPrefix, Style::error).add(" ");
  return out;
}

}  // namespace

std::string program_name(const char* path, std::string_view fallback) {
  if (path == nullptr) return std::string(fallback);
  std::string_view rest = path;
  // The last component, ignoring trailing slashes and "." components; none
  // when the path is empty, only slashes, or ends in "..".
  while (!rest.empty()) {
    while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
    const std::size_t slash = rest.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? rest : rest.substr(slash + 1);
    if (last == ".") {
      rest.remove_suffix(last.size());
      continue;
    }
    if (last.empty() || last == ".." || !utf8::is_valid(last)) break;
    return std::string(last);
  }
  return std::string(fallback);
}

std::string help_screen(const Command& command, std::string_view program, bool colour) {
  StyledText out(colour);
  out.add(command.about).add("\n\n");
  out.add(text::kUsageHeading, Style::heading).add(" ");
  add_general_usage(out, command.options, program);
  out.add("\n\n").add(text::kOptionsHeading, Style::heading).add("\n");

  const std::size_t column = help_column(command.options);
  for (const Option& option : command.options) {
    out.add(text::kOptionIndent);
    if (option.short_name == kNoShortName) {
      out.add(std::string(2 + text::kShortLongSeparator.size(), ' '));
    } else {
      const char short_form[] = {'-', option.short_name};
      out.add({short_form, 2}, Style::literal).add(text::kShortLongSeparator);
    }
    add_option_name(out, option);
    // Every help text starts in the same column, and the filler is written
    // even when there is no help text.
    out.add(std::string(column - option_width(option), ' '));
    out.add(option.help);
    if (!option.default_value.empty()) {
      if (!option.help.empty()) out.add(" ");
      out.fill(text::kDefault, {{option.default_value}});
    }
    out.add("\n");
  }
  return out.take();
}

std::string version_line(const Command& command) {
  std::string out(command.name);
  out += ' ';
  out += command.version;
  out += '\n';
  return out;
}

Exit render(const Command& command, const Report& report, std::string_view program,
            const Environment& environment) {
  switch (report.outcome) {
    case Outcome::help:
      return {kStdout, help_screen(command, program, use_colour(kStdout, environment)), kHelpStatus};
    case Outcome::version:
      // Never coloured, so the environment is not consulted.
      return {kStdout, version_line(command), kHelpStatus};
    default:
      break;
  }
  StyledText out = start_error(environment);
  add_message(out, command.options, report);
  return {kStderr, finish_error(out, command.options, report, program), kErrorStatus};
}

}  // namespace tavrin::command_line
