#include "util/utf8.h"

#include <gtest/gtest.h>

#include <string>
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
// validator skips through.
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
    for (std::size_t before : {0, 13, 30}) {
      for (std::size_t after : {0, 17}) {
        std::string bytes = std::string(before, 'a') + tail + std::string(after, 'z');
        if (utf8::is_valid(bytes) != valid_by_sequences(bytes) && ++mismatches <= 10)
          ADD_FAILURE() << testing::PrintToString(bytes);
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(Utf8IsValid, FindsOneBadByteInALongText) {
  std::string text;
  for (int i = 0; i < 1000; ++i) text += "73 de \u00C4\u00D6\u00DC \u20AC ";
  EXPECT_TRUE(utf8::is_valid(text));
  for (std::size_t at : {std::size_t{0}, std::size_t{5000}, text.size() - 1}) {
    std::string spoiled = text;
    spoiled[at] = '\xFF';
    EXPECT_FALSE(utf8::is_valid(spoiled)) << at;
  }
}

}  // namespace
