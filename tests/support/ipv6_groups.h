// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>

#include "util/ip_address.h"

// An IPv6 address from its eight 16-bit groups, in the order they are written.
inline tavrin::IpAddress v6(std::array<std::uint16_t, 8> groups) {
  std::array<std::uint8_t, 16> bytes{};
  for (int i = 0; i < 8; ++i) {
    bytes[2 * i] = static_cast<std::uint8_t>(groups[i] >> 8);
    bytes[2 * i + 1] = static_cast<std::uint8_t>(groups[i]);
  }
  return tavrin::IpAddress::v6(bytes);
}
