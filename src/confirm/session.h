// SPDX-License-Identifier: MIT
#pragma once

// One confirmed send: the connection to the engine, the frame, and the waits
// for its reports.

#include <expected>

#include "cli/process_io.h"
#include "confirm/options.h"
#include "util/run_error.h"

namespace tavrin::confirm {

// The exit statuses beyond tavrin's 0, 1 and 2.
inline constexpr int kNoReport = 3;  // the engine did not report the frame sent
inline constexpr int kNoAck = 4;     // --ack: sent, but no ack after the last send
inline constexpr int kRejected = 5;  // --ack: the addressee rejected the message
inline constexpr int kNotRepeated = 6;  // --heard: sent, but no digipeater repeated it
inline constexpr int kChanged = 7;      // sent as the engine's rules changed it

// What to print, where, and the status to exit with; or a run-time failure
// as tavrin's run gives them, for the process entry to report.
std::expected<command_line::Exit, RunError> run(const ConfirmCli& options,
                                                const command_line::Environment& environment,
                                                int input_fd = 0);

}  // namespace tavrin::confirm
