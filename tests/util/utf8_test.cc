// SPDX-License-Identifier: MIT
#include "util/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace tavrin;

namespace {

TEST(Utf8IsValid, FollowsRfc3629) {
  struct Case {
    std::string bytes;
    bool valid;
  } cases[] = {
      {"", true},
      {"plain ASCII", true},
      {"\u00E4 \u20AC \U0001F4E1 \U0010FFFF \uD7FF \uE000", true},
      {"\xC0\x80", false},          // overlong NUL
      {"\xC1\xBF", false},          // overlong
      {"\xE0\x9F\xBF", false},      // overlong three-byte form
      {"\xF0\x8F\xBF\xBF", false},  // overlong four-byte form
      {"\xED\xA0\x80", false},      // surrogate U+D800
      {"\xED\xBF\xBF", false},      // surrogate U+DFFF
      {"\xF4\x90\x80\x80", false},  // U+110000
      {"\xF5\x80\x80\x80", false},
      {"\xFF", false},
      {"\x80", false},              // lone continuation byte
      {"\xE2\x82", false},          // cut off at the end
      {"\xE2\x82x", false},         // cut off before ASCII
      {"\xF0\x9F\x93\xA1\xA1", false},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8::is_valid(c.bytes), c.valid) << testing::PrintToString(c.bytes);
}

// The character-by-character rules of sequence_length, as a reference.
bool valid_by_sequences(std::string_view bytes) {
  for (std::size_t pos = 0; pos < bytes.size();) {
    std::size_t length = utf8::sequence_length(bytes, pos);
    if (length == 0) return false;
    pos += length;
  }
  return true;
}

// Every string of up to four bytes drawn from the values at the edges of the
// ranges, bare and placed so that it straddles the 16-byte blocks that the
// validator skips through, the start of the vector blocks of a long text
// (after its first 16 bytes), the border of two of them, and their end.
TEST(Utf8IsValid, AgreesWithTheCharacterRulesOnEveryShortString) {
  const unsigned char edges[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF,
                                 0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xE1, 0xEC, 0xED, 0xEE,
                                 0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xFF};
  std::vector<std::string> strings = {""};
  for (std::size_t begin = 0, length = 0; length < 4; ++length) {
    std::size_t end = strings.size();
    for (std::size_t i = begin; i < end; ++i)
      for (unsigned char edge : edges) strings.push_back(strings[i] + static_cast<char>(edge));
    begin = end;
  }
  int mismatches = 0;
  for (const std::string& tail : strings) {
    for (auto [before, after] : {std::pair{0, 0}, {13, 0}, {30, 17}, {13, 80}, {78, 0},
                                 {78, 70}, {100, 0}}) {
      std::string bytes = std::string(before, 'a') + tail + std::string(after, 'z');
      if (utf8::is_valid(bytes) != valid_by_sequences(bytes) && ++mismatches <= 10)
        ADD_FAILURE() << testing::PrintToString(bytes);
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(Utf8IsValid, FindsOneBadByteAnywhereInALongText) {
  std::string text;
  for (int i = 0; i < 20; ++i) text += "73 de \u00C4\u00D6\u00DC \u20AC \U0001F4E1 ";
  ASSERT_TRUE(utf8::is_valid(text));
  for (std::size_t at = 0; at < text.size(); ++at) {
    std::string spoiled = text;
    spoiled[at] = '\xFF';
    EXPECT_FALSE(utf8::is_valid(spoiled)) << at;
    spoiled.insert(at, 1, '\x80');  // a stray continuation byte, or one too many
    spoiled[at + 1] = text[at];
    EXPECT_FALSE(utf8::is_valid(spoiled)) << at;
    spoiled = text.substr(0, at);  // cut off inside a character or between two
    EXPECT_EQ(utf8::is_valid(spoiled), valid_by_sequences(spoiled)) << at;
  }
}

// A text fed in pieces is judged as it would be whole, wherever the pieces
// split its characters.
TEST(Utf8Checker, JudgesATextFedInPiecesAsAWhole) {
  std::string text;
  for (int i = 0; i < 12; ++i) text += "73 de \u00C4\u00D6\u00DC \u20AC \U0001F4E1 ";
  std::string bad = text;
  bad[200] = '\xC0';
  const std::pair<const char*, std::string> texts[] = {
      {"valid", text}, {"cut off", text + "\xE2\x82"}, {"shifted by a byte", text.substr(1)},
      {"bad byte", bad}};
  for (const auto& [what, whole] : texts) {
    SCOPED_TRACE(what);
    const bool valid = utf8::is_valid(whole);
    const bool cut_off = whole.ends_with("\xE2\x82");  // no bad byte, just unfinished
    for (std::size_t piece : {1, 3, 7, 64, 100}) {
      for (std::size_t first = 0; first < 90; first += 11) {
        utf8::Checker checker;
        checker.feed(std::string_view(whole).substr(0, first));
        for (std::size_t at = first; at < whole.size(); at += piece)
          checker.feed(std::string_view(whole).substr(at, piece));
        EXPECT_EQ(checker.complete(), valid) << piece << " " << first;
        EXPECT_EQ(checker.ok(), valid || cut_off) << piece << " " << first;
      }
    }
  }
}

}  // namespace
