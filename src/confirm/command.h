// SPDX-License-Identifier: MIT
#pragma once

// The command line of tavrin-confirm: tavrin's options, then its own, then
// tavrin's help and version, read by tavrin's parser. Its rows are made from
// tavrin's table, so an option added there is one here too, with the same
// check, its value stored in the record's `send`.

#include <array>
#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "cli/command.h"
#include "cli/validators.h"
#include "cli/process_io.h"
#include "confirm/options.h"

namespace tavrin::confirm {

using command_line::Row;

// Seconds from 1 to 86400, as -w takes them, named in the message as the
// option they are for.
std::expected<std::uint32_t, std::string> parse_spacing(std::string_view text);
std::expected<std::uint32_t, std::string> parse_deadline(std::string_view text);

// The program's own rows, between tavrin's options and help and version.
inline constexpr auto kOwnRows = std::to_array<Row<ConfirmCli>>({
    {.option = {.id = "wait", .short_name = 'w', .long_name = "wait", .value_name = "WAIT",
                .default_value = "30", .help = "Seconds of each wait for a report",
                .value_about = "seconds"},
     .store = command_line::store_checked<command_line::parse_wait, &ConfirmCli::wait>},
    {.option = {.id = "ack", .short_name = command_line::kNoShortName, .long_name = "ack",
                .action = command_line::Action::flag, .max_values = 0,
                .help = "Wait for the ack of an APRS message"},
     .store = command_line::store_flag<&ConfirmCli::ack>},
    {.option = {.id = "heard", .short_name = command_line::kNoShortName, .long_name = "heard",
                .action = command_line::Action::flag, .max_values = 0,
                .help = "Wait until a digipeater repeats the frame"},
     .store = command_line::store_flag<&ConfirmCli::heard>},
    {.option = {.id = "tries", .short_name = command_line::kNoShortName, .long_name = "tries",
                .value_name = "TRIES", .default_value = "3", .help = "Sends at most, with --ack",
                .value_about = "number of sends"},
     .store = command_line::store_checked<command_line::parse_tries, &ConfirmCli::tries>},
    {.option = {.id = "spacing", .short_name = command_line::kNoShortName, .long_name = "spacing",
                .value_name = "SPACING", .default_value = "30",
                .help = "Seconds of each wait for an ack, with --ack",
                .value_about = "seconds"},
     .store = command_line::store_checked<parse_spacing, &ConfirmCli::spacing>},
    {.option = {.id = "deadline", .short_name = command_line::kNoShortName, .long_name = "deadline",
                .value_name = "DEADLINE", .help = "Seconds the whole run may take",
                .value_about = "seconds"},
     .store = command_line::store_checked<parse_deadline, &ConfirmCli::deadline>},
    {.option = {.id = "verbose", .short_name = 'v', .long_name = "verbose",
                .action = command_line::Action::flag, .max_values = 0,
                .help = "Print a line once the frame is transmitted"},
     .store = command_line::store_flag<&ConfirmCli::verbose>},
});

// tavrin's row `i`, its values stored in the record's `send`.
template <std::size_t i>
std::expected<void, std::string> store_sent(ConfirmCli& record, std::string_view text) {
  return command_line::kRows[i].store(record.send, text);
}

// tavrin's rows that have a store, in their order, then the program's own,
// then tavrin's help and version.
inline constexpr auto kRows = [] {
  constexpr auto& tavrin = command_line::kRows;
  std::array<Row<ConfirmCli>, tavrin.size() + kOwnRows.size()> rows{};
  std::size_t next = 0;
  [&]<std::size_t... i>(std::index_sequence<i...>) {
    ((command_line::is_built_in(tavrin[i].option) ? void()
                                                  : void(rows[next++] = {tavrin[i].option, store_sent<i>})),
     ...);
  }(std::make_index_sequence<tavrin.size()>{});
  for (const Row<ConfirmCli>& row : kOwnRows) rows[next++] = row;
  for (const auto& row : tavrin)
    if (command_line::is_built_in(row.option)) rows[next++] = {row.option, nullptr};
  return rows;
}();
inline constexpr auto kOptions = command_line::options_of(kRows);
static_assert(command_line::is_well_formed(kOptions));

inline constexpr command_line::Command kCommand{
    .name = "tavrin-confirm",
    .version = TAVRIN_VERSION,
    .about = "Sends one frame and waits for the engine to report it transmitted",
    .options = kOptions,
};

// Digipeaters drop a repeat of a frame they heard less than this long ago,
// so --ack's sends are spaced at least this much unless --spacing says less.
inline constexpr std::uint32_t kLeastSpacing = 30;

// The options that only --ack uses: given without it, they are an error as
// a missing required option is.
inline constexpr std::string_view kOnlyWithAck[] = {"tries", "spacing"};

// Help, version and command-line errors come back as their text and status,
// as tavrin's do.
std::variant<ConfirmCli, command_line::Exit> parse_command_line(
    std::span<const char* const> args, const command_line::Environment& environment);

}  // namespace tavrin::confirm
