// SPDX-License-Identifier: MIT
#include "support/loopback.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace {

// Provides a TCP listener on the loopback address, served by one background thread, with helpers
// for addresses and ports. bound_socket binds to port 0, lets the system choose a port and hands
// it back through its reference. The constructor listens before it starts the thread, so a test
// can connect as soon as the object exists. The thread serves one connection at a time and records
// the bytes of each when it ends. mutex_ guards those records and the count of accepted
// connections, which the test's thread reads.
int bound_socket(bool ipv6, int receive_buffer, std::uint16_t& port) {
  int fd = socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket");
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (receive_buffer > 0)
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
  tavrin::SocketAddress address = loopback_address(0, ipv6);
  if (bind(fd, address.get(), address.length()) != 0) {
    close(fd);
    throw std::runtime_error("bind");
  }
  socklen_t length = address.length();
  getsockname(fd, reinterpret_cast<sockaddr*>(&address.storage), &length);
  port = address.port();
  return fd;
}

}  // namespace

tavrin::SocketAddress loopback_address(std::uint16_t port, bool ipv6) {
  tavrin::SocketAddress address;
  if (ipv6) {
    auto* a = reinterpret_cast<sockaddr_in6*>(&address.storage);
    a->sin6_family = AF_INET6;
    a->sin6_port = htons(port);
    a->sin6_addr = in6addr_loopback;
  } else {
    auto* a = reinterpret_cast<sockaddr_in*>(&address.storage);
    a->sin_family = AF_INET;
    a->sin_port = htons(port);
    a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  }
  return address;
}

tavrin::IpAddress loopback_ip(bool ipv6) {
  const tavrin::SocketAddress address = loopback_address(0, ipv6);
  if (ipv6) {
    std::array<std::uint8_t, 16> bytes;
    std::memcpy(bytes.data(), &reinterpret_cast<const sockaddr_in6*>(&address.storage)->sin6_addr, 16);
    return tavrin::IpAddress::v6(bytes);
  }
  std::array<std::uint8_t, 4> octets;
  std::memcpy(octets.data(), &reinterpret_cast<const sockaddr_in*>(&address.storage)->sin_addr, 4);
  return tavrin::IpAddress::v4(octets);
}

LoopbackListener::LoopbackListener(ListenerOptions options) : options_(options) {
  listen_fd_ = bound_socket(options.ipv6, options.receive_buffer, port_);
  // The backlog lets further clients connect while serve is still reading an earlier connection.
  if (listen(listen_fd_, 16) != 0) throw std::runtime_error("listen");
  // Started last, since serve uses the descriptor and the options from its first step.
  thread_ = std::thread([this] { serve(); });
}

// An idle thread notices stopping_ within about 20 ms, but an open connection is first read to its
// end. Clients must therefore have closed theirs, or the join keeps waiting. The listening socket
// is closed only when the thread no longer polls it.
LoopbackListener::~LoopbackListener() {
  stopping_ = true;
  thread_.join();
  close(listen_fd_);
}

void LoopbackListener::serve() {
  while (!stopping_) {
    pollfd ready{listen_fd_, POLLIN, 0};
    if (poll(&ready, 1, 20) <= 0) continue;
    int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    {
      std::lock_guard lock(mutex_);
      // Counted on accept, before any byte is read, so connections() can be ahead of the number of
      // finished ones.
      ++accepted_;
    }
    std::string bytes;
    std::vector<char> chunk(static_cast<std::size_t>(options_.read_chunk));
    for (;;) {
      // Checked between reads, so the limit can be overshot: with a limit of 100 and a first read
      // of 150 bytes, all 150 are kept. A limit of 0 resets before anything is read.
      if (options_.reset_after_bytes >= 0 &&
          bytes.size() >= static_cast<std::size_t>(options_.reset_after_bytes)) {
        linger abort{1, 0};  // close with RST
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        break;
      }
      ssize_t n = recv(fd, chunk.data(), chunk.size(), 0);
      // An orderly end and an error both stop the reading, and what came before is still recorded.
      if (n <= 0) break;
      bytes.append(chunk.data(), static_cast<std::size_t>(n));
      if (options_.pause_microseconds > 0) usleep(static_cast<useconds_t>(options_.pause_microseconds));
    }
    close(fd);
    std::lock_guard lock(mutex_);
    finished_.push_back(std::move(bytes));
  }
}

bool LoopbackListener::wait_for(std::size_t count, int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    {
      std::lock_guard lock(mutex_);
      if (finished_.size() >= count) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

std::size_t LoopbackListener::connections() const {
  std::lock_guard lock(mutex_);
  return accepted_;
}

std::string LoopbackListener::received(std::size_t n) const {
  std::lock_guard lock(mutex_);
  // An empty string means either that the connection brought nothing or that it has not finished;
  // wait_for tells the two apart.
  return n < finished_.size() ? finished_[n] : std::string();
}

std::uint16_t unused_port(bool ipv6) {
  std::uint16_t port;
  close(bound_socket(ipv6, 0, port));
  return port;
}

std::size_t connections_before_now(LoopbackListener& listener) {
  static constexpr std::string_view kMarker = "\x7Fmarker";
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // This is the IPv4 address, so the listener must be an IPv4 one.
  tavrin::SocketAddress address = loopback_address(listener.port());
  EXPECT_EQ(connect(fd, address.get(), address.length()), 0);
  EXPECT_EQ(send(fd, kMarker.data(), kMarker.size(), MSG_NOSIGNAL), static_cast<ssize_t>(kMarker.size()));
  close(fd);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    std::size_t total = listener.connections();
    // Connections finish in the order they were accepted, so the marker's index is the number
    // before it: after three others it is found at 3. One still being read gives an empty string
    // and does not match.
    for (std::size_t n = 0; n < total; ++n)
      if (listener.received(n) == kMarker) return n;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ADD_FAILURE() << "the marker connection never arrived";
  return listener.connections();
}
