// SPDX-License-Identifier: MIT
#pragma once

// Jaro similarity of two character sequences, kept as an exact fraction so
// that ties and the threshold compare without rounding.

#include <cstdint>
#include <string_view>

namespace tavrin::command_line {

struct Similarity {
  std::uint64_t numerator = 0;
  std::uint64_t denominator = 1;

  double value() const { return static_cast<double>(numerator) / static_cast<double>(denominator); }
};

// Matches are equal characters no further apart than half the longer length
// less one; t is half the number of matched characters out of order. The
// similarity is (m/|a| + m/|b| + (m - t)/m) / 3, or 0 without a match; two
// empty texts are equal (1).
//
// REQUIRES: 6 * |a| * |b| * min(|a|, |b|) squared fits in 64 bits when the
// results are compared with less() (texts of up to a few hundred characters).
Similarity jaro(std::u32string_view a, std::u32string_view b);

// a < b, exactly.
bool less(const Similarity& a, const Similarity& b);

}  // namespace tavrin::command_line
