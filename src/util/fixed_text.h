// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tavrin {

// Text of at most N bytes in storage of its own, so that building it needs
// no heap and cannot fail. Bytes beyond N are left off; each user states why
// its N is enough.
template <std::size_t N>
class FixedText {
 public:
  FixedText& operator+=(std::string_view text) noexcept {
    const std::size_t count = std::min(text.size(), N - size_);
    if (count != 0) std::memcpy(bytes_.data() + size_, text.data(), count);
    size_ += count;
    return *this;
  }
  FixedText& operator+=(char c) noexcept { return *this += std::string_view(&c, 1); }

  std::string_view view() const noexcept { return {bytes_.data(), size_}; }

 private:
  std::array<char, N> bytes_;
  std::size_t size_ = 0;
};

// The decimal form of `value`; the longest, -9223372036854775808, has 20 bytes.
inline FixedText<20> decimal_text(std::int64_t value) noexcept {
  char digits[20];
  const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  FixedText<20> out;
  out += std::string_view(digits, static_cast<std::size_t>(end - digits));
  return out;
}

}  // namespace tavrin
