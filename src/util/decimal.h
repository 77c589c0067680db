// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string_view>

namespace tavrin {

// Whether `text` holds `number` in decimal as a word of its own, not as part
// of a longer number: for checking at compile time that a text states the
// limit beside it.
constexpr bool states_decimal(std::string_view text, std::uint64_t number) {
  char digits[20] = {};
  std::size_t count = 0;
  do {
    digits[sizeof digits - 1 - count++] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number != 0);
  const std::string_view decimal(digits + sizeof digits - count, count);
  auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  for (std::size_t at = text.find(decimal); at != std::string_view::npos;
       at = text.find(decimal, at + 1)) {
    const std::size_t end = at + decimal.size();
    if ((at == 0 || !is_digit(text[at - 1])) && (end == text.size() || !is_digit(text[end])))
      return true;
  }
  return false;
}
static_assert(states_decimal("at most 255 bytes", 255) && states_decimal("0", 0));
static_assert(!states_decimal("at most 2550 bytes", 255) && !states_decimal("1255", 255));

}  // namespace tavrin
