// SPDX-License-Identifier: MIT
// parse_ip_address against the C library's inet_pton, whose strict forms
// (no leading zeros in dotted numbers, 1 to 4 hex digits a group, "::" for
// at least one group, a dotted tail only in the last 32 bits) are the rules
// of the check. An accepted address must also come back from its text form.

#include <arpa/inet.h>

#include <cstring>
#include <optional>

#include "cli/validators.h"
#include "fuzz_check.h"
#include "support/ip_text.h"

using namespace tavrin;

namespace {

std::optional<IpAddress> reference(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  std::string terminated(text);
  std::array<std::uint8_t, 16> bytes{};
  if (inet_pton(AF_INET, terminated.c_str(), bytes.data()) == 1)
    return IpAddress::v4({bytes[0], bytes[1], bytes[2], bytes[3]});
  if (inet_pton(AF_INET6, terminated.c_str(), bytes.data()) == 1) return IpAddress::v6(bytes);
  return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text = fuzz::as_text(data, size);
  auto address = command_line::parse_ip_address(text);
  auto expected = reference(text);
  CHECK(address.has_value() == expected.has_value(), text);
  if (!address) {
    CHECK(address.error() == "Invalid IP address format: " + std::string(text), address.error());
    return 0;
  }
  CHECK(*address == *expected, text);
  std::string canonical = to_text(*address);
  auto again = command_line::parse_ip_address(canonical);
  CHECK(again && *again == *address, canonical);
  return 0;
}
