// SPDX-License-Identifier: MIT
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/fixed_text.h"
#include "util/ip_address.h"
#include "util/run_error.h"

namespace tavrin {

// An IPv4 or IPv6 socket address, as connect takes it.
struct SocketAddress {
  sockaddr_storage storage{};

  int family() const { return storage.ss_family; }
  socklen_t length() const {
    return family() == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
  }
  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&storage); }
  std::uint16_t port() const;
};

// A connected stream socket, closed exactly once.
class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  Socket(Socket&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Socket& operator=(Socket&&) = delete;
  ~Socket();
  int fd() const { return fd_; }

 private:
  int fd_;
};

// The addresses a text resolves to, in order.
using AddressList = std::vector<SocketAddress>;

// The addresses of `host` with `port`: an IPv4 address's text as it is, any
// other text (an IPv6 address's among them) through getaddrinfo.
std::expected<AddressList, IoError> resolve(std::string_view host, std::uint16_t port);
std::expected<Socket, IoError> connect_any(std::span<const SocketAddress> addresses);
std::expected<void, IoError> send_all(const Socket& socket, std::span<const std::uint8_t> bytes);

// The connection to `ip` and `port`, its address resolved from its text.
std::expected<Socket, IoError> open_connection(const IpAddress& ip, std::uint16_t port);

// One connection, every byte of the frame, closed.
std::expected<void, IoError> deliver_frame(const IpAddress& ip, std::uint16_t port,
                                           std::span<const std::uint8_t> frame);

}  // namespace tavrin
