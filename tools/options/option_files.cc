// SPDX-License-Identifier: MIT
// The files that list the options of tavrin and of tavrin-confirm, made from
// their option tables (src/cli/command.h, src/confirm/command.h): the bash,
// zsh and fish completions whole, and of the manual page the SYNOPSIS and the
// tag line of each option under OPTIONS (the rest of the page, each option's
// text included, is written by hand). The README is written by hand too, and
// checked (readme_check.h): its Usage block is tavrin's help screen, and the
// list below it names each option of tavrin's that takes a value, once, in
// the table's order, by its short form or, without one, its long form.
//
//   tavrin-option-files write SOURCE_DIR         rewrite the files that are not current
//   tavrin-option-files check SOURCE_DIR         name those, and fail (the test option_files)
//   tavrin-option-files check-readme SOURCE_DIR  the README's checks (the test readme_options)
//
// Exit status 0, 1 when a file is not current or cannot be read or written,
// 2 for a wrong command line.

#include <expected>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"
#include "cli/texts.h"
#include "confirm/command.h"
#include "readme_check.h"

namespace {

using tavrin::command_line::Action;
using tavrin::command_line::Command;
using tavrin::command_line::is_built_in;
using tavrin::command_line::long_form;
using tavrin::command_line::Option;
using tavrin::command_line::takes_value;
using tavrin::command_line::value_name_of;
using tavrin::option_files::has_short;
using tavrin::option_files::lines_of;
using tavrin::option_files::section;
using tavrin::option_files::short_form;
using tavrin::option_files::shortest_form;

// A program whose files are made: its command, and the file its table is in.
struct Program {
  Command command;
  std::string_view table;
};

const Program kPrograms[] = {
    {tavrin::command_line::kCommand, "src/cli/command.h"},
    {tavrin::confirm::kCommand, "src/confirm/command.h"},
};

constexpr std::string_view kRegenerate = "cmake --build build --target option_files";

// The completion files quote these texts in single quotes, and zsh's the
// option's text within [...] and the value's between colons.
constexpr bool quotes_cleanly(std::string_view text, std::string_view also = "") {
  for (char c : text)
    if (std::string_view("'[]\\").find(c) != std::string_view::npos ||
        also.find(c) != std::string_view::npos)
      return false;
  return true;
}
constexpr bool describes_cleanly(std::span<const Option> options) {
  for (const Option& option : options) {
    if (!quotes_cleanly(option.about) || !quotes_cleanly(option.help) ||
        !quotes_cleanly(option.default_value) || !quotes_cleanly(option.value_about, ":"))
      return false;
    if ((option.about.empty() && option.help.empty()) ||
        (takes_value(option) && option.value_about.empty()))
      return false;
  }
  return true;
}
static_assert(describes_cleanly(tavrin::command_line::kCommand.options) &&
                  describes_cleanly(tavrin::confirm::kCommand.options),
              "each option needs an about or a help text, and each that takes a value a "
              "value_about, quotable as they are");

bool takes_several(const Option& option) { return option.max_values > 1; }

// What the option is, for the completions: "Radio port of the engine (default: 0)".
std::string about(const Option& option) {
  std::string out(option.about.empty() ? option.help : option.about);
  if (!option.default_value.empty()) {
    out += " (default: ";
    out += option.default_value;
    out += ')';
  }
  return out;
}

// zsh's descriptions start in lower case, unless with an abbreviation ("IP").
std::string lower_first(std::string text) {
  if (text.size() >= 2 && text[0] >= 'A' && text[0] <= 'Z' && !(text[1] >= 'A' && text[1] <= 'Z'))
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

// "-c --channel", or "--tries".
std::string both_forms(const Option& option, std::string_view between = " ") {
  return has_short(option) ? short_form(option) + std::string(between) + long_form(option)
                           : long_form(option);
}

std::string generated_note(std::string_view comment, const Program& program) {
  std::string out(comment);
  out += " Made from the option table (" + std::string(program.table) +
         ") by tools/options/; edit that\n";
  out += comment;
  out += " and run: ";
  out += kRegenerate;
  out += '\n';
  return out;
}

// ---- The completions --------------------------------------------------------

// A shell function's name for the program: "-" is no letter of a bash name
// in POSIX mode, so tavrin-confirm's is _tavrin_confirm.
std::string function_name(std::string name) {
  for (char& c : name)
    if (c == '-') c = '_';
  return name;
}

std::string bash_completion(const Program& program) {
  const std::span<const Option> options = program.command.options;
  const std::string name(program.command.name);
  std::string value_words;
  for (const Option& option : options) {
    if (!takes_value(option)) continue;
    if (!value_words.empty()) value_words += " | ";
    value_words += both_forms(option, " | ");
  }
  // The word list, wrapped between options before column 90.
  std::string list = "  mapfile -t COMPREPLY < <(compgen -W '";
  std::size_t column = list.size();
  for (std::size_t i = 0; i < options.size(); ++i) {
    const std::string pair = both_forms(options[i]);
    if (i > 0 && column + 1 + pair.size() > 90) {
      list += "\n    ";
      column = 4;
    } else if (i > 0) {
      list += ' ';
      ++column;
    }
    list += pair;
    column += pair.size();
  }

  std::string out = "# SPDX-License-Identifier: MIT\n";
  out += "# bash completion for " + name + ". Completes option names only: the values\n";
  out += "# (addresses, ports, callsigns, messages) have nothing useful to offer, and\n";
  out += "# no file names are offered for them.\n";
  out += generated_note("#", program);
  out += "\n_" + function_name(name) + "() {\n";
  out += "  local cur=${COMP_WORDS[COMP_CWORD]}\n";
  out += "  local prev=${COMP_WORDS[COMP_CWORD-1]}\n";
  out += "  COMPREPLY=()\n\n";
  out += "  # A value after --ip=, or after an option that takes one.\n";
  out += "  [[ $cur == *=* || $prev == = ]] && return\n";
  out += "  case $prev in\n";
  out += "    " + value_words + ")\n";
  out += "      return\n";
  out += "      ;;\n";
  out += "  esac\n\n";
  out += list + "' -- \"$cur\")\n";
  out += "}\n\n";
  out += "complete -F _" + function_name(name) + " " + name + "\n";
  return out;
}

std::string zsh_completion(const Program& program) {
  const std::string name(program.command.name);
  std::string out = "#compdef " + name + "\n";
  out += "# SPDX-License-Identifier: MIT\n";
  out += "# zsh completion for " + name + ". Completes option names only; no values and no\n";
  out += "# file names are offered for them.\n";
  out += generated_note("#", program);
  out += "\n_arguments -S";
  for (const Option& option : program.command.options) {
    const std::string s = short_form(option), l = long_form(option);
    out += " \\\n  ";
    const std::string description = "'[" + lower_first(about(option)) + "]";
    if (is_built_in(option)) {
      // --help and --version stand alone.
      out += "'(- *)'{" + s + "," + l + "}" + description + "'";
      continue;
    }
    // Each other option excludes only itself, unless it may occur again.
    out += option.repeatable ? "'*'" : "'(" + both_forms(option) + ")'";
    const std::string value_mark = takes_value(option) ? "+" : "";
    const std::string long_mark = takes_value(option) ? "=" : "";
    out += has_short(option) ? "{" + s + value_mark + "," + l + long_mark + "}" : l + long_mark;
    out += description;
    if (takes_value(option)) {
      out += ':';
      out += option.value_about;
      out += ":( )";
    }
    out += '\'';
  }
  out += "\n";
  return out;
}

std::string fish_completion(const Program& program) {
  const std::string name(program.command.name);
  std::string out = "# SPDX-License-Identifier: MIT\n";
  out += "# fish completion for " + name + ". Completes option names only; no values and no\n";
  out += "# file names are offered for them.\n";
  out += generated_note("#", program);
  out += "\ncomplete -c " + name + " -f\n";
  for (const Option& option : program.command.options) {
    out += "complete -c " + name;
    if (has_short(option)) out += std::string(" -s ") + option.short_name;
    out += " -l " + std::string(option.long_name);
    if (takes_value(option)) out += " -x";
    out += " -d '" + about(option) + "'\n";
  }
  return out;
}

// ---- The manual page --------------------------------------------------------

// A name in roff: every hyphen-minus written \-.
std::string roff(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '-') out += '\\';
    out += c;
  }
  return out;
}

