// SPDX-License-Identifier: MIT
#pragma once

// The loopback address, and a TCP listener on it that records what each
// connection brings, for tests that check the bytes a run delivered.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "deliver.h"
#include "util/ip_address.h"

// The loopback address of IPv4 (127.0.0.1) or IPv6 (::1), as the tool takes
// it and as a socket address with `port`.
tavrin::IpAddress loopback_ip(bool ipv6 = false);
tavrin::SocketAddress loopback_address(std::uint16_t port, bool ipv6 = false);

struct ListenerOptions {
  bool ipv6 = false;
  int receive_buffer = 0;         // SO_RCVBUF before listening; 0 keeps the default
  int read_chunk = 64 * 1024;     // bytes per recv
  int pause_microseconds = 0;     // between reads, to make a slow reader
  int reset_after_bytes = -1;     // abort the connection with RST after this many
};

class LoopbackListener {
 public:
  explicit LoopbackListener(ListenerOptions options = {});
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  std::uint16_t port() const { return port_; }
  // Waits until `count` connections have been accepted and have ended.
  // False when that did not happen within the time given.
  bool wait_for(std::size_t count, int timeout_ms = 10000);
  std::size_t connections() const;
  // The bytes of the n-th finished connection.
  std::string received(std::size_t n = 0) const;

 private:
  void serve();

  ListenerOptions options_;
  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::vector<std::string> finished_;
  std::size_t accepted_ = 0;
  std::thread thread_;
};

// How many connections the listener had before now. A marker connection of
// our own goes in last; the backlog is accepted in order and served one at a
// time, so once the marker has been read every earlier connection is counted.
std::size_t connections_before_now(LoopbackListener& listener);

// A loopback port on which nothing listens (bound, then released).
std::uint16_t unused_port(bool ipv6 = false);
