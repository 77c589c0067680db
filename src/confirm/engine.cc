// SPDX-License-Identifier: MIT
#include "confirm/engine.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tavrin::confirm {

namespace {

// Connects to the engine, sends bytes to it and cuts its byte stream into frames, with each wait
// bounded by the caller's deadline. EngineReader::next copies bytes from a buffer that fill
// renews, first into the header and then into the frame's data. The partly read header and frame
// stay in the reader between calls, so after a timeout a later next goes on where the last one
// stopped.
std::string field_text(const std::uint8_t* field) {
  const auto* text = reinterpret_cast<const char*>(field);
  return std::string(text, strnlen(text, agw::kCallsignFieldSize));
}

}  // namespace

std::expected<void, ReadFailure> EngineReader::fill(Clock::time_point deadline) {
  // This discards the buffer's content, so fill may be called only once all of it is consumed, as
  // next does.
  begin_ = end_ = 0;
  for (;;) {
    // Rounding up turns a remainder of 0.4 ms into a wait of 1 ms; rounding down would report a
    // timeout too early.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return std::unexpected(ReadFailure{NoFrame::timed_out});
    pollfd ready{fd_, POLLIN, 0};
    // The cap keeps the count within poll's int. With 150 seconds left, the loop waits 60, 60 and
    // then 30.
    const int polled = poll(&ready, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 60'000)));
    if (polled < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(ReadFailure{NoFrame::closed, true, OsError{errno}});
    }
    if (polled == 0) continue;  // the loop's head decides whether time is up
    const ssize_t got = recv(fd_, buffer_.data(), buffer_.size(), 0);
    if (got > 0) {
      end_ = static_cast<std::size_t>(got);
      return {};
    }
    // Zero bytes mean the peer ended the stream, which is reported as closed without a system
    // error.
    if (got == 0) return std::unexpected(ReadFailure{NoFrame::closed});
    if (errno == EINTR || errno == EAGAIN) continue;
    return std::unexpected(ReadFailure{NoFrame::closed, true, OsError{errno}});
  }
}

void EngineReader::take_header() {
  const std::uint8_t* h = header_.data();
  // The last frame was moved out, and data_length is built with |= below, so it has to start from
  // zero.
  frame_ = EngineFrame{};
  frame_.port = h[agw::kRadioPortOffset];
  frame_.kind = static_cast<char>(h[agw::kDataKindOffset]);
  frame_.source = field_text(h + agw::kSourceOffset);
  frame_.destination = field_text(h + agw::kDestinationOffset);
  // The lowest byte comes first: 0x2C, 0x01 and then zeros give 300.
  for (std::size_t i = 0; i < agw::kDataLengthSize; ++i)
    frame_.data_length |= std::uint32_t{h[agw::kDataLengthOffset + i]} << (8 * i);
  data_left_ = frame_.data_length;
  // The length is the sender's claim, so no more than keep_ bytes are reserved for it.
  frame_.data.reserve(std::min<std::size_t>(frame_.data_length, keep_));
}

std::expected<EngineFrame, ReadFailure> EngineReader::next(Clock::time_point deadline) {
  for (;;) {
    // A header may arrive in several pieces; each pass copies only what is still lacking.
    if (header_size_ < agw::kHeaderSize) {
      const std::size_t count = std::min(agw::kHeaderSize - header_size_, end_ - begin_);
      std::memcpy(header_.data() + header_size_, buffer_.data() + begin_, count);
      header_size_ += count;
      begin_ += count;
      if (header_size_ == agw::kHeaderSize) take_header();
    }
    // This also runs right after the header is completed, so a frame without data is returned
    // without another read.
    if (header_size_ == agw::kHeaderSize) {
      const std::size_t count =
          static_cast<std::size_t>(std::min<std::uint64_t>(data_left_, end_ - begin_));
      // Data beyond keep_ is consumed but dropped, so the next header is still found in its place.
      // With keep_ 100, 80 bytes held and 50 arriving, 20 are kept and begin_ moves by 50.
      const std::size_t kept = std::min(count, keep_ - std::min(keep_, frame_.data.size()));
      frame_.data.append(reinterpret_cast<const char*>(buffer_.data() + begin_), kept);
      begin_ += count;
      data_left_ -= count;
      if (data_left_ == 0) {
        // The next call then starts on a new header, with any bytes left in the buffer.
        header_size_ = 0;
        frame_.cut = frame_.data.size() < frame_.data_length;
        return std::move(frame_);
      }
    }
    // Time is checked only in fill, so a frame already buffered is returned even after the
    // deadline.
    if (begin_ == end_)
      if (auto filled = fill(deadline); !filled) return std::unexpected(filled.error());
  }
}

namespace {

// Waits for `events` on the socket until the deadline; false when it passed.
std::expected<bool, IoError> ready_before(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd ready{fd, events, 0};
    const int polled = poll(&ready, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 60'000)));
    // poll also returns above zero for an error or hang-up, so true means only that the caller
    // should look at the socket again.
    if (polled > 0) return true;
    if (polled < 0 && errno != EINTR) return std::unexpected(OsError{errno});
  }
}

}  // namespace

std::expected<Socket, IoError> connect_before(const IpAddress& ip, std::uint16_t port,
                                              Clock::time_point deadline) {
  auto addresses = resolve(to_fixed_text(ip).view(), port);
  if (!addresses) return std::unexpected(addresses.error());
  // This is the error returned when the address list is empty.
  IoError last = FixedError{IoErrorKind::InvalidInput, "could not resolve to any addresses"};
  for (const SocketAddress& address : *addresses) {
    const int fd = socket(address.family(), SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
      last = OsError{errno};
      continue;
    }
    Socket connection(fd);
    if (connect(fd, address.get(), address.length()) == 0) return connection;
    // An interrupted connect goes on in the background, so EINTR is waited out like EINPROGRESS.
    if (errno != EINPROGRESS && errno != EINTR) {
      last = OsError{errno};
      continue;
    }
    auto ready = ready_before(fd, POLLOUT, deadline);
    if (!ready) return std::unexpected(ready.error());
    // All addresses share one deadline, so running out of time ends the whole attempt and not just
    // this address.
    if (!*ready) return std::unexpected(OsError{ETIMEDOUT});
    int error = 0;
    socklen_t size = sizeof error;
    // A socket becomes writable on failure too; SO_ERROR tells the two apart, and a failure moves
    // on to the next address.
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
    if (error == 0) return connection;
    last = OsError{error};
  }
  return std::unexpected(last);
}

std::expected<void, IoError> send_before(const Socket& socket, std::span<const std::uint8_t> bytes,
                                         Clock::time_point deadline) {
  while (!bytes.empty()) {
    // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE, which
    // by default ends the process.
    const ssize_t sent = send(socket.fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent > 0) {
      // send may take only part of the bytes; the loop goes on with the rest.
      bytes = bytes.subspan(static_cast<std::size_t>(sent));
      continue;
    }
    if (sent == 0) return std::unexpected(FixedError{IoErrorKind::WriteZero, "failed to write whole buffer"});
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return std::unexpected(OsError{errno});
    // The deadline counts only once the socket can take no more for now.
    auto ready = ready_before(socket.fd(), POLLOUT, deadline);
    if (!ready) return std::unexpected(ready.error());
    if (!*ready) return std::unexpected(OsError{ETIMEDOUT});
  }
  return {};
}

std::array<std::uint8_t, agw::kHeaderSize> query(char kind, std::uint8_t port) {
  std::array<std::uint8_t, agw::kHeaderSize> bytes;
  // The data length is 0, so the header is the whole frame.
  agw::AgwHeader{port, kind, agw::CallsignField(""), agw::CallsignField(""), 0}.encode(bytes);
  return bytes;
}

}  // namespace tavrin::confirm
