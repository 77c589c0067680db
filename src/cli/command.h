// SPDX-License-Identifier: MIT
#pragma once

// The command definition: one table of the seven options and the two
// built-in flags. The parser, the usage lines and the help screen are all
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

// What a command line's texts, completions and manual page know of an
// option; where its values go is its row's store (Row). A row names the
// fields it sets; the others keep the defaults here.
struct Option {
  std::string_view id;
  char short_name;                      // kNoShortName for none
  std::string_view long_name;
  std::string_view value_name = {};     // empty when it takes no value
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

  friend constexpr bool operator==(const Option&, const Option&) = default;
};

inline constexpr char kNoShortName = '\0';

constexpr bool takes_value(const Option& option) { return option.action == Action::value; }
// help and version: the options that end the reading, and have no store.
constexpr bool is_built_in(const Option& option) {
  return option.action == Action::help || option.action == Action::version;
}

// A command: its name (the version line's, and the program name when the
// program path gives none), its version and about line, its options in
// declaration order.
struct Command {
  std::string_view name;
  std::string_view version;
  std::string_view about;
  std::span<const Option> options;
};

// Checks one value text and stores the result in its field of the record,
// or returns the check's message. A flag's store is called with the empty
// text.
template <class Record>
using Store = std::expected<void, std::string> (*)(Record& record, std::string_view text);

// An option and where its values go; the store is nullptr for help and
// version.
template <class Record>
struct Row {
  Option option;
  Store<Record> store = nullptr;
};

// The options of a table of rows, for the Command that reads them.
template <class Record, std::size_t N>
constexpr std::array<Option, N> options_of(const std::array<Row<Record>, N>& rows) {
  std::array<Option, N> options{};
  for (std::size_t i = 0; i < N; ++i) options[i] = rows[i].option;
  return options;
}

// Stores a value that `check` accepted in `field`.
template <auto check, auto field, class Record>
std::expected<void, std::string> store_checked(Record& record, std::string_view text) {
  auto checked = check(text);
  if (!checked) return std::unexpected(std::move(checked.error()));
  record.*field = std::move(*checked);
  return {};
}

// Sets a flag's field.
template <auto field, class Record>
std::expected<void, std::string> store_flag(Record& record, std::string_view) {
  record.*field = true;
  return {};
}

// Any UTF-8 text, the empty text included; the length limit applies later,
// after trimming.
std::expected<void, std::string> store_message(Cli& record, std::string_view text);
// Adds one checked callsign to the digipeater path.
std::expected<void, std::string> store_digi(Cli& record, std::string_view text);

// tavrin's rows. Declaration order is the order of the help screen, of the
// required options in usage lines and of the missing-required list; help and
// version come last, which also makes them the later-declared names when
// suggestions tie.
inline constexpr auto kRows = std::to_array<Row<Cli>>({
    {.option = {.id = "ip", .short_name = 'i', .long_name = "ip", .value_name = "IP",
                .required = true,
                .about = "IP address of the packet engine", .value_about = "IP address"},
     .store = store_checked<parse_ip_address, &Cli::ip>},
    {.option = {.id = "port", .short_name = 'p', .long_name = "port", .value_name = "PORT",
                .required = true, .about = "TCP port of the engine", .value_about = "port"},
     .store = store_checked<parse_port, &Cli::port>},
    {.option = {.id = "from_call", .short_name = 'f', .long_name = "from-call",
                .value_name = "FROM_CALL", .required = true,
                .about = "Source callsign", .value_about = "callsign"},
     .store = store_checked<parse_callsign, &Cli::from_call>},
    {.option = {.id = "to_call", .short_name = 't', .long_name = "to-call",
                .value_name = "TO_CALL", .required = true,
                .about = "Destination callsign", .value_about = "callsign"},
     .store = store_checked<parse_callsign, &Cli::to_call>},
    {.option = {.id = "message", .short_name = 'm', .long_name = "message",
                .value_name = "MESSAGE",
                .about = "Message text (default: standard input)", .value_about = "message"},
     .store = store_message},
    {.option = {.id = "channel", .short_name = 'c', .long_name = "channel",
                .value_name = "CHANNEL", .default_value = "0",
                .about = "Radio port of the engine", .value_about = "channel"},
     .store = store_checked<parse_channel, &Cli::channel>},
    {.option = {.id = "digis", .short_name = 'd', .long_name = "digis", .value_name = "DIGIS",
                .max_values = 7, .repeatable = true,
                .about = "Digipeater path, 1 to 7 callsigns", .value_about = "callsign"},
     .store = store_digi},
    {.option = {.id = "help", .short_name = 'h', .long_name = "help", .action = Action::help,
                .max_values = 0, .help = "Print help"}},
    {.option = {.id = "version", .short_name = 'V', .long_name = "version",
                .action = Action::version, .max_values = 0, .help = "Print version"}},
});

