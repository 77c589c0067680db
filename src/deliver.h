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

// "ADDRESS:PORT", the address in its canonical text form, without brackets.
std::string address_text(const IpAddress& ip, std::uint16_t port);

std::expected<std::vector<SocketAddress>, IoError> resolve_address_text(std::string_view text);
std::expected<Socket, IoError> connect_any(std::span<const SocketAddress> addresses);
std::expected<void, IoError> send_all(const Socket& socket, std::span<const std::uint8_t> bytes);

// One connection, every byte of the frame, closed.
std::expected<void, IoError> deliver_frame(const IpAddress& ip, std::uint16_t port,
                                           std::span<const std::uint8_t> frame);

}  // namespace tavrin
