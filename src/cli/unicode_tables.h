// SPDX-License-Identifier: MIT
#pragma once

// Character data of Unicode 15.1 for the callsign check. The table itself is
// generated (unicode_tables.cc, by tools/unicode/generate.mjs).

#include <algorithm>
#include <span>

namespace tavrin::command_line::unicode {

struct CodePointRange {
  char32_t first;
  char32_t last;  // inclusive
};

// The characters above U+007F that are Alphabetic or of general category Nd,
// Nl or No: sorted, disjoint ranges with a gap between any two.
extern const std::span<const CodePointRange> kCallsignRanges;

// True when c lies in one of the sorted ranges (binary search).
inline bool in_ranges(std::span<const CodePointRange> ranges, char32_t c) noexcept {
  // The first range that ends at or after c is the only one that can hold it.
  auto it = std::lower_bound(ranges.begin(), ranges.end(), c,
                             [](const CodePointRange& range, char32_t v) { return range.last < v; });
  return it != ranges.end() && it->first <= c;
}

}  // namespace tavrin::command_line::unicode
