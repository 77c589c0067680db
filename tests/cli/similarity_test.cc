// SPDX-License-Identifier: MIT
// The Jaro similarity behind the parser's suggestions, against values worked
// out by hand and from the literature.

#include "cli/similarity.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tavrin;

namespace {

TEST(Similarity, JaroOfKnownPairs) {
  struct Case {
    std::u32string a, b;
    double similarity;
  } cases[] = {
      {U"from", U"from-call", 0.8148}, {U"msg", U"message", 0.6508},
      {U"MARTHA", U"MARHTA", 0.9444},  {U"DIXON", U"DICKSONX", 0.7667},
      {U"CRATE", U"TRACE", 0.7333},    {U"", U"", 1.0},
      {U"a", U"", 0.0},                {U"\u00e4b", U"\u00e4c", 0.6667},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(command_line::jaro(c.a, c.b).value(), c.similarity, 0.00005)
        << testing::PrintToString(std::vector<char32_t>(c.a.begin(), c.a.end()));
  }
}

}  // namespace
