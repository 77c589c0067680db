// SPDX-License-Identifier: MIT
#pragma once

// The command definition: one table of rows, one an option, each made by a
// builder from its names, its help and where its value goes; the parser adds
// help and version. The parser, the usage lines and the help screen are all
// read from it, and so are the shell completions and the manual page's
// SYNOPSIS and option tags (tools/options/ writes them). The same parser
// reads other commands made the same way (src/confirm/command.h).

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cli/validators.h"
#include "run.h"

namespace tavrin::command_line {

// value: takes one value text or more, which its store checks and keeps;
// flag: takes none, its store sets a bool; help, version: print their text
// and end the reading.
enum class Action : std::uint8_t { value, flag, help, version };

inline constexpr char kNoShortName = '\0';

// What a command line's texts, completions and manual page know of an
// option; the builders below fill it in.
struct Option {
  char short_name = kNoShortName;
  std::string_view long_name;
  std::string_view value_name = {};     // empty: the long name in capitals (value_name_of)
  Action action = Action::value;
  bool required = false;
  std::uint8_t max_values = 1;          // values one occurrence may take; 0 when none
  bool repeatable = false;              // may occur again; its values add up
  std::string_view default_value = {};  // filled in when absent; empty: none
  std::string_view help = {};           // help text on the help screen; empty: none
  // For the manual page and the shell completions (tools/options/), never
  // the help screen: what the option is, in one line (the help text when
  // empty; " (default: ...)" follows from default_value), and what its
  // value is.
  std::string_view about = {};
  std::string_view value_about = {};
  // The long name of the option without which this one is a command-line
  // error, as if that one were required; empty: none.
  std::string_view needs = {};

