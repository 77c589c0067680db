// SPDX-License-Identifier: MIT
#pragma once

// Command lines for the parser's tests: words after the program path, the
// four required options, and a form of the words for failure messages.

#include <string>
#include <vector>

using Words = std::vector<std::string>;

inline std::string shown(const Words& words) {
  std::string out;
  for (const auto& word : words) out += "[" + word + "]";
  return out;
}

inline const Words kRequired = {"-i", "10.0.0.1", "-p", "8000", "-f", "ABC", "-t", "XYZ"};

inline Words with_required(Words more) {
  Words words = kRequired;
  words.insert(words.end(), more.begin(), more.end());
  return words;
}
