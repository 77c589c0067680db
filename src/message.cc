#include "message.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "util/utf8.h"

namespace tavrin {

namespace {

constexpr std::size_t kMinimumRead = 64 * 1024;

// The White_Space characters, as their UTF-8 bytes, beyond ASCII.
constexpr std::string_view kWideWhiteSpace[] = {
    "\u0085", "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004",
    "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200A", "\u2028", "\u2029",
    "\u202F", "\u205F", "\u3000",
};

bool is_ascii_white_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Bytes to read next: the whole rest of a regular file, else a chunk.
std::size_t expected_remaining(int fd) {
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return kMinimumRead;
  off_t position = lseek(fd, 0, SEEK_CUR);
  if (position < 0 || info.st_size <= position) return kMinimumRead;
  // One byte more, so that the read that finds the end needs no growth.
  return static_cast<std::size_t>(info.st_size - position) + 1;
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

std::expected<void, IoError> read_to_end(int fd, FrameBuffer& buffer) {
  std::size_t want = expected_remaining(fd);
  for (;;) {
    if (buffer.spare() == 0 && !buffer.grow_to(buffer.size() + want))
      return std::unexpected(KindError{IoErrorKind::OutOfMemory});
    want = kMinimumRead;
    ssize_t n = read(fd, buffer.data() + buffer.size(), buffer.spare());
    if (n > 0) {
      buffer.resize(buffer.size() + static_cast<std::size_t>(n));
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
      return std::unexpected(TextError{std::string(kMessageTooLong)});
    if (!message.append(text)) return std::unexpected(IoError{KindError{IoErrorKind::OutOfMemory}});
    return message;
  }
  if (auto read = read_to_end(input_fd, message); !read) return std::unexpected(read.error());
  if (!utf8::is_valid(message.text()))
    return std::unexpected(
        IoError{FixedError{IoErrorKind::InvalidData, "stream did not contain valid UTF-8"}});
  message.resize(trimmed_length(message.text()));
  return message;
}

}  // namespace tavrin
