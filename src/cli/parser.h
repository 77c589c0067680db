// SPDX-License-Identifier: MIT
#pragma once

// Reads the argument vector against the command definition. Help, version
// and command-line errors come back as text to print and a status to exit
// with; the process entry acts on them.

#include <span>
#include <variant>

#include "cli/process_io.h"
#include "run.h"

namespace tavrin::command_line {

// The record comes back only when every required option occurred and every
// value, the defaults included, passed its check.
std::variant<Cli, Exit> parse_command_line(std::span<const char* const> args,
                                           const Environment& environment);

}  // namespace tavrin::command_line
