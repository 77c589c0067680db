// SPDX-License-Identifier: MIT
#pragma once

// What the engine refuses without a word to the client, and what its answers
// to 'G' (its radio ports) and 'y' (frames queued on a port) say.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "run.h"

namespace tavrin::confirm {

// The first of the engine's rules that the frame breaks, as a clause such as
// "source \"n0call\" has lower case letters"; none when it breaks none
// known. `data_length` is the frame's data length field.
std::optional<std::string> broken_engine_rule(const Cli& cli, std::size_t data_length);

// The 'G' answer, "N;Port1 DESC;Port2 DESC;...;" and a NUL. A port is the
// engine's when an entry names it and does not call it invalid.
struct RadioPorts {
  bool has(std::uint8_t channel) const;
  std::size_t count() const;

  std::string data;
};
std::optional<RadioPorts> parse_radio_ports(std::string_view data);

// The 'y' answer: the frames still queued, u32 little-endian.
std::optional<std::uint32_t> parse_queued(std::string_view data);

}  // namespace tavrin::confirm