inline constexpr auto kOptions = options_of(kRows);

inline constexpr Command kCommand{
    .name = "tavrin",
    .version = TAVRIN_VERSION,  // project() in CMakeLists.txt
    .about = "Command-line arguments parser",
    .options = kOptions,
};

// The naming rules of the options: the long name is the id with "_" written
// as "-", the value name is the id in capitals, the short name, where there
// is one, its first letter. help and version are named as they are.
constexpr bool follows_naming_rules(const Option& option) {
  if (is_built_in(option)) return option.value_name.empty() && option.max_values == 0;
  if (option.id.size() != option.long_name.size()) return false;
  if (option.short_name != kNoShortName && option.short_name != option.id.front()) return false;
  for (std::size_t i = 0; i < option.id.size(); ++i) {
    const char c = option.id[i];
    if (option.long_name[i] != (c == '_' ? '-' : c)) return false;
  }
  if (option.action == Action::flag)
    return option.value_name.empty() && option.max_values == 0 && !option.required &&
           option.default_value.empty() && !option.repeatable;
  if (option.id.size() != option.value_name.size()) return false;
  for (std::size_t i = 0; i < option.id.size(); ++i) {
    const char c = option.id[i];
    if (option.value_name[i] != (c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c))
      return false;
  }
  return option.max_values >= 1;
}

// What every command's options must hold: the naming rules; no short or
// long name taken twice, which would leave the later option unreachable,
// shadowed by the first, and listed twice on the help screen; help and
// version last, so that suggestion ties go to them, as they are the
// later-declared names; and a help option, which the closing hint of every
// error names.
constexpr bool is_well_formed(std::span<const Option> options) {
  bool built_ins_started = false, has_help = false;
  for (std::size_t i = 0; i < options.size(); ++i) {
    const Option& option = options[i];
    if (!follows_naming_rules(option)) return false;
    if (built_ins_started && !is_built_in(option)) return false;
    built_ins_started |= is_built_in(option);
    has_help |= option.action == Action::help;
    for (std::size_t j = 0; j < i; ++j) {
      const Option& earlier = options[j];
      if (option.long_name == earlier.long_name) return false;
      if (option.short_name != kNoShortName && option.short_name == earlier.short_name)
        return false;
    }
  }
  return has_help;
}
static_assert(is_well_formed(kOptions));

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

constexpr std::size_t index_of(std::span<const Option> options, Action action) {
  for (std::size_t i = 0; i < options.size(); ++i)
    if (options[i].action == action) return i;
  return options.size();
}

// The display form's parts: "--" and the long name, then for an option with
// a value a space and the value name in angle brackets, with "..." when one
// occurrence may take several values.
inline constexpr std::string_view kLongPrefix = "--";
inline constexpr std::string_view kMoreValues = "...";

std::string long_form(const Option& option);    // --from-call
std::string value_part(const Option& option);   //  <FROM_CALL>, or empty for a flag
std::string display_form(const Option& option); // --from-call <FROM_CALL>

// The long option whose name is most like `name` by Jaro similarity, when
// one is similar enough to suggest. `name` must be valid UTF-8.
std::optional<std::size_t> suggest_long(std::span<const Option> options, std::string_view name);

}  // namespace tavrin::command_line