  friend constexpr bool operator==(const Option&, const Option&) = default;
};

constexpr bool takes_value(const Option& option) { return option.action == Action::value; }
// help and version: the options the parser adds, which end the reading.
constexpr bool is_built_in(const Option& option) {
  return option.action == Action::help || option.action == Action::version;
}

inline constexpr Option kHelp{.short_name = 'h', .long_name = "help", .action = Action::help,
                              .max_values = 0, .help = "Print help"};
inline constexpr Option kVersion{.short_name = 'V', .long_name = "version",
                                 .action = Action::version, .max_values = 0,
                                 .help = "Print version"};

// ---- Where values go ---------------------------------------------------------

// Checks one value text and keeps the result in the record, or returns the
// check's message. A flag's store is called with the empty text.
template <class Record>
using Store = std::expected<void, std::string> (*)(Record& record, std::string_view text);

// The record that a path of members starts from: `&ConfirmCli::send,
// &Cli::ip` starts from a ConfirmCli.
template <class Member>
struct ClassOf;
template <class T, class C>
struct ClassOf<T C::*> {
  using type = C;
};
template <auto... path>
struct PathStart;
template <auto first, auto... rest>
struct PathStart<first, rest...> : ClassOf<decltype(first)> {};
template <auto... path>
using RecordOf = typename PathStart<path...>::type;

// The stores: the field at the end of `path` (one member, or the members
// that lead to it) is given the checked value, gets it added to its list, or
// is set.
template <auto check, auto... path>
std::expected<void, std::string> store_checked(RecordOf<path...>& record, std::string_view text) {
  auto checked = check(text);
  if (!checked) return std::unexpected(std::move(checked.error()));
  (record .* ... .* path) = std::move(*checked);
  return {};
}
template <auto check, auto... path>
std::expected<void, std::string> store_added(RecordOf<path...>& record, std::string_view text) {
  auto checked = check(text);
  if (!checked) return std::unexpected(std::move(checked.error()));
  (record .* ... .* path).push_back(std::move(*checked));
  return {};
}
template <auto... path>
std::expected<void, std::string> store_flag(RecordOf<path...>& record, std::string_view) {
  (record .* ... .* path) = true;
  return {};
}

// An option and where its values go.
template <class Record>
struct Row {
  Option option;
  Store<Record> store;
};

// ---- The builders ------------------------------------------------------------

// What an option that takes a value may say besides its names. Every field
// is optional; a row names those it sets.
struct ValueDetails {
  bool required = false;
  std::uint8_t max_values = 1;
  bool repeatable = false;
  std::string_view default_value = {};
  std::string_view help = {};
  std::string_view about = {};
  std::string_view value_about = {};
  std::string_view value_name = {};  // empty: the long name in capitals
  std::string_view needs = {};       // the option this one is used with alone
};
// And a flag.
struct FlagDetails {
  std::string_view help = {};
  std::string_view about = {};
};

constexpr Option value_option(char short_name, std::string_view long_name, const ValueDetails& d) {
  return {.short_name = short_name, .long_name = long_name, .value_name = d.value_name,
          .required = d.required, .max_values = d.max_values, .repeatable = d.repeatable,
          .default_value = d.default_value, .help = d.help, .about = d.about,
          .value_about = d.value_about, .needs = d.needs};
}
constexpr Option flag_option(char short_name, std::string_view long_name, const FlagDetails& d) {
  return {.short_name = short_name, .long_name = long_name, .action = Action::flag,
          .max_values = 0, .help = d.help, .about = d.about};
}

// An option whose value `check` turns into the field at `path`:
// value<parse_port, &Cli::port>('p', "port", {...}), or without the short
// letter for an option that has none.
template <auto check, auto... path>
constexpr Row<RecordOf<path...>> value(char short_name, std::string_view long_name,
                                       const ValueDetails& details = {}) {
  return {value_option(short_name, long_name, details), store_checked<check, path...>};
}
template <auto check, auto... path>
constexpr Row<RecordOf<path...>> value(std::string_view long_name, const ValueDetails& details = {}) {
  return value<check, path...>(kNoShortName, long_name, details);
}
// An option whose values `check` adds, each, to the list at `path`.
template <auto check, auto... path>
constexpr Row<RecordOf<path...>> values(char short_name, std::string_view long_name,
                                        const ValueDetails& details = {}) {
  return {value_option(short_name, long_name, details), store_added<check, path...>};
}
template <auto check, auto... path>
constexpr Row<RecordOf<path...>> values(std::string_view long_name, const ValueDetails& details = {}) {
  return values<check, path...>(kNoShortName, long_name, details);
}
// A flag that sets the bool at `path`.
template <auto... path>
constexpr Row<RecordOf<path...>> flag(char short_name, std::string_view long_name,
                                      const FlagDetails& details = {}) {
  return {flag_option(short_name, long_name, details), store_flag<path...>};
}
template <auto... path>
constexpr Row<RecordOf<path...>> flag(std::string_view long_name, const FlagDetails& details = {}) {
  return flag<path...>(kNoShortName, long_name, details);
}

// ---- A command ---------------------------------------------------------------

// A command as the parser, its texts and tools/options/ read it: its name
// (the version line's, and the program name when the program path gives
// none), its version and about line, its options in declaration order,
// help and version last.
struct Command {
  std::string_view name;
  std::string_view version;
  std::string_view about;
  std::span<const Option> options;
};

// A command's name, version and about line.
struct Names {
  std::string_view name;
  std::string_view version;
  std::string_view about;
};

// A command's table: its rows' options, then help and version, which the
// parser adds; and where each row's values go, by the same index. Made by
// table(), from the rows alone.
template <class Record, std::size_t N>
struct Table {
  Names names;
  std::array<Option, N + 2> options;
  std::array<Store<Record>, N> stores;

  constexpr operator Command() const {
    return {names.name, names.version, names.about, options};
  }
  // The command's own options, without help and version.
  constexpr std::span<const Option> declared() const { return std::span(options).first(N); }
};

// The command of one list of rows or more, joined in their order:
// table<Record>(names, tavrin's rows, its own).
template <class Record, std::size_t... N>
constexpr Table<Record, (N + ...)> table(const Names& names,
                                         const std::array<Row<Record>, N>&... rows) {
  Table<Record, (N + ...)> out{.names = names, .options = {}, .stores = {}};
  std::size_t next = 0;
  auto add = [&](const auto& list) {
    for (const Row<Record>& row : list) {
      out.options[next] = row.option;
      out.stores[next++] = row.store;
    }
  };
  (add(rows), ...);
  out.options[next++] = kHelp;
  out.options[next] = kVersion;
  return out;
}

// What the builders cannot make true: names that a command line can give
// (a long one of a-z, 0-9 and inner "-"; a short one a letter or a digit),
// none taken twice, which would leave the later option unreachable, shadowed
// by the first, and listed twice on the help screen; and at least one value
// an occurrence for an option that takes values.
constexpr bool is_long_name(std::string_view name) {
  if (name.empty() || name.front() == '-') return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  return true;
}
constexpr bool is_short_name(char c) {
  return c == kNoShortName || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= '0' && c <= '9');
}
constexpr bool is_well_formed(std::span<const Option> options) {
  for (std::size_t i = 0; i < options.size(); ++i) {
    const Option& option = options[i];
    if (!is_long_name(option.long_name) || !is_short_name(option.short_name)) return false;
    if (takes_value(option) && option.max_values == 0) return false;
    bool needs_one = option.needs.empty();
    for (const Option& other : options) needs_one |= &other != &option && other.long_name == option.needs;
    if (!needs_one) return false;
    for (std::size_t j = 0; j < i; ++j) {
      if (option.long_name == options[j].long_name) return false;
      if (option.short_name != kNoShortName && option.short_name == options[j].short_name)
        return false;
    }
  }
  return true;
}