// Not hyphenated (.nh, then .hy again): an option cut at a line's end, as
// groff 1.23 cuts "--spacing", is no longer its name.
std::string man_synopsis(const Command& command) {
  const std::string name(command.name);
  std::string out = ".nh\n.B " + name + "\n";
  std::string flags;
  for (const Option& option : command.options) {
    const std::string s = roff(shortest_form(option));
    if (is_built_in(option)) {
      // help and version: a line of their own, since each stands alone.
      flags += (flags.empty() ? "" : " \" | \" ") + s;
      continue;
    }
    if (!takes_value(option)) {
      out += ".RB [ " + s + " ]\n";
      continue;
    }
    std::string after = takes_several(option) ? "..." : "";
    if (!option.required) after += "]";
    if (option.repeatable) after += "\\&...";
    out += option.required ? ".B " + s + "\n" : ".RB [ " + s + "\n";
    out += (after.empty() ? ".I " : ".IR ") + value_name_of(option);
    out += (after.empty() ? "" : " " + after) + "\n";
  }
  if (!flags.empty()) out += ".br\n.B " + name + "\n.BR " + flags + "\n";
  return out + ".hy\n";
}

// "\fB\-c\fR, \fB\-\-channel\fR \fICHANNEL\fR"
std::string man_tag(const Option& option) {
  std::string out;
  if (has_short(option)) out = "\\fB" + roff(short_form(option)) + "\\fR, ";
  out += "\\fB" + roff(long_form(option)) + "\\fR";
  if (takes_value(option)) out += " \\fI" + value_name_of(option) + "\\fR";
  if (takes_several(option)) out += "...";
  return out;
}

