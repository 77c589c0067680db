// SPDX-License-Identifier: MIT
#pragma once

// The command definition: one table of the seven options and the two
// built-in flags. The parser, the usage lines and the help screen are all
// read from it, and so are the shell completions and the manual page's
// SYNOPSIS and option tags (tools/options/ writes them).

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "cli/validators.h"
#include "run.h"

namespace tavrin::command_line {

inline constexpr std::string_view kCommandName = "tavrin";
inline constexpr std::string_view kVersion = TAVRIN_VERSION;  // project() in CMakeLists.txt
inline constexpr std::string_view kAbout = "Command-line arguments parser";

enum class Action : std::uint8_t { value, help, version };

// Checks one value text and stores the result in its field of the record,
// or returns the check's message.
using Store = std::expected<void, std::string> (*)(Cli& record, std::string_view text);

// Stores a value that `check` accepted in `field`.
template <auto check, auto field>
std::expected<void, std::string> store_checked(Cli& record, std::string_view text) {
  auto checked = check(text);
  if (!checked) return std::unexpected(std::move(checked.error()));
  record.*field = std::move(*checked);
  return {};
}

// Any UTF-8 text, the empty text included; the length limit applies later,
// after trimming.
std::expected<void, std::string> store_message(Cli& record, std::string_view text);
// Adds one checked callsign to the digipeater path.
std::expected<void, std::string> store_digi(Cli& record, std::string_view text);

// A row names the fields it sets; the others keep the defaults here.
struct Option {
  std::string_view id;
  char short_name;
  std::string_view long_name;
  std::string_view value_name = {};     // empty for a flag
  Action action = Action::value;
  bool required = false;
  std::uint8_t max_values = 1;          // values one occurrence may take; 0 for a flag
  bool repeatable = false;              // may occur again; its values add up
  std::string_view default_value = {};  // filled in when absent; empty: none
  std::string_view help = {};           // help text on the help screen; empty: none
  Store store = nullptr;                // nullptr for a flag
  // For the manual page and the shell completions (tools/options/), never
  // the help screen: what the option is, in one line (the help text when
  // empty; " (default: ...)" follows from default_value), and what its
  // value is.
  std::string_view about = {};
  std::string_view value_about = {};
};

// Declaration order is the order of the help screen, of the required options
// in usage lines and of the missing-required list; the flags come last, which
// also makes them the later-declared names when suggestions tie.
inline constexpr auto kOptions = std::to_array<Option>({
    {.id = "ip", .short_name = 'i', .long_name = "ip", .value_name = "IP", .required = true,
     .store = store_checked<parse_ip_address, &Cli::ip>,
     .about = "IP address of the packet engine", .value_about = "IP address"},
    {.id = "port", .short_name = 'p', .long_name = "port", .value_name = "PORT", .required = true,
     .store = store_checked<parse_port, &Cli::port>,
     .about = "TCP port of the engine", .value_about = "port"},
    {.id = "from_call", .short_name = 'f', .long_name = "from-call", .value_name = "FROM_CALL",
     .required = true, .store = store_checked<parse_callsign, &Cli::from_call>,
     .about = "Source callsign", .value_about = "callsign"},
    {.id = "to_call", .short_name = 't', .long_name = "to-call", .value_name = "TO_CALL",
     .required = true, .store = store_checked<parse_callsign, &Cli::to_call>,
     .about = "Destination callsign", .value_about = "callsign"},
    {.id = "message", .short_name = 'm', .long_name = "message", .value_name = "MESSAGE",
     .store = store_message,
     .about = "Message text (default: standard input)", .value_about = "message"},
    {.id = "channel", .short_name = 'c', .long_name = "channel", .value_name = "CHANNEL",
     .default_value = "0", .store = store_checked<parse_channel, &Cli::channel>,
     .about = "Radio port of the engine", .value_about = "channel"},
    {.id = "digis", .short_name = 'd', .long_name = "digis", .value_name = "DIGIS",
     .max_values = 7, .repeatable = true, .store = store_digi,
     .about = "Digipeater path, 1 to 7 callsigns", .value_about = "callsign"},
    {.id = "help", .short_name = 'h', .long_name = "help", .action = Action::help,
     .max_values = 0, .help = "Print help"},
    {.id = "version", .short_name = 'V', .long_name = "version", .action = Action::version,
     .max_values = 0, .help = "Print version"},
});

inline constexpr std::size_t kOptionCount = kOptions.size();

// The most values a single occurrence of any option may take.
inline constexpr std::size_t kMaxValuesPerOccurrence = [] {
  std::size_t most = 0;
  for (const Option& option : kOptions) most = option.max_values > most ? option.max_values : most;
  return most;
}();

// The naming rules of the options: the long name is the id with "_" written
// as "-", the value name is the id in capitals, the short name its first
// letter. Checked here so the table cannot drift from them.
constexpr bool follows_naming_rules(const Option& option) {
  if (option.action != Action::value) return option.value_name.empty() && option.max_values == 0;
  if (option.id.size() != option.long_name.size() || option.id.size() != option.value_name.size())
    return false;
  if (option.short_name != option.id.front()) return false;
  for (std::size_t i = 0; i < option.id.size(); ++i) {
    char c = option.id[i];
    if (option.long_name[i] != (c == '_' ? '-' : c)) return false;
    if (option.value_name[i] != (c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c))
      return false;
  }
  return option.max_values >= 1;
}
static_assert([] {
  for (const Option& option : kOptions)
    if (!follows_naming_rules(option)) return false;
  return true;
}());

// A name taken twice would leave the later option unreachable, shadowed by
// the first, and listed twice on the help screen.
static_assert([] {
  for (std::size_t i = 0; i < kOptions.size(); ++i)
    for (std::size_t j = 0; j < i; ++j)
      if (kOptions[i].short_name == kOptions[j].short_name ||
          kOptions[i].long_name == kOptions[j].long_name)
        return false;
  return true;
}(), "two options share a short or a long name");

constexpr std::optional<std::size_t> find_long(std::string_view name) {
  for (std::size_t i = 0; i < kOptionCount; ++i)
    if (kOptions[i].long_name == name) return i;
  return std::nullopt;
}

constexpr std::optional<std::size_t> find_short(char name) {
  for (std::size_t i = 0; i < kOptionCount; ++i)
    if (kOptions[i].short_name == name) return i;
  return std::nullopt;
}

constexpr std::size_t index_of(Action action) {
  for (std::size_t i = 0; i < kOptionCount; ++i)
    if (kOptions[i].action == action) return i;
  return kOptionCount;
}

inline constexpr std::size_t kHelpOption = index_of(Action::help);
static_assert(kHelpOption < kOptionCount);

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
std::optional<std::size_t> suggest_long(std::string_view name);

}  // namespace tavrin::command_line
