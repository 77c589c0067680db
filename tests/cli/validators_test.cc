// SPDX-License-Identifier: MIT
#include "cli/validators.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cli/unicode_tables.h"
#include "support/ip_text.h"
#include "support/ipv6_groups.h"
#include "util/ip_address.h"

using namespace tavrin;

namespace {

using command_line::parse_callsign;
using command_line::parse_channel;
using command_line::parse_ip_address;
using command_line::parse_port;

// Parentheses matter: braces would make a string of two characters. With "8000" behind it the text
// has 24 digits, more than a 64-bit number can have, so a check cannot reject on length or
// overflow before it has passed the leading zeros.
const std::string kTwentyZeros(20, '0');

// --- port and channel ---------------------------------------------------

struct NumberCase {
  std::string text;
  std::optional<unsigned> value;  // nullopt: rejected
};

// Each accepted text gives its value; every other text is rejected.
template <typename Check>
void expect_numbers(Check check, std::span<const NumberCase> cases) {
  // The check is a template parameter, so the port and channel checks can share this loop whatever
  // their exact result types.
  for (const auto& c : cases) {
    auto result = check(c.text);
    if (c.value) {
      // This stops the helper at the first wrongly rejected text, since the next line reads the
      // result.
      ASSERT_TRUE(result.has_value()) << '"' << c.text << '"';
      EXPECT_EQ(*result, *c.value) << '"' << c.text << '"';
    } else {
      EXPECT_FALSE(result.has_value()) << '"' << c.text << '"';
    }
  }
}

TEST(ParsePort, AcceptsOneTo65535AndRejectsEverythingElse) {
  // Several rejected numbers would pass if a narrow type wrapped: 65536 is 0 in 16 bits, 99999 is
  // 34463, and 4294967297, which is 2^32 + 1, is 1 in 32 bits. Zero stays invalid however it is
  // written, with a sign or with many zeros.
  const NumberCase cases[] = {
      {"1", 1},          {"65535", 65535},  {"+65535", 65535},  {"+8000", 8000},
      {"0008000", 8000}, {kTwentyZeros + "8000", 8000},         {kTwentyZeros + "1", 1},
      {"0", {}},         {"00", {}},        {"+0", {}},         {"+" + kTwentyZeros, {}},
      {"65536", {}},     {"99999", {}},     {"655350", {}},     {"4294967297", {}},
      {"", {}},          {"+", {}},         {"-", {}},          {"-1", {}},
      {"++1", {}},       {"+-1", {}},       {"0x50", {}},       {" 80", {}},
      {"80 ", {}},       {"8 0", {}},       {"80.0", {}},       {"\xD9\xA8\xD9\xA0", {}},  // ٨٠
  };
  expect_numbers(parse_port, cases);
}

TEST(ParseChannel, AcceptsZeroTo255AndRejectsEverythingElse) {
  // Zero is valid here, unlike for a port, yet "-0" is refused because no minus sign is accepted.
  // In eight bits 256 would wrap to 0, 1000 to 232 and 2550 to 246.
  const NumberCase cases[] = {
      {"0", 0},     {"255", 255}, {"+255", 255}, {"007", 7},    {"00", 0},
      {"+0", 0},    {kTwentyZeros + "255", 255}, {"256", {}},   {"1000", {}},
      {"2550", {}}, {"-0", {}},   {"", {}},      {"+", {}},     {"-", {}},
      {"++1", {}},  {"1a", {}},   {" 1", {}},    {"1 ", {}},
  };
  expect_numbers(parse_channel, cases);
}

// --- IP address ---------------------------------------------------------

struct AcceptedIp {
  std::string text;
  IpAddress address;
};

const std::vector<AcceptedIp>& accepted_ips() {
  static const std::vector<AcceptedIp> cases = {
      {"127.0.0.1", IpAddress::v4({127, 0, 0, 1})},
      {"0.0.0.0", IpAddress::v4({0, 0, 0, 0})},
      {"255.255.255.255", IpAddress::v4({255, 255, 255, 255})},
      {"10.0.0.10", IpAddress::v4({10, 0, 0, 10})},
      {"::1", v6({0, 0, 0, 0, 0, 0, 0, 1})},
      {"::", v6({})},
      {"FE80::1", v6({0xfe80, 0, 0, 0, 0, 0, 0, 1})},
      {"fe80::1", v6({0xfe80, 0, 0, 0, 0, 0, 0, 1})},
      {"1:2:3:4:5:6:7:8", v6({1, 2, 3, 4, 5, 6, 7, 8})},
      {"1:2:3:4:5:6:7::", v6({1, 2, 3, 4, 5, 6, 7, 0})},
      {"::2:3:4:5:6:7:8", v6({0, 2, 3, 4, 5, 6, 7, 8})},
      {"1::8", v6({1, 0, 0, 0, 0, 0, 0, 8})},
      {"1:2::7:8", v6({1, 2, 0, 0, 0, 0, 7, 8})},
      {"0001:0db8::0000", v6({1, 0xdb8, 0, 0, 0, 0, 0, 0})},
      {"abcd:EF01:2345:6789:aBcD:ef01:2345:6789",
       v6({0xabcd, 0xef01, 0x2345, 0x6789, 0xabcd, 0xef01, 0x2345, 0x6789})},
      {"::ffff:192.168.0.1", v6({0, 0, 0, 0, 0, 0xffff, 0xc0a8, 0x0001})},
      {"::192.168.0.1", v6({0, 0, 0, 0, 0, 0, 0xc0a8, 0x0001})},
      {"1:2:3:4:5:6:192.168.0.1", v6({1, 2, 3, 4, 5, 6, 0xc0a8, 0x0001})},
      {"1:2:3:4:5::1.2.3.4", v6({1, 2, 3, 4, 5, 0, 0x0102, 0x0304})},
      {"1::0.0.0.0", v6({1, 0, 0, 0, 0, 0, 0, 0})},
  };
  return cases;
}

TEST(ParseIpAddress, AcceptsStrictIpv4AndRfc4291Ipv6Forms) {
  for (const auto& c : accepted_ips()) {
    auto result = parse_ip_address(c.text);
    // Ends the test at the first rejected text, because the comparison below needs a value.
    ASSERT_TRUE(result.has_value()) << c.text;
    EXPECT_EQ(*result, c.address) << c.text << " gave " << to_text(*result);
  }
}

TEST(ParseIpAddress, DottedTailStaysIpv6WithItsOctetsLast) {
  auto result = parse_ip_address("::ffff:192.168.0.1");
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->family, IpAddress::Family::V6);
  // Written as bytes and not through the v6 helper, so the byte order is checked directly: five
  // zero groups give ten zero bytes, then ff ff, then the four octets in the order typed.
  const std::array<std::uint8_t, 16> expected = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 192, 168, 0, 1};
  EXPECT_EQ(result->bytes, expected);
}

