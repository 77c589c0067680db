#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/parser.h"
#include "ip_address.h"
#include "run_error.h"

// The parsed command line.
struct Cli {
  IpAddress ip;
  std::uint16_t port = 0;
  std::string from_call;
  std::string to_call;
  std::optional<std::string> message;  // absent: read standard input
  std::uint8_t channel = 0;
  std::vector<std::string> digis;
};

// Moves the parsed values into the record, field by field; fails with the
// id of the first required value that is absent.
std::expected<Cli, std::string_view> take_cli(cli::Values values);

// Obtains the message, builds the frame and delivers it. Nothing touches the
// network before the frame is complete.
std::expected<void, RunError> run(const Cli& cli, int input_fd = 0);
