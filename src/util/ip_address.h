// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>

#include "util/fixed_text.h"

namespace tavrin {

// An IPv4 or IPv6 address value, never a host name. An IPv4 address uses the
// first four bytes; bytes are in network order.
struct IpAddress {
  enum class Family : std::uint8_t { V4, V6 };

  Family family = Family::V4;
  std::array<std::uint8_t, 16> bytes{};

  static IpAddress v4(std::array<std::uint8_t, 4> octets);
  static IpAddress v6(std::array<std::uint8_t, 16> octets);

  friend bool operator==(const IpAddress&, const IpAddress&) = default;
};

// The longest text form: eight groups of four digits and seven colons.
inline constexpr std::size_t kMaxIpText = 39;
using IpText = FixedText<kMaxIpText>;

// Dotted decimal for IPv4; the canonical RFC 5952 form for IPv6, with
// "::ffff:a.b.c.d" for an IPv4-mapped address. No brackets, no zone.
IpText to_fixed_text(const IpAddress& address) noexcept;

}  // namespace tavrin