TEST(ParseIpAddress, RejectsEverythingElse) {
  // Group counts explain many of the IPv6 entries. A dotted tail counts as two, so six groups with
  // a tail already make eight and leave "::" nothing to stand for, whereas five groups with "::"
  // and a tail are accepted. An octet with a leading zero is refused, which rules out any octal
  // reading. The explicit length of 8 keeps the NUL in the IPv4 text; a plain literal would end
  // before it.
  const std::string rejected[] = {
      // IPv4
      "256.0.0.1", "01.2.3.4", "10.0.0.010", "00.0.0.0", "1.2.3.0255", "1.2.3", "1.2.3.4.5",
      "1.2.3.4 ", " 1.2.3.4", "1..2.3", "1.2.3.", ".1.2.3.4", "0x7f.0.0.1", "017.0.0.1",
      "2130706433", "localhost", "", "\xD9\xA1.2.3.4",  // ١.2.3.4
      std::string("1.2.3.4\0", 8),
      // IPv6 groups and "::"
      "1:2:3:4:5:6:7", "1:2:3:4:5:6:7:8:9", "1:2:3:4:5:6:7:8::", "::1:2:3:4:5:6:7:8", "1::2::3",
      "12345::", "::12345", "1:2:3:4:5:6:7:8:", ":1:2:3:4:5:6:7:8", "1:", ":", ":::", "1:::2",
      "::1:", "g::1", "1:2:3:4:5:6:7:8 ",
      // dotted tails
      "1:2:3:4:5:6:7:192.168.0.1", "1:2:3:4:5:6::192.168.0.1", "192.168.0.1::", "1:192.168.0.1::",
      "::192.168.0.1:1", "::ffff:192.168.0.01", "::ffff:1.2.3", "::ffff:256.1.1.1", "::ffff.1.2.3",
      "::1.2.3.4.5",
      // zones, brackets, prefixes
      "fe80::1%eth0", "fe80::1%1", "[::1]", "2001:db8::/32", "::1/128", "\xEF\xBC\x9A:1",  // ：:1
  };
  for (const auto& text : rejected) {
    auto result = parse_ip_address(text);
    // The streamed part is evaluated only when the expectation fails, which is when the result
    // does hold an address to print.
    EXPECT_FALSE(result.has_value()) << '"' << text << "\" gave " << to_text(*result);
  }
}

