// SPDX-License-Identifier: MIT
// parse_callsign: an accepted callsign is the text itself, at most 9 bytes
// of valid UTF-8; ASCII text follows the plain rule exactly; and a text is
// accepted exactly when it fits and each of its characters is accepted on
// its own, which ties the walk over the text to the character table.

#include <vector>

#include "cli/validators.h"
#include "fuzz_check.h"
#include "util/utf8.h"

using namespace tavrin;

namespace {

constexpr std::string_view kMessage =
    "Callsign must be 9 characters or less and can only contain alphanumeric characters and dashes";

bool ascii_callsign_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

// Characters outside ASCII that are no letter, digit or number: dashes,
// spaces, a combining mark, symbols.
constexpr std::string_view kNeverAccepted[] = {
    "\u00A0", "\u2010", "\u2011", "\u2212", "\uFF0D", "\u0301", "\u3000", "\u00D7", "\u20AC", "\uFFFD",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text = fuzz::as_text(data, size);
  auto callsign = command_line::parse_callsign(text);
  if (callsign) {
    CHECK(*callsign == text, text);
    CHECK(text.size() <= 9, text);
  } else {
    CHECK(callsign.error() == kMessage, callsign.error());
  }
  if (!utf8::is_valid(text)) {
    CHECK(!callsign, text);
    return 0;
  }

  bool ascii = true;
  bool all_chars_accepted = true;
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t start = pos;
    utf8::next(text, pos);
    std::string_view one = text.substr(start, pos - start);
    if (one.size() == 1) {
      CHECK(command_line::parse_callsign(one).has_value() == ascii_callsign_char(one[0]), one);
    } else {
      ascii = false;
      for (std::string_view never : kNeverAccepted) CHECK(one != never || !command_line::parse_callsign(one), one);
    }
    if (!command_line::parse_callsign(one)) all_chars_accepted = false;
  }
  CHECK(callsign.has_value() == (text.size() <= 9 && all_chars_accepted), text);
  if (ascii) {
    bool plain = text.size() <= 9;
    for (char c : text) plain = plain && ascii_callsign_char(c);
    CHECK(callsign.has_value() == plain, text);
  }
  return 0;
}
