// SPDX-License-Identifier: MIT
#pragma once

#include "cli/process_io.h"

namespace tavrin::command_line {

// Whether text written to `fd` carries colour sequences. Asks the
// environment only as far as the first rule that decides: NO_COLOR, then
// CLICOLOR_FORCE, CLICOLOR=0, whether fd is a terminal, TERM, CLICOLOR, CI.
bool use_colour(int fd, const Environment& environment);

}  // namespace tavrin::command_line
