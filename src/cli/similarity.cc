// SPDX-License-Identifier: MIT
#include "cli/similarity.h"

#include <algorithm>
#include <vector>

namespace tavrin::command_line {

Similarity jaro(std::u32string_view a, std::u32string_view b) {
  if (a.empty() && b.empty()) return {1, 1};
  if (a.empty() || b.empty()) return {0, 1};
  const std::size_t window = std::max<std::size_t>(std::max(a.size(), b.size()) / 2, 1) - 1;

  std::vector<bool> a_matched(a.size()), b_matched(b.size());
  std::uint64_t matches = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const std::size_t first = i > window ? i - window : 0;
    const std::size_t last = std::min(b.size() - 1, i + window);
    for (std::size_t j = first; j <= last && j < b.size(); ++j) {
      if (b_matched[j] || a[i] != b[j]) continue;
      a_matched[i] = b_matched[j] = true;
      ++matches;
      break;
    }
  }
  if (matches == 0) return {0, 1};

  // Walk both sets of matched characters in order; each pair that differs
  // is half a transposition.
  std::uint64_t half_transpositions = 0;
  for (std::size_t i = 0, j = 0; i < a.size(); ++i) {
    if (!a_matched[i]) continue;
    while (!b_matched[j]) ++j;
    if (a[i] != b[j]) ++half_transpositions;
    ++j;
  }

  // m/a + m/b + (2m - h)/(2m), over the common denominator 2abm, then / 3.
  const std::uint64_t m = matches, la = a.size(), lb = b.size();
  return {2 * lb * m * m + 2 * la * m * m + la * lb * (2 * m - half_transpositions),
          6 * la * lb * m};
}

bool less(const Similarity& a, const Similarity& b) {
  return a.numerator * b.denominator < b.numerator * a.denominator;
}

}  // namespace tavrin::command_line
