// SPDX-License-Identifier: MIT
#pragma once

// Reads the argument vector against a command definition. Help, version and
// command-line errors come back as text to print and a status to exit with;
// the process entry acts on them.

#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "cli/command.h"
#include "cli/process_io.h"
#include "cli/report.h"
#include "run.h"

namespace tavrin::command_line {

// Hands a value that is complete (a flag's: the empty text) to the store of
// the option with this index, which checks and keeps it or returns the
// check's message. Help and version have none: they end the reading.
using StoreValue = std::function<std::expected<void, std::string>(std::size_t option, std::string_view text)>;

// Reads the words after the program path; what the reading ended with, when
// not with every value stored, every required option given.
std::optional<Report> read_words(const Command& command, std::span<const char* const> args,
                                 const StoreValue& store);

// The text and status of a report, under the program name the path gives.
Exit report_exit(const Command& command, const Report& report, std::span<const char* const> args,
                 const Environment& environment);

// The record comes back only when every required option occurred and every
// value, the defaults included, passed its check.
template <class Record, std::size_t N>
std::variant<Record, Exit> parse_command_line(const Table<Record, N>& table,
                                              std::span<const char* const> args,
                                              const Environment& environment) {
  Record record;
  auto ended = read_words(table, args, [&](std::size_t option, std::string_view text) {
    return table.stores[option](record, text);
  });
  if (!ended) return record;
  return report_exit(table, *ended, args, environment);
}

// tavrin's command line.
std::variant<Cli, Exit> parse_command_line(std::span<const char* const> args,
                                           const Environment& environment);

}  // namespace tavrin::command_line