// The long name a tag line gives, "\fB\-\-from\-call\fR" read as "from-call".
std::string tagged_long_name(std::string_view tag) {
  constexpr std::string_view start = "\\fB\\-\\-";
  const std::size_t from = tag.find(start);
  if (from == std::string_view::npos) return {};
  const std::size_t to = tag.find("\\fR", from);
  std::string name;
  for (char c : tag.substr(from + start.size(), to - from - start.size()))
    if (c != '\\') name += c;
  return name;
}

// The page with its SYNOPSIS made afresh, and under OPTIONS each option's
// paragraph (".TP", the tag line, its text) in the table's order with the
// tag line made afresh. Each option needs a paragraph, found by the long
// name in its tag line, and each paragraph an option.
std::expected<std::string, std::string> man_page(const Command& command, std::string_view page) {
  const std::vector<std::string> lines = lines_of(page);
  auto synopsis = section(lines, ".SH SYNOPSIS", ".SH ");
  if (!synopsis) return std::unexpected(synopsis.error());
  auto options = section(lines, ".SH OPTIONS", ".SH ");
  if (!options) return std::unexpected(options.error());
  if (options->first < synopsis->first)
    return std::unexpected("OPTIONS comes before SYNOPSIS");

  std::string out;
  auto add = [&out](std::size_t from, std::size_t to, const std::vector<std::string>& all) {
    for (std::size_t i = from; i < to; ++i) out += all[i] + "\n";
  };
  add(0, synopsis->first + 1, lines);
  out += man_synopsis(command);
  add(synopsis->second, options->first + 1, lines);

  // The section's own text, then one paragraph a .TP.
  std::size_t i = options->first + 1;
  while (i < options->second && lines[i] != ".TP") ++i;
  add(options->first + 1, i, lines);
  std::vector<std::pair<std::string, std::vector<std::string>>> paragraphs;
  for (; i < options->second; ++i) {
    if (lines[i] == ".TP") {
      if (i + 1 >= options->second) return std::unexpected("a .TP without a tag line under OPTIONS");
      paragraphs.emplace_back(tagged_long_name(lines[i + 1]), std::vector<std::string>{});
      ++i;  // the tag line is made afresh
      continue;
    }
    paragraphs.back().second.push_back(lines[i]);
  }
  std::string missing;
  for (const Option& option : command.options) {
    std::size_t found = 0, count = 0;
    for (std::size_t p = 0; p < paragraphs.size(); ++p)
      if (paragraphs[p].first == option.long_name) found = p, ++count;
    if (count == 0) {
      missing += " " + long_form(option);
      continue;
    }
    if (count > 1)
      return std::unexpected("two paragraphs under OPTIONS for " + long_form(option));
    out += ".TP\n" + man_tag(option) + "\n";
    for (const std::string& line : paragraphs[found].second) out += line + "\n";
  }
  if (!missing.empty())
    return std::unexpected("no paragraph under OPTIONS (.TP, then a tag line that names it) for" +
                           missing);
  for (const auto& [name, text] : paragraphs)
    if (!tavrin::command_line::find_long(command.options, name))
      return std::unexpected("a paragraph under OPTIONS for --" + name + ", which is no option");
  add(options->second, lines.size(), lines);
  return out;
}

