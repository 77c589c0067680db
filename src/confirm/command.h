// SPDX-License-Identifier: MIT
#pragma once

// The command line of tavrin-confirm: tavrin's options, then its own.

#include <span>
#include <variant>

#include "cli/process_io.h"
#include "confirm/options.h"

namespace tavrin::confirm {

std::variant<ConfirmCli, command_line::Exit> parse_command_line(
    std::span<const char* const> args, const command_line::Environment& environment);

}  // namespace tavrin::confirm
