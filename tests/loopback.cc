// SPDX-License-Identifier: MIT
#include "loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace {

// Gives tests a small TCP server on the loopback address, at a port the kernel picks. One thread
// accepts connections one at a time, reads each until it ends or is to be reset, and then stores
// its bytes. Callers first use wait_for to learn that enough connections have finished, then read
// them with received; mutex_ guards the count and the stored bytes between the two sides.
int bound_socket(bool ipv6, int receive_buffer, std::uint16_t& port) {
  int fd = socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket");
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  // Set before listen, because accepted sockets inherit the size and the window is negotiated
  // during the handshake.
  if (receive_buffer > 0)
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
  sockaddr_storage storage{};
  socklen_t length;
  if (ipv6) {
    auto* a = reinterpret_cast<sockaddr_in6*>(&storage);
    a->sin6_family = AF_INET6;
    a->sin6_addr = in6addr_loopback;
    length = sizeof *a;
  } else {
    auto* a = reinterpret_cast<sockaddr_in*>(&storage);
    a->sin_family = AF_INET;
    a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    length = sizeof *a;
  }
  if (bind(fd, reinterpret_cast<sockaddr*>(&storage), length) != 0) {
    close(fd);
    throw std::runtime_error("bind");
  }
  // The port was left at 0 for bind, so the number chosen has to be read back.
  getsockname(fd, reinterpret_cast<sockaddr*>(&storage), &length);
  port = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port
                    : reinterpret_cast<sockaddr_in*>(&storage)->sin_port);
  return fd;
}

}  // namespace

LoopbackListener::LoopbackListener(ListenerOptions options) : options_(options) {
  listen_fd_ = bound_socket(options.ipv6, options.receive_buffer, port_);
  if (listen(listen_fd_, 16) != 0) throw std::runtime_error("listen");
  // Started last, when the socket already listens: a client can connect as soon as the constructor
  // returns, even before the thread accepts.
  thread_ = std::thread([this] { serve(); });
}

// The join waits for a connection being served to end, so a client socket still open in the same
// thread would block it.
LoopbackListener::~LoopbackListener() {
  stopping_ = true;
  thread_.join();
  close(listen_fd_);
}

void LoopbackListener::serve() {
  while (!stopping_) {
    pollfd ready{listen_fd_, POLLIN, 0};
    // The timeout of 20 ms lets the loop notice stopping_ when no client comes.
    if (poll(&ready, 1, 20) <= 0) continue;
    int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    {
      std::lock_guard lock(mutex_);
      ++accepted_;
    }
    std::string bytes;
    std::vector<char> chunk(static_cast<std::size_t>(options_.read_chunk));
    for (;;) {
      // Checked before each recv, so a limit of 0 resets without reading, while a limit of 1 first
      // reads a chunk of up to read_chunk bytes. A negative limit turns this off.
      if (options_.reset_after_bytes >= 0 &&
          bytes.size() >= static_cast<std::size_t>(options_.reset_after_bytes)) {
        linger abort{1, 0};  // close with RST
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        break;
      }
      ssize_t n = recv(fd, chunk.data(), chunk.size(), 0);
      if (n <= 0) break;
      bytes.append(chunk.data(), static_cast<std::size_t>(n));
      if (options_.pause_microseconds > 0) usleep(static_cast<useconds_t>(options_.pause_microseconds));
    }
    close(fd);
    std::lock_guard lock(mutex_);
    // Connections are served in turn, so index n is the n-th one accepted, counted from 0.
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

// An index not yet finished gives an empty string, just as a connection without bytes does;
// wait_for tells them apart.
std::string LoopbackListener::received(std::size_t n) const {
  std::lock_guard lock(mutex_);
  return n < finished_.size() ? finished_[n] : std::string();
}

// The port is free only at the moment of closing, so use it at once.
std::uint16_t unused_port(bool ipv6) {
  std::uint16_t port;
  close(bound_socket(ipv6, 0, port));
  return port;
}