TEST(ParseIpAddress, CanonicalTextOfAnAcceptedAddressParsesBackToIt) {
  std::vector<IpAddress> addresses;
  for (const auto& c : accepted_ips()) addresses.push_back(*parse_ip_address(c.text));
  // Every pattern of zero groups, so that each placement of "::" is written.
  for (unsigned zeros = 0; zeros < 256; ++zeros) {
    std::array<std::uint16_t, 8> groups{};
    // Bit i of `zeros` clears group i. The other groups get distinct non-zero values, 0x000a for
    // group 0 up to 0x700a for group 7, so a shifted or swapped group would be noticed. With zeros
    // = 6, groups 1 and 2 are zero and the address begins a:0:0:300a.
    for (int i = 0; i < 8; ++i) groups[i] = zeros & (1u << i) ? 0 : static_cast<std::uint16_t>(0x1000 * i + 0xa);
    addresses.push_back(v6(groups));
  }
  for (const auto& address : addresses) {
    std::string text = to_text(address);
    auto again = parse_ip_address(text);
    ASSERT_TRUE(again.has_value()) << text;
    EXPECT_EQ(*again, address) << text;
  }
}

// --- callsign -------------------------------------------------------------

std::string utf8_of(std::u32string_view text) {
  // Lets the cases be written as code points while the check receives bytes. Code points are
  // encoded as they come, without a test for surrogates or values above 10FFFF, so the cases must
  // hold valid ones.
  std::string out;
  for (char32_t c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      // Two bytes carry five and six bits: U+00C4 (Ä) becomes C3 84.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      // Four bytes are needed beyond the basic plane: U+2EBF0 becomes F0 AE AF B0.
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

TEST(ParseCallsign, AcceptsUpToNineBytesOfLettersDigitsAndDashesUnchanged) {
  // The limit counts bytes of UTF-8, not characters: four umlauts and an A are 4 * 2 + 1 = 9 bytes
  // and just fit. The empty text is accepted too.
  const std::u32string accepted[] = {
      U"N0CALL", U"n0call-15", U"", U"---", U"ÄÖÜ", U"ÄÖÜÄA" /* 9 bytes */,
      U"\u0661\u0662\u0663",  // Arabic-Indic digits (Nd)
      U"\u00BD",              // vulgar fraction one half (No)
      U"\u216B",              // Roman numeral twelve (Nl)
      U"A\u093E",             // Devanagari vowel sign aa: a mark, but Alphabetic
      U"\U0002EBF0", U"\U0002EE5D",  // CJK Extension I, new in 15.1
      U"\u00AA", U"\u00B5",   // ª, µ: the first letters above ASCII
  };
  for (const auto& text : accepted) {
    std::string bytes = utf8_of(text);
    auto result = parse_callsign(bytes);
    ASSERT_TRUE(result.has_value()) << bytes;
    // The callsign comes back byte for byte, with no change of case or normalisation.
    EXPECT_EQ(*result, bytes);
  }
}

TEST(ParseCallsign, RejectsLongTextAndOtherCharacters) {
  // Only the first two entries are too long, at ten bytes each. All the others fit in nine bytes,
  // so they can fail only because of a character. Of the dashes, only the ASCII one is permitted.
  const std::u32string rejected[] = {
      U"N0CALL-150", U"ÄÄÄÄÄ" /* 5 characters, 10 bytes */, U"N0 CALL", U"N0CALL_1", U"N0CALL/P",
      U"A,B",        U"N0CALL.",
      U"\u2010",      // hyphen
      U"\u2011",      // non-breaking hyphen
      U"\u2212",      // minus sign
      U"\uFF0D",      // fullwidth hyphen-minus
      U"A\u0301",     // combining acute accent: a mark, not Alphabetic
      U"\u00A0",      // no-break space
      U"\u00B7",      // middle dot
      U"\U0002EE5E",  // just past CJK Extension I: unassigned
  };
  for (const auto& text : rejected) {
    std::string bytes = utf8_of(text);
    EXPECT_FALSE(parse_callsign(bytes).has_value()) << bytes;
  }
}

TEST(CallsignRanges, AreSortedDisjointAndAboveAscii) {
  auto ranges = command_line::unicode::kCallsignRanges;
  // Guards front() and back(), which need at least one range.
  ASSERT_FALSE(ranges.empty());
  EXPECT_GT(ranges.front().first, U'\x7F');
  EXPECT_LE(ranges.back().last, U'\U0010FFFF');
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    EXPECT_LE(ranges[i].first, ranges[i].last) << i;
    // A gap of at least one code point, or the two would have been merged.
    if (i > 0) {
      // Adjacent ranges fail as well as overlapping ones: after a range ending at 0x110, the next
      // may start at 0x112 but not at 0x111.
      EXPECT_GT(ranges[i].first, ranges[i - 1].last + 1) << i;
    }
  }
}

// --- messages -------------------------------------------------------------

TEST(Validators, RejectWithTheirOneMessageQuotingTheValueAsGiven) {
  // The value is inserted exactly as given, so its leading blank shows as a second space after the
  // colon, and an empty value leaves the colon directly before " ." in the text.
  EXPECT_EQ(parse_port(" 0x50").error(), "Invalid port number:  0x50. Port must be greater than 0.");
  EXPECT_EQ(parse_port("0").error(), "Invalid port number: 0. Port must be greater than 0.");
  EXPECT_EQ(parse_port("").error(), "Invalid port number: . Port must be greater than 0.");
  EXPECT_EQ(parse_channel("256").error(), "Invalid channel: 256. Channel must be between 0 and 255.");
  EXPECT_EQ(parse_channel("-0").error(), "Invalid channel: -0. Channel must be between 0 and 255.");
  EXPECT_EQ(parse_ip_address("localhost").error(), "Invalid IP address format: localhost");
  EXPECT_EQ(parse_ip_address("::1 ").error(), "Invalid IP address format: ::1 ");
  // Non-ASCII bytes in a rejected value are quoted unchanged.
  EXPECT_EQ(parse_ip_address("1.2.3.4\xC3\x84").error(), "Invalid IP address format: 1.2.3.4\xC3\x84");
  // The same text serves both reasons for rejection, excess length and a forbidden character.
  const std::string callsign_message =
      "Callsign must be 9 characters or less and can only contain alphanumeric characters and dashes";
  EXPECT_EQ(parse_callsign("N0CALL-150").error(), callsign_message);
  EXPECT_EQ(parse_callsign("N0CALL/P").error(), callsign_message);
}

}  // namespace
