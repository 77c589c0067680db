// SPDX-License-Identifier: MIT
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <cstdlib>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>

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

// The addresses a text resolves to, in order. Its memory is had from malloc,
// which fails without throwing; move-only.
class AddressList {
 public:
  AddressList() = default;
  // A moved-from list is empty: it gives up its block and its size together.
  AddressList(AddressList&& other) noexcept
      : items_(std::move(other.items_)), size_(std::exchange(other.size_, 0)) {}
  AddressList& operator=(AddressList&& other) noexcept {
    items_ = std::move(other.items_);
    size_ = std::exchange(other.size_, 0);
    return *this;
  }

  // Room for `count` addresses in all, in an empty list; false when the
  // memory cannot be had.
  [[nodiscard]] bool reserve(std::size_t count) noexcept;
  // Requires room for one more.
  void push_back(const SocketAddress& address) noexcept { items_[size_++] = address; }

  const SocketAddress* begin() const noexcept { return items_.get(); }
  const SocketAddress* end() const noexcept { return items_.get() + size_; }
  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  const SocketAddress& operator[](std::size_t i) const noexcept { return items_[i]; }
  const SocketAddress& front() const noexcept { return *begin(); }

 private:
  struct Free {
    void operator()(SocketAddress* items) const noexcept { std::free(items); }
  };
  std::unique_ptr<SocketAddress[], Free> items_;
  std::size_t size_ = 0;
};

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
