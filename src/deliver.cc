// SPDX-License-Identifier: MIT
#include "deliver.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace tavrin {

namespace {

// Turns a host text or an IP address into socket addresses, connects to the first that accepts,
// and writes a whole frame there. deliver_frame runs open_connection, which is resolve followed by
// connect_any, and then send_all; a failure at one step ends the chain and is returned to the
// caller. Connecting and sending block, with no time limit set here. The descriptor is owned by a
// Socket, so leaving the scope that holds it closes the connection.
SocketAddress make_v4(const in_addr& address, std::uint16_t port) {
  SocketAddress result;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&result.storage);
  v4->sin_family = AF_INET;
  v4->sin_port = htons(port);
  v4->sin_addr = address;
  return result;
}

// Only the port is converted to network order; flowinfo and scope_id go in as given. Connecting to
// a link-local address depends on the scope id, which names the interface.
SocketAddress make_v6(const in6_addr& address, std::uint16_t port, std::uint32_t flowinfo,
                      std::uint32_t scope_id) {
  SocketAddress result;
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&result.storage);
  v6->sin6_family = AF_INET6;
  v6->sin6_port = htons(port);
  v6->sin6_flowinfo = flowinfo;
  v6->sin6_addr = address;
  v6->sin6_scope_id = scope_id;
  return result;
}

// inet_pton wants a NUL-terminated string.
template <class Address>
bool parse_numeric(int family, std::string_view text, Address& out) {
  char buffer[INET6_ADDRSTRLEN + 1];
  // A text too long for the buffer cannot be a numeric address, so it counts as not parsed rather
  // than being cut.
  if (text.size() >= sizeof buffer) return false;
  std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = '\0';
  return inet_pton(family, buffer, &out) == 1;
}

}  // namespace

std::uint16_t SocketAddress::port() const {
  return ntohs(family() == AF_INET ? reinterpret_cast<const sockaddr_in*>(&storage)->sin_port
                                   : reinterpret_cast<const sockaddr_in6*>(&storage)->sin6_port);
}

Socket::~Socket() {
  if (fd_ >= 0) close(fd_);
}

std::expected<AddressList, IoError> resolve(std::string_view host, std::uint16_t port) {
  in_addr v4;
  // A dotted IPv4 text gives exactly one address, without asking getaddrinfo.
  if (parse_numeric(AF_INET, host, v4)) return AddressList{make_v4(v4, port)};

  // getaddrinfo wants a NUL-terminated string.
  const std::string node(host);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // Without a socket type, getaddrinfo may list the same address once per type, and connect_any
  // would try each copy.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  if (int code = getaddrinfo(node.c_str(), nullptr, &hints, &list); code != 0) {
    // EAI_SYSTEM means the cause is in errno, so it is read before another call can change it.
    if (code == EAI_SYSTEM) return std::unexpected(OsError{errno});
    return std::unexpected(
        CustomError{IoErrorKind::Uncategorized,
                    TextError{"failed to lookup address information: ", gai_strerror(code)}});
  }
  AddressList addresses;
  for (const addrinfo* entry = list; entry != nullptr; entry = entry->ai_next) {
    if (entry->ai_family == AF_INET) {
      addresses.push_back(make_v4(reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr, port));
    } else if (entry->ai_family == AF_INET6) {
      const auto* found = reinterpret_cast<const sockaddr_in6*>(entry->ai_addr);
      addresses.push_back(make_v6(found->sin6_addr, port, found->sin6_flowinfo, found->sin6_scope_id));
    }
  }
  freeaddrinfo(list);
  return addresses;
}

std::expected<Socket, IoError> connect_any(std::span<const SocketAddress> addresses) {
  // Returned only for an empty list; otherwise the last failed attempt's error replaces it.
  IoError last = FixedError{IoErrorKind::InvalidInput, "could not resolve to any addresses"};
  for (const SocketAddress& address : addresses) {
    int fd = socket(address.family(), SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      last = OsError{errno};
      continue;
    }
    // Owns the descriptor from here: a failed attempt is closed before the next address is tried,
    // after errno has been saved.
    Socket socket(fd);
    int result;
    do {
      result = connect(fd, address.get(), address.length());
    } while (result < 0 && errno == EINTR);
    // An interrupted connect goes on in the kernel, and calling it again
    // waits for that same attempt; when the attempt completed in between,
    // the call fails with EISCONN, which therefore means connected.
    if (result == 0 || errno == EISCONN) return socket;
    last = OsError{errno};
  }
  return std::unexpected(last);
}

std::expected<void, IoError> send_all(const Socket& socket, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL makes a closed peer an EPIPE error instead of a SIGPIPE. One call may take only
    // part: if 60 of 100 bytes go, the next pass offers the remaining 40.
    ssize_t sent = send(socket.fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent > 0) {
      bytes = bytes.subspan(static_cast<std::size_t>(sent));
    } else if (sent == 0) {
      return std::unexpected(FixedError{IoErrorKind::WriteZero, "failed to write whole buffer"});
    } else if (errno != EINTR) {
      return std::unexpected(OsError{errno});
    }
  }
  return {};
}

std::expected<Socket, IoError> open_connection(const IpAddress& ip, std::uint16_t port) {
  // The address goes to text and back rather than straight into a socket
  // address: resolving the text, with its error forms, is the step a run is
  // defined to take (an IPv6 address reaches getaddrinfo, whose list gives
  // the attempts).
  auto addresses = resolve(to_fixed_text(ip).view(), port);
  if (!addresses) return std::unexpected(addresses.error());
  return connect_any(*addresses);
}

std::expected<void, IoError> deliver_frame(const IpAddress& ip, std::uint16_t port,
                                           std::span<const std::uint8_t> frame) {
  auto socket = open_connection(ip, port);
  if (!socket) return std::unexpected(socket.error());
  // Success means the kernel accepted every byte, not that the peer has read them.
  return send_all(*socket, frame);
}

}  // namespace tavrin
