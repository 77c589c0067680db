// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "agw/frame.h"
#include "util/ip_address.h"
#include "util/run_error.h"

namespace tavrin {

// The parsed command line: the one record that the option table's storing
// steps fill and the run takes. ip, port, from_call and to_call are required
// options and channel has a default, so the parser hands back a record only
// once each of them holds a checked value; the initial values below never
// reach a run.
struct Cli {
  IpAddress ip;
  std::uint16_t port = 0;
  std::string from_call;
  std::string to_call;
  std::optional<std::string> message;  // absent: read standard input
  std::uint8_t channel = 0;
  std::vector<std::string> digis;      // in command-line order; may be empty

  // Field by field, so a field added here is compared too.
  friend bool operator==(const Cli&, const Cli&) = default;
};

// Obtains the message and builds the frame: all of a run before the network.
std::expected<agw::UnprotoFrame, RunError> prepare_frame(const Cli& cli, int input_fd = 0);

// Obtains the message, builds the frame and delivers it. Nothing touches the
// network before the frame is complete.
std::expected<void, RunError> run(const Cli& cli, int input_fd = 0);

}  // namespace tavrin
