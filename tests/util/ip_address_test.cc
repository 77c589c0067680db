// SPDX-License-Identifier: MIT
// The address value and its text: dotted decimal, the canonical IPv6 form
// of RFC 5952, and the dotted tail of an IPv4-mapped address only.

#include "util/ip_address.h"

#include <gtest/gtest.h>

#include <string>

#include "cli/validators.h"
#include "support/ip_text.h"
#include "support/ipv6_groups.h"

using namespace tavrin;

namespace {

// Each text is the one the address is written as, and reads back as it.
TEST(IpAddressText, CanonicalForms) {
  struct Case {
    IpAddress address;
    std::string text;
  } cases[] = {
      {IpAddress::v4({127, 0, 0, 1}), "127.0.0.1"},
      {IpAddress::v4({0, 0, 0, 0}), "0.0.0.0"},
      {IpAddress::v4({255, 255, 255, 255}), "255.255.255.255"},
      {IpAddress::v4({10, 0, 100, 9}), "10.0.100.9"},
      // lower case, no leading zeros in a group
      {v6({0x2001, 0x0db8, 0, 0, 0, 0, 0, 1}), "2001:db8::1"},
      {v6({0xABCD, 0xEF01, 0x0203, 0x0045, 0x0006, 0x7000, 0x0800, 0x0090}),
       "abcd:ef01:203:45:6:7000:800:90"},
      {v6({0xfe80, 0, 0, 0, 0, 0, 0xabcd, 0x0012}), "fe80::abcd:12"},
      // "::" for the longest run of zero groups, the first of equal ones,
      // never for a lone zero group
      {v6({0, 0, 0, 0, 0, 0, 0, 1}), "::1"},
      {v6({}), "::"},
      {v6({1, 0, 0, 0, 0, 0, 0, 0}), "1::"},
      {v6({0, 1, 0, 0, 0, 0, 0, 0}), "0:1::"},
      {v6({1, 0, 0, 1, 0, 0, 0, 1}), "1:0:0:1::1"},
      {v6({1, 0, 0, 1, 1, 0, 0, 1}), "1::1:1:0:0:1"},
      {v6({1, 0, 1, 1, 1, 1, 1, 1}), "1:0:1:1:1:1:1:1"},
      {v6({1, 2, 3, 4, 5, 6, 7, 0}), "1:2:3:4:5:6:7:0"},
      // the dotted tail for an IPv4-mapped address, and for no other
      {v6({0, 0, 0, 0, 0, 0xffff, 0xc000, 0x0201}), "::ffff:192.0.2.1"},
      {v6({0, 0, 0, 0, 0, 0xffff, 0, 0}), "::ffff:0.0.0.0"},
      {v6({0, 0, 0, 0, 0, 0, 0xc000, 0x0201}), "::c000:201"},
      {v6({0, 0, 0, 0, 0xffff, 0, 0xc000, 0x0201}), "::ffff:0:c000:201"},
      {v6({0, 0, 0, 0, 0, 0xfffe, 0xc000, 0x0201}), "::fffe:c000:201"},
      {v6({0, 0, 0, 0, 0, 0x00ff, 0xc000, 0x0201}), "::ff:c000:201"},
      {v6({1, 0, 0, 0, 0, 0xffff, 0xc000, 0x0201}), "1::ffff:c000:201"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_text(c.address), c.text);
    auto parsed = command_line::parse_ip_address(c.text);
    ASSERT_TRUE(parsed) << c.text;
    EXPECT_EQ(*parsed, c.address) << c.text;
  }
}

// The family is part of the value: an IPv4 address is not the IPv6 address
// that starts with the same bytes.
TEST(IpAddressValue, FamilyTellsApartTheSameBytes) {
  const IpAddress v4 = IpAddress::v4({192, 0, 2, 1});
  EXPECT_EQ(v4.family, IpAddress::Family::V4);
  EXPECT_NE(v4, v6({0xc000, 0x0201, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(v4, IpAddress::v4({192, 0, 2, 1}));
}

}  // namespace