// ---- Reading, writing, comparing --------------------------------------------

std::expected<std::string, std::string> read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected("cannot read " + path.string());
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::expected<void, std::string> write(const std::filesystem::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) return std::unexpected("cannot write " + path.string());
  return {};
}

// Where the text on disk first differs from the text made.
std::string first_difference(std::string_view name, std::string_view on_disk, std::string_view made) {
  const std::vector<std::string> a = lines_of(on_disk), b = lines_of(made);
  std::size_t line = 0;
  while (line < a.size() && line < b.size() && a[line] == b[line]) ++line;
  std::ostringstream out;
  out << name << ":" << line + 1 << ": not what the option table makes\n";
  out << "  in the file: " << (line < a.size() ? a[line] : "(its end)") << "\n";
  out << "  made:        " << (line < b.size() ? b[line] : "(its end)") << "\n";
  return out.str();
}

struct Made {
  std::string name;  // under the source directory
  std::expected<std::string, std::string> text;
};

std::vector<Made> make_all(const std::filesystem::path& source) {
  std::vector<Made> made;
  for (const Program& program : kPrograms) {
    const std::string name(program.command.name);
    made.push_back({"completions/" + name + ".bash", bash_completion(program)});
    made.push_back({"completions/_" + name, zsh_completion(program)});
    made.push_back({"completions/" + name + ".fish", fish_completion(program)});
    const std::string page = "man/" + name + ".1.in";
    auto current = read(source / page);
    made.push_back({page, current ? man_page(program.command, *current)
                                  : std::unexpected(current.error())});
  }
  return made;
}

int run(std::string_view mode, const std::filesystem::path& source) {
  if (mode == "check-readme") {
    auto readme = read(source / "README.md");
    if (!readme) {
      std::cerr << "README.md: " << readme.error() << "\n";
      return 1;
    }
    int status = 0;
    for (auto checked : {tavrin::option_files::check_readme(tavrin::command_line::kCommand, *readme),
                         tavrin::option_files::check_own_options(tavrin::confirm::kCommand, tavrin::command_line::kCommand,
                                           "## Confirming a send", *readme)})
      if (!checked) {
        std::cerr << "README.md: " << checked.error() << "\n";
        status = 1;
      }
    return status;
  }
  int status = 0;
  for (Made& made : make_all(source)) {
    if (!made.text) {
      std::cerr << made.name << ": " << made.text.error() << "\n";
      status = 1;
      continue;
    }
    auto on_disk = read(source / made.name);
    if (on_disk && *on_disk == *made.text) continue;
    if (mode == "write") {
      auto written = write(source / made.name, *made.text);
      if (!written) {
        std::cerr << written.error() << "\n";
        status = 1;
        continue;
      }
      std::cout << "wrote " << made.name << "\n";
      continue;
    }
    std::cerr << first_difference(made.name, on_disk ? *on_disk : "", *made.text);
    status = 1;
  }
  if (status != 0 && mode == "check")
    std::cerr << "Edit the table, or the text written by hand, not what it makes; then run: "
              << kRegenerate << "\n";
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.size() != 2 || (args[0] != "write" && args[0] != "check" && args[0] != "check-readme")) {
    std::cerr << "usage: tavrin-option-files write|check|check-readme SOURCE_DIR\n";
    return 2;
  }
  return run(args[0], args[1]);
}
