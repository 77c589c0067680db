// SPDX-License-Identifier: MIT
#pragma once

// One confirmed send: the connection to the engine, the frame, and the waits
// for its reports.

#include "confirm/options.h"

namespace tavrin::confirm {

// The exit status of the run.
int run(const ConfirmCli& options);

}  // namespace tavrin::confirm
