// SPDX-License-Identifier: MIT
#pragma once

// The frames an engine sends a client: a 36-byte header and its data, read
// from the connection within a deadline. Whatever the engine sends, the
// reader holds at most `keep` bytes of a frame's data: the rest is read and
// dropped, so a data length of 4 GiB costs time, never memory.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "agw/frame.h"
#include "deliver.h"
#include "util/ip_address.h"
#include "util/run_error.h"

namespace tavrin::confirm {

using Clock = std::chrono::steady_clock;

struct EngineFrame {
  std::uint8_t port = 0;
  char kind = 0;
  std::string source;       // the callsign field's text, up to its first NUL
  std::string destination;  // likewise
  std::uint32_t data_length = 0;
  std::string data;         // the first `keep` bytes of the data
  bool cut = false;         // data holds less than data_length bytes
};

// Why no frame came.
enum class NoFrame { timed_out, closed };
struct ReadFailure {
  NoFrame why;  // when error is not set
  bool failed = false;
  IoError error = OsError{0};
};

class EngineReader {
 public:
  EngineReader(int fd, std::size_t keep) : fd_(fd), keep_(keep) {}

  // The next whole frame; a frame begun before one deadline is finished in
  // the next call. A connection that ends inside a frame counts as closed.
  std::expected<EngineFrame, ReadFailure> next(Clock::time_point deadline);

 private:
  // Bytes into buffer_, once poll says there are some before the deadline.
  std::expected<void, ReadFailure> fill(Clock::time_point deadline);
  void take_header();

  int fd_;
  std::size_t keep_;
  std::array<std::uint8_t, 16 * 1024> buffer_;
  std::size_t begin_ = 0, end_ = 0;  // unread bytes of buffer_
  std::array<std::uint8_t, agw::kHeaderSize> header_{};
  std::size_t header_size_ = 0;  // header bytes had of the frame being read
  EngineFrame frame_;
  std::uint64_t data_left_ = 0;  // data bytes of frame_ still to read
};

// The connection to the engine, made before the deadline (else ETIMEDOUT),
// its socket non-blocking.
std::expected<Socket, IoError> connect_before(const IpAddress& ip, std::uint16_t port,
                                              Clock::time_point deadline);
// Every byte written before the deadline (else ETIMEDOUT), however slowly
// the engine reads.
std::expected<void, IoError> send_before(const Socket& socket, std::span<const std::uint8_t> bytes,
                                         Clock::time_point deadline);

// A frame of the header alone, as the engine's queries are asked.
std::array<std::uint8_t, agw::kHeaderSize> query(char kind, std::uint8_t port = 0);

}  // namespace tavrin::confirm
