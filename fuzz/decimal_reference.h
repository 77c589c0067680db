// SPDX-License-Identifier: MIT
#pragma once

// A plain reading of the port and channel rules, to hold the checks against:
// one optional "+", then ASCII digits only, the value at most `max`.

#include <optional>
#include <string_view>

namespace fuzz {

inline std::optional<unsigned> reference_decimal(std::string_view text, unsigned max) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  unsigned long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > max) return std::nullopt;  // stops before value can wrap
  }
  return static_cast<unsigned>(value);
}

}  // namespace fuzz
