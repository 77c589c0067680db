// SPDX-License-Identifier: MIT
#include "util/ip_address.h"

#include <algorithm>

namespace tavrin {

// The family keeps its default, V4, and the twelve unused bytes stay zero, so two equal IPv4
// addresses made here also compare equal byte for byte.
IpAddress IpAddress::v4(std::array<std::uint8_t, 4> octets) {
  IpAddress address;
  std::copy(octets.begin(), octets.end(), address.bytes.begin());
  return address;
}

IpAddress IpAddress::v6(std::array<std::uint8_t, 16> octets) {
  return IpAddress{Family::V6, octets};
}

namespace {

void append_dotted(IpText& out, const std::uint8_t* octets) {
  for (int i = 0; i < 4; ++i) {
    if (i > 0) out += '.';
    out += decimal_text(octets[i]).view();
  }
}

void append_group(IpText& out, unsigned group) {
  static constexpr char kDigits[] = "0123456789abcdef";
  bool started = false;
  for (int shift = 12; shift >= 0; shift -= 4) {
    unsigned digit = (group >> shift) & 0xF;
    // Leading zeros are dropped but the last digit is always written: 0db8 gives "db8" and 0 gives
    // "0".
    if (digit != 0 || started || shift == 0) {
      out += kDigits[digit];
      started = true;
    }
  }
}

}  // namespace

IpText to_fixed_text(const IpAddress& address) noexcept {
  IpText out;
  const auto& b = address.bytes;
  if (address.family == IpAddress::Family::V4) {
    append_dotted(out, b.data());
    return out;
  }
  bool mapped = std::all_of(b.begin(), b.begin() + 10, [](auto x) { return x == 0; }) &&
                b[10] == 0xFF && b[11] == 0xFF;
  if (mapped) {
    out += "::ffff:";
    append_dotted(out, b.data() + 12);
    return out;
  }
  unsigned groups[8];
  for (int i = 0; i < 8; ++i) groups[i] = (b[2 * i] << 8) | b[2 * i + 1];

  // The longest run of two or more zero groups, the first of equal ones.
  int best_start = -1, best_length = 1;
  for (int i = 0; i < 8;) {
    if (groups[i] != 0) {
      ++i;
      continue;
    }
    int start = i;
    while (i < 8 && groups[i] == 0) ++i;
    // Starting from length 1, the strict comparison passes over a lone zero group and keeps the
    // earlier of two equal runs.
    if (i - start > best_length) {
      best_start = start;
      best_length = i - start;
    }
  }
  for (int i = 0; i < 8; ++i) {
    if (i == best_start) {
      out += "::";
      // Stops on the run's last group, as the loop's own step moves past it. For 2001:db8::1 the
      // run is groups 2 to 6, so i becomes 6 and then 7.
      i += best_length - 1;
      continue;
    }
    // No separator at the start or straight after "::", which already ends in a colon.
    if (!out.view().empty() && !out.view().ends_with(':')) out += ':';
    append_group(out, groups[i]);
  }
  return out;
}

}  // namespace tavrin
