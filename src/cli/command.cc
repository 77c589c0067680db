// SPDX-License-Identifier: MIT
#include "cli/command.h"

#include <algorithm>
#include <cctype>

#include "cli/similarity.h"
#include "util/utf8.h"

namespace tavrin::command_line {

// Builds the display texts of options and picks a suggestion for an unknown long name.
// display_form joins long_form and value_part, which takes its name from value_name_of.
// suggest_long compares decoded characters, so a multi-byte one counts once.
std::string value_name_of(const Option& option) {
  if (!option.value_name.empty()) return std::string(option.value_name);
  std::string out(option.long_name);
  // std::toupper is undefined for negative char values, hence the unsigned cast.
  for (char& c : out) c = c == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string long_form(const Option& option) {
  std::string out(kLongPrefix);
  out += option.long_name;
  return out;
}

std::string value_part(const Option& option) {
  std::string out;
  if (!takes_value(option)) return out;
  out += " <";
  out += value_name_of(option);
  out += '>';
  // Depends on values per occurrence, not on repeatable: digis, with 7, gives " <DIGIS>...".
  if (option.max_values > 1) out += kMoreValues;
  return out;
}

std::string display_form(const Option& option) { return long_form(option) + value_part(option); }

namespace {

std::u32string characters(std::string_view text) {
  std::u32string out;
  // utf8::next moves pos forward itself; the loop has no other step.
  for (std::size_t pos = 0; pos < text.size();) out += utf8::next(text, pos);
  return out;
}

}  // namespace

std::optional<std::size_t> suggest_long(std::span<const Option> options, std::string_view name) {
  const Similarity threshold{7, 10};
  // Stays 0 for an empty table, which makes the length test below return at once. In kCommand the
  // longest is from-call, 9, so 90 typed characters or more are refused.
  std::size_t longest_name = 0;
  for (const Option& option : options) longest_name = std::max(longest_name, option.long_name.size());
  const std::u32string typed = characters(name);
  // With m matches at most the longest name's length L, the similarity is at
  // most (L/|typed| + 2) / 3, which cannot pass 0.7 once |typed| >= 10 L.
  if (typed.size() >= 10 * longest_name) return std::nullopt;

  std::optional<std::size_t> best;
  Similarity best_similarity = threshold;
  for (std::size_t i = 0; i < options.size(); ++i) {
    const Similarity similarity = jaro(typed, characters(options[i].long_name));
    // Strict: a similarity of exactly 0.7 suggests nothing.
    if (!less(threshold, similarity)) continue;
    // Ties go to the later-declared name.
    if (best && less(similarity, best_similarity)) continue;
    best = i;
    best_similarity = similarity;
  }
  return best;
}

}  // namespace tavrin::command_line
