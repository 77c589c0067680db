// SPDX-License-Identifier: MIT
#pragma once

// What the parser met instead of a complete command line: help, version or
// the first command-line error, with what its text needs.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tavrin::command_line {

enum class Outcome {
  help,
  version,
  missing_required,  // `missing`: the required options that did not occur
  unknown_long,      // `shown`: "--" and the name; `suggestion` may be set
  unknown_short,     // `shown`: "-" and the character
  stray_word,        // `shown`: the word
  missing_value,     // `option`
  invalid_value,     // `option`, `shown`: the value, `cause`: the check's message
  repeated,          // `option`
  unexpected_value,  // `option`: the flag, `shown`: the text after "="
  invalid_utf8,
};

struct Report {
  Outcome outcome = Outcome::help;
  std::size_t option = 0;  // index into the command's options
  std::string shown;       // user text as shown, invalid UTF-8 replaced
  std::string cause;
  std::optional<std::size_t> suggestion;
  std::vector<std::size_t> missing;
  // The options that count as present, in order of first occurrence, for a
  // context usage line.
  std::vector<std::size_t> present;
};

}  // namespace tavrin::command_line
