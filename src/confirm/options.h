// SPDX-License-Identifier: MIT
#pragma once

// The parsed command line of tavrin-confirm: every option of tavrin, with
// the same meaning, and the program's own, which bound the waits for the
// engine's reports.

#include <cstdint>

#include "run.h"

namespace tavrin::confirm {

struct ConfirmCli {
  Cli send;                 // tavrin's options: what is sent, and to which engine
  std::uint32_t wait = 30;  // -w/--wait SECONDS: the bound of each wait for a report
  bool ack = false;         // --ack: wait for the APRS message's ack too
  bool heard = false;       // --heard: wait until a digipeater repeats the frame
  bool raw = false;         // --raw: send the frame as a raw AX.25 frame ('K')
  std::uint32_t tries = 3;  // --tries N: sends at most, with --ack
  // --spacing SECONDS: with --ack, the wait for the ack after each send's
  // report, and so the least time between two sends on the air.
  std::uint32_t spacing = 30;
  bool verbose = false;     // -v/--verbose: one line on success
  // --deadline SECONDS: the bound of the whole run; 0 when not given, and
  // then the connection and each write are bounded by --wait.
  std::uint32_t deadline = 0;

  friend bool operator==(const ConfirmCli&, const ConfirmCli&) = default;
};

}  // namespace tavrin::confirm
