// SPDX-License-Identifier: MIT
#pragma once

// tavrin-confirm's exit statuses in one table: what each tells of the frame,
// and whether a unit may run the send again after it. The README's and the
// manual page's tables, and the beacon unit's RestartPreventExitStatus=,
// are held to it (tests/confirm/status_table_test.cc).

#include <string>
#include <string_view>

namespace tavrin::confirm {

struct ExitStatus {
  int status;
  std::string_view known;  // what is known of the frame
  bool retry;              // nothing went out: sending again is safe
};

inline constexpr ExitStatus kExitStatuses[] = {
    {0, "the engine reported the frame transmitted as sent (with --ack, then acked; with --heard, "
        "repeated by a digipeater); or the help screen or version line was printed",
     false},
    {1, "a run-time failure before the frame was written whole (the connection, the message, "
        "the deadline, or no answer from the engine to its first question): nothing went out",
     true},
    {2, "a command-line error, or --ack with a message that asks for no ack: nothing was sent",
     false},
    {3, "no report of the frame: the engine dropped it, holds it queued, or may send it yet; or "
        "not sent, as the engine would close the connection on such a frame, die on it or "
        "ignore it",
     false},
    {4, "--ack: transmitted, but no ack after the last send", false},
    {5, "--ack: transmitted, and the addressee rejected it (rej)", false},
    {6, "--heard: transmitted, but no digipeater repeated it within the wait", false},
    {7, "transmitted, but as the engine's rules changed it: a line on standard error names the "
        "change",
     false},
};

// The README's table and the manual page's list.
std::string readme_status_table();
std::string manual_status_list();

}  // namespace tavrin::confirm
