// SPDX-License-Identifier: MIT
#include "confirm/command.h"

namespace tavrin::confirm {

// Placeholder until the command table is written.
std::variant<ConfirmCli, command_line::Exit> parse_command_line(
    std::span<const char* const>, const command_line::Environment&) {
  return command_line::Exit{2, "tavrin-confirm: not built yet\n", 2};
}

}  // namespace tavrin::confirm
