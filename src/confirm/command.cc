// SPDX-License-Identifier: MIT
#include "confirm/command.h"

#include "cli/parser.h"

namespace tavrin::confirm {

std::variant<ConfirmCli, command_line::Exit> parse_command_line(
    std::span<const char* const> args, const command_line::Environment& environment) {
  return command_line::parse_command_line(kCommand, args, environment);
}

}  // namespace tavrin::confirm
