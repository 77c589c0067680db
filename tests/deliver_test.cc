// SPDX-License-Identifier: MIT
#include "deliver.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "support/error_text.h"
#include "support/ip_text.h"
#include "support/loopback.h"

using namespace tavrin;

namespace {

// Exercises address resolution, the address list, connecting and frame delivery, the last two by
// way of real sockets on the loopback address. Delivery tests start a LoopbackListener, send
// through deliver_frame, wait until the listener has stored a finished connection and only then
// compare its bytes. Failures are compared as the text that error_text makes of them, so a change
// of kind, code or wording shows up here.
TEST(Resolve, Ipv4NeedsNoResolver) {
  auto v4 = resolve("127.0.0.1", 8000);
  ASSERT_TRUE(v4);
  ASSERT_EQ(v4->size(), 1u);
  EXPECT_EQ((*v4)[0].family(), AF_INET);
  // 16 is the size of sockaddr_in, the length that connect has to be given; the IPv6 structure
  // takes 28.
  EXPECT_EQ((*v4)[0].length(), 16u);
  EXPECT_EQ((*v4)[0].port(), 8000);
}

// In the canonical text (tests/util/ip_address_test.cc), through getaddrinfo.
TEST(Resolve, Ipv6ThroughTheResolver) {
  for (const char* text : {"::1", "::ffff:192.0.2.1", "2001:db8::1"}) {
    auto addresses = resolve(text, 8000);
    ASSERT_TRUE(addresses) << text;
    // Asserted, not expected, because front() on an empty list is undefined.
    ASSERT_FALSE(addresses->empty()) << text;
    EXPECT_EQ(addresses->front().family(), AF_INET6) << text;
    EXPECT_EQ(addresses->front().length(), 28u) << text;
    EXPECT_EQ(addresses->front().port(), 8000) << text;
  }
}

// A zone on an address that takes none, and names no interface: getaddrinfo
// refuses it by itself, before it would ask any name service (a host name
// would make the result depend on the machine's hosts file and resolver).
TEST(Resolve, ResolverFailureIsACustomError) {
  auto failed = resolve("::1%nowhere", 8000);
  ASSERT_FALSE(failed);
  EXPECT_EQ(error_text(failed.error()),
            "Custom { kind: Uncategorized, error: \"failed to lookup address information: Name or "
            "service not known\" }");
}

TEST(Connect, NoAddressesIsInvalidInput) {
  auto failed = connect_any({});
  ASSERT_FALSE(failed);
  EXPECT_EQ(error_text(failed.error()),
            R"(Error { kind: InvalidInput, message: "could not resolve to any addresses" })");
}

std::vector<std::uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

// Why nothing can listen on ::1 here; nullptr where something can. Some build
// chroots and containers bring loopback up with IPv4 alone.
const char* no_ipv6_loopback() {
  int fd = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return "this system has no IPv6 sockets";
  const SocketAddress address = loopback_address(0, true);
  const bool bound = bind(fd, address.get(), address.length()) == 0;
  close(fd);
  return bound ? nullptr : "loopback has no IPv6 address (::1 cannot be bound)";
}

TEST(Deliver, FrameArrivesWholeOverIpv4AndIpv6) {
  for (bool ipv6 : {false, true}) {
    // The IPv4 half has run by then: its failures still fail the test.
    if (ipv6 && no_ipv6_loopback()) GTEST_SKIP() << "the IPv6 half: " << no_ipv6_loopback();
    SCOPED_TRACE(to_text(loopback_ip(ipv6)));
    LoopbackListener listener({.ipv6 = ipv6});
    std::string frame = "frame bytes over " + to_text(loopback_ip(ipv6));
    ASSERT_TRUE(deliver_frame(loopback_ip(ipv6), listener.port(), bytes_of(frame)));
    ASSERT_TRUE(listener.wait_for(1));
    EXPECT_EQ(listener.received(), frame);
    EXPECT_EQ(listener.connections(), 1u);
  }
}

TEST(Deliver, NothingListeningIsConnectionRefused) {
  auto failed = deliver_frame(loopback_ip(), unused_port(), bytes_of("x"));
  ASSERT_FALSE(failed);
  EXPECT_EQ(error_text(failed.error()),
            R"(Os { code: 111, kind: ConnectionRefused, message: "Connection refused" })");
}

TEST(Deliver, SlowReaderTakesTheFrameInPieces) {
  LoopbackListener listener(
      {.receive_buffer = 4096, .read_chunk = 1024, .pause_microseconds = 50});
  std::string frame(2 * 1024 * 1024, '\0');
  // The pattern repeats only every 256 bytes (i = 37 gives 259, stored as 3), so a lost or
  // repeated piece shifts the rest unless its length is a multiple of 256.
  for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<char>(i * 7);
  ASSERT_TRUE(deliver_frame(loopback_ip(), listener.port(), bytes_of(frame)));
  ASSERT_TRUE(listener.wait_for(1, 60000));
  // A plain comparison, since EXPECT_EQ would print both 2 MiB strings on failure.
  EXPECT_TRUE(listener.received() == frame);
}

TEST(Deliver, PeerResetIsAnOsError) {
  LoopbackListener listener({.receive_buffer = 4096, .read_chunk = 1024, .reset_after_bytes = 1});
  // Far more than the small receive buffer takes in, so sending is still under way when the reset
  // comes.
  std::string frame(16 * 1024 * 1024, 'r');
  auto failed = deliver_frame(loopback_ip(), listener.port(), bytes_of(frame));
  ASSERT_FALSE(failed);
  std::string line = error_text(failed.error());
  // Which of the two errors send reports depends on when the reset arrives.
  EXPECT_TRUE(line.starts_with("Os { code: 104, kind: ConnectionReset") ||
              line.starts_with("Os { code: 32, kind: BrokenPipe"))
      << line;
}

}  // namespace
