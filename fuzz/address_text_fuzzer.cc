// SPDX-License-Identifier: MIT
// The text form of an address: it must read back, through inet_pton and
// through the --ip check, as the same address; it must be the C library's
// inet_ntop form (RFC 5952), except that only an IPv4-mapped address gets a
// dotted tail; and the text of an IPv4 address must resolve, with no
// resolver, to that address with the port.

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

#include "cli/validators.h"
#include "deliver.h"
#include "fuzz_check.h"
#include "support/ip_text.h"
#include "util/ip_address.h"

using namespace tavrin;

namespace {

std::string hex_group(unsigned value) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%x", value);
  return buffer;
}

// RFC 5952 as inet_ntop writes it, but with the dotted tail kept for
// IPv4-mapped addresses only.
std::string expected_text(const IpAddress& address) {
  char buffer[INET6_ADDRSTRLEN];
  const auto& b = address.bytes;
  if (address.family == IpAddress::Family::V4) {
    inet_ntop(AF_INET, b.data(), buffer, sizeof buffer);
    return buffer;
  }
  inet_ntop(AF_INET6, b.data(), buffer, sizeof buffer);
  bool first_six_zero = std::all_of(b.begin(), b.begin() + 12, [](auto x) { return x == 0; });
  bool seventh_nonzero = b[12] != 0 || b[13] != 0;
  if (first_six_zero && seventh_nonzero)  // inet_ntop writes ::a.b.c.d here
    return "::" + hex_group(b[12] << 8 | b[13]) + ":" + hex_group(b[14] << 8 | b[15]);
  return buffer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  bool v6 = data[0] & 1;
  std::uint16_t port = static_cast<std::uint16_t>(data[0] >> 1 | 1);
  std::array<std::uint8_t, 16> bytes{};
  std::memcpy(bytes.data(), data + 1, std::min<std::size_t>(size - 1, v6 ? 16 : 4));
  IpAddress address = v6 ? IpAddress::v6(bytes) : IpAddress::v4({bytes[0], bytes[1], bytes[2], bytes[3]});

  std::string text = to_text(address);
  CHECK(text == expected_text(address), text);

  std::array<std::uint8_t, 16> back{};
  CHECK(inet_pton(v6 ? AF_INET6 : AF_INET, text.c_str(), back.data()) == 1, text);
  CHECK(std::equal(back.begin(), back.begin() + (v6 ? 16 : 4), address.bytes.begin()), text);
  auto checked = command_line::parse_ip_address(text);
  CHECK(checked && *checked == address, text);

  if (!v6) {
    auto resolved = resolve(text, port);
    CHECK(resolved && resolved->size() == 1, text);
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(&(*resolved)[0].storage);
    CHECK((*resolved)[0].family() == AF_INET && (*resolved)[0].port() == port, text);
    CHECK(std::memcmp(&v4->sin_addr, address.bytes.data(), 4) == 0, text);
  }
  return 0;
}
