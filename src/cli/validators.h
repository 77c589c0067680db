// SPDX-License-Identifier: MIT
#pragma once

// Checks of option values: each takes the value as UTF-8 text and returns
// the typed value or its one message.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "util/ip_address.h"

namespace tavrin::command_line {

std::expected<IpAddress, std::string> parse_ip_address(std::string_view text);
std::expected<std::uint16_t, std::string> parse_port(std::string_view text);
std::expected<std::uint8_t, std::string> parse_channel(std::string_view text);
std::expected<std::string, std::string> parse_callsign(std::string_view text);
// tavrin-confirm's: seconds, 1 to 86400, of each wait for a report, of each
// wait for an ack and of the whole run; sends, 1 to 100.
std::expected<std::uint32_t, std::string> parse_wait(std::string_view text);
std::expected<std::uint32_t, std::string> parse_spacing(std::string_view text);
std::expected<std::uint32_t, std::string> parse_deadline(std::string_view text);
std::expected<std::uint32_t, std::string> parse_tries(std::string_view text);

}  // namespace tavrin::command_line