// Any text; the parser has checked that it is UTF-8, and the message's
// length limit applies later, after trimming.
inline std::expected<std::string, std::string> any_text(std::string_view text) {
  return std::string(text);
}

// tavrin's rows, their values kept at `to` in the record: in tavrin's Cli
// itself (no `to`), or in the Cli that another program's record holds
// (src/confirm/command.h). Declaration order is the order of the help
// screen, of the required options in usage lines and of the
// missing-required list.
template <auto... to>
constexpr auto send_rows() {
  return std::to_array({
      value<parse_ip_address, to..., &Cli::ip>(
          'i', "ip",
          {.required = true, .about = "IP address of the packet engine", .value_about = "IP address"}),
      value<parse_port, to..., &Cli::port>(
          'p', "port", {.required = true, .about = "TCP port of the engine", .value_about = "port"}),
      value<parse_callsign, to..., &Cli::from_call>(
          'f', "from-call", {.required = true, .about = "Source callsign", .value_about = "callsign"}),
      value<parse_callsign, to..., &Cli::to_call>(
          't', "to-call",
          {.required = true, .about = "Destination callsign", .value_about = "callsign"}),
      value<any_text, to..., &Cli::message>(
          'm', "message",
          {.about = "Message text (default: standard input)", .value_about = "message"}),
      value<parse_channel, to..., &Cli::channel>(
          'c', "channel",
          {.default_value = "0", .about = "Radio port of the engine", .value_about = "channel"}),
      values<parse_callsign, to..., &Cli::digis>(
          'd', "digis",
          {.max_values = 7, .repeatable = true, .about = "Digipeater path, 1 to 7 callsigns",
           .value_about = "callsign"}),
  });
}

inline constexpr auto kCommand = table<Cli>(
    {.name = "tavrin",
     .version = TAVRIN_VERSION,  // project() in CMakeLists.txt
     .about = "Command-line arguments parser"},
    send_rows());
static_assert(is_well_formed(kCommand.options));

constexpr std::optional<std::size_t> find_long(std::span<const Option> options,
                                               std::string_view name) {
  for (std::size_t i = 0; i < options.size(); ++i)
    if (options[i].long_name == name) return i;
  return std::nullopt;
}

constexpr std::optional<std::size_t> find_short(std::span<const Option> options, char name) {
  if (name == kNoShortName) return std::nullopt;
  for (std::size_t i = 0; i < options.size(); ++i)
    if (options[i].short_name == name) return i;
  return std::nullopt;
}

// The display form's parts: "--" and the long name, then for an option with
// a value a space and the value name in angle brackets, with "..." when one
// occurrence may take several values.
inline constexpr std::string_view kLongPrefix = "--";
inline constexpr std::string_view kMoreValues = "...";

std::string value_name_of(const Option& option);  // FROM_CALL
std::string long_form(const Option& option);      // --from-call
std::string value_part(const Option& option);     //  <FROM_CALL>, or empty for a flag
std::string display_form(const Option& option);   // --from-call <FROM_CALL>

// The long option whose name is most like `name` by Jaro similarity, when
// one is similar enough to suggest. `name` must be valid UTF-8.
std::optional<std::size_t> suggest_long(std::span<const Option> options, std::string_view name);

}  // namespace tavrin::command_line
