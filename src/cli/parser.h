#pragma once

// Reads the argument vector against the command definition. Help, version
// and command-line errors come back as text to print and a status to exit
// with; the process entry acts on them.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ip_address.h"

namespace cli {

// The checked values by option id, as the command line gave them.
struct Values {
  std::optional<IpAddress> ip;
  std::optional<std::uint16_t> port;
  std::optional<std::string> from_call;
  std::optional<std::string> to_call;
  std::optional<std::string> message;
  std::optional<std::uint8_t> channel;
  std::vector<std::string> digis;
};

// What to print on which descriptor, and the status to exit with.
struct Exit {
  int fd;
  std::string text;
  int status;
};

// What the colour decision reads, asked only when a text is printed.
struct Environment {
  std::function<std::optional<std::string>(const char* name)> variable;
  std::function<bool(int fd)> is_terminal;

  static Environment of_process();
};

std::variant<Values, Exit> parse_command_line(std::span<const char* const> args,
                                              const Environment& environment);

// The error for a required value found absent after parsing, such as
// "The following required argument was not provided: from_call".
Exit missing_argument(std::string_view id, const Environment& environment);

}  // namespace cli
