// SPDX-License-Identifier: MIT
#include "message.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "util/utf8.h"

namespace tavrin {

namespace {

constexpr std::size_t kMinimumRead = 64 * 1024;
// Input is read and checked a piece at a time, so that the check finds the
// bytes of each read still in the cache.
constexpr std::size_t kReadPiece = 1 << 20;
// A pipe on standard input is widened to this, so that its writer can get
// ahead and each read takes more at once.
constexpr int kPipeSize = 1 << 20;

// The White_Space characters, as their UTF-8 bytes, beyond ASCII.
constexpr std::string_view kWideWhiteSpace[] = {
    "\u0085", "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004",
    "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200A", "\u2028", "\u2029",
    "\u202F", "\u205F", "\u3000",
};

bool is_ascii_white_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Whether reads of the descriptor can return bytes at all; one open for
// writing only fails them with EBADF.
bool is_readable(int fd) {
  int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && ((flags & O_ACCMODE) == O_RDONLY || (flags & O_ACCMODE) == O_RDWR);
}

// Bytes to make room for first: the whole rest of a readable regular file,
// else a chunk. A pipe is widened on the way (failure is harmless: it is only
// slower).
std::size_t prepare_input(int fd) {
  struct stat info;
  if (fstat(fd, &info) != 0) return kMinimumRead;
  if (S_ISFIFO(info.st_mode)) {
    int size = fcntl(fd, F_GETPIPE_SZ);
    if (size >= 0 && size < kPipeSize) fcntl(fd, F_SETPIPE_SZ, kPipeSize);
    return kMinimumRead;
  }
  // The size of a file that cannot be read says nothing of what the reads bring.
  if (!S_ISREG(info.st_mode) || !is_readable(fd)) return kMinimumRead;
  off_t position = lseek(fd, 0, SEEK_CUR);
  if (position < 0 || info.st_size <= position) return kMinimumRead;
  // One byte more, so that the read that finds the end needs no growth. A
  // file too large for the address space asks for all of it, which fails as
  // running out of memory.
  auto remaining = static_cast<std::uintmax_t>(info.st_size - position);
  if (remaining >= SIZE_MAX) return SIZE_MAX;
  return static_cast<std::size_t>(remaining) + 1;
}

}  // namespace

std::size_t trimmed_length(std::string_view text) noexcept {
  std::size_t end = text.size();
  while (end > 0) {
    if (is_ascii_white_space(text[end - 1])) {
      --end;
      continue;
    }
    std::string_view head = text.substr(0, end);
    std::size_t before = end;
    for (std::string_view space : kWideWhiteSpace) {
      if (head.ends_with(space)) {
        end -= space.size();
        break;
      }
    }
    if (end == before) break;
  }
  return end;
}

std::expected<void, IoError> read_to_end(int fd, FrameBuffer& buffer, utf8::Checker& checker) {
  std::size_t want = prepare_input(fd);
  for (;;) {
    if (buffer.spare() == 0) {
      std::size_t size = buffer.size();
      if (want > SIZE_MAX - size || !buffer.grow_to(size + want))
        return std::unexpected(out_of_memory());
    }
    want = kMinimumRead;
    std::uint8_t* piece = buffer.data() + buffer.size();
    const std::size_t room = std::min(buffer.spare(), kReadPiece);
    buffer.prefault(room);
    ssize_t n = read(fd, piece, room);
    if (n > 0) {
      buffer.resize(buffer.size() + static_cast<std::size_t>(n));
      if (checker.ok())
        checker.feed({reinterpret_cast<const char*>(piece), static_cast<std::size_t>(n)});
    } else if (n == 0 || errno == EBADF) {
      return {};
    } else if (errno != EINTR) {
      return std::unexpected(OsError{errno});
    }
  }
}

std::expected<FrameBuffer, RunError> acquire_message(const std::optional<std::string>& option,
                                                     std::size_t headroom, int input_fd) {
  FrameBuffer message(headroom);
  if (option) {
    std::string_view text(option->data(), trimmed_length(*option));
    if (text.size() > kMaxMessageOption)
      return std::unexpected(TextError{kMessageTooLong});
    if (!message.append(text)) return std::unexpected(out_of_memory());
    return message;
  }
  // Checked as it arrives; a failed read is reported before invalid text.
  utf8::Checker checker;
  if (auto read = read_to_end(input_fd, message, checker); !read)
    return std::unexpected(read.error());
  if (!checker.complete())
    return std::unexpected(
        IoError{FixedError{IoErrorKind::InvalidData, "stream did not contain valid UTF-8"}});
  message.resize(trimmed_length(message.text()));
  return message;
}

}  // namespace tavrin
