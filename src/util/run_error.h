// SPDX-License-Identifier: MIT
#pragma once

// The failures a run can end with, and their one-line rendering. Making,
// passing and rendering one needs no heap: a failure may be that there is no
// memory left, and its report must still come out.

#include <array>
#include <cerrno>
#include <cstddef>
#include <string_view>
#include <variant>

#include "util/fixed_text.h"

namespace tavrin {

// Each kind of input/output failure, once: its name, which is printed as it
// stands, and the operating system's error numbers (Linux numbering) that
// fall under it, none to two; a number under no kind is Uncategorized, which
// stays the last. The enumeration and the rows below are made from it.
#define TAVRIN_IO_ERROR_KINDS(X)     \
  X(NotFound, ENOENT)                \
  X(PermissionDenied, EPERM, EACCES) \
  X(ConnectionRefused, ECONNREFUSED) \
  X(ConnectionReset, ECONNRESET)     \
  X(HostUnreachable, EHOSTUNREACH)   \
  X(NetworkUnreachable, ENETUNREACH) \
  X(ConnectionAborted, ECONNABORTED) \
  X(NotConnected, ENOTCONN)          \
  X(AddrInUse, EADDRINUSE)           \
  X(AddrNotAvailable, EADDRNOTAVAIL) \
  X(NetworkDown, ENETDOWN)           \
  X(BrokenPipe, EPIPE)               \
  X(AlreadyExists, EEXIST)           \
  X(WouldBlock, EAGAIN)              \
  X(NotADirectory, ENOTDIR)          \
  X(IsADirectory, EISDIR)            \
  X(DirectoryNotEmpty, ENOTEMPTY)    \
  X(ReadOnlyFilesystem, EROFS)       \
  X(FilesystemLoop, ELOOP)           \
  X(StaleNetworkFileHandle, ESTALE)  \
  X(InvalidInput, EINVAL)            \
  X(InvalidData)                     \
  X(TimedOut, ETIMEDOUT)             \
  X(WriteZero)                       \
  X(StorageFull, ENOSPC)             \
  X(NotSeekable, ESPIPE)             \
  X(FilesystemQuotaExceeded, EDQUOT) \
  X(FileTooLarge, EFBIG)             \
  X(ResourceBusy, EBUSY)             \
  X(ExecutableFileBusy, ETXTBSY)     \
  X(Deadlock, EDEADLK)               \
  X(CrossesDevices, EXDEV)           \
  X(TooManyLinks, EMLINK)            \
  X(InvalidFilename, ENAMETOOLONG)   \
  X(ArgumentListTooLong, E2BIG)      \
  X(Interrupted, EINTR)              \
  X(Unsupported, ENOSYS)             \
  X(OutOfMemory, ENOMEM)             \
  X(Uncategorized)

enum class IoErrorKind {
#define TAVRIN_KIND(name, ...) name,
  TAVRIN_IO_ERROR_KINDS(TAVRIN_KIND)
#undef TAVRIN_KIND
};

struct KindRow {
  IoErrorKind kind;
  std::string_view name;
  std::array<int, 2> codes;  // 0: none
};
inline constexpr KindRow kKindRows[] = {
#define TAVRIN_KIND(name, ...) {IoErrorKind::name, #name, {__VA_ARGS__}},
    TAVRIN_IO_ERROR_KINDS(TAVRIN_KIND)
#undef TAVRIN_KIND
};

// No number falls under two kinds.
constexpr bool no_number_twice() {
  for (std::size_t i = 0; i < std::size(kKindRows); ++i)
    for (std::size_t j = 0; j < i; ++j)
      for (int code : kKindRows[i].codes)
        for (int other : kKindRows[j].codes)
          if (code != 0 && code == other) return false;
  return true;
}
static_assert(no_number_twice(), "an error number under one IoErrorKind at most");
static_assert(kKindRows[std::size(kKindRows) - 1].kind == IoErrorKind::Uncategorized,
              "Uncategorized stays the last");

constexpr std::string_view kind_name(IoErrorKind kind) {
  return kKindRows[static_cast<std::size_t>(kind)].name;
}
// The kind of an operating-system error number.
constexpr IoErrorKind kind_of_errno(int code) {
  if (code != 0)
    for (const KindRow& row : kKindRows)
      for (int listed : row.codes)
        if (listed == code) return row.kind;
  return IoErrorKind::Uncategorized;
}

// A text of the program's own: a literal, optionally followed by a text that
// a library keeps in static storage (gai_strerror's). Both are only pointed
// to, so the texts must outlive the run.
struct TextError {
  std::string_view text;
  std::string_view detail = {};
};

// A failed system call; its kind is derived from the number when rendered.
struct OsError {
  int code;
};
struct KindError {
  IoErrorKind kind;
};
struct FixedError {
  IoErrorKind kind;
  std::string_view message;  // always a literal
};
struct CustomError {
  IoErrorKind kind;
  TextError inner;
};
using IoError = std::variant<OsError, KindError, FixedError, CustomError>;

// The one failure a run ends with.
using RunError = std::variant<TextError, IoError>;

// Running out of memory, wherever it happens.
constexpr IoError out_of_memory() { return KindError{IoErrorKind::OutOfMemory}; }

// A rendered failure, built without the heap. Every text a failure holds
// is a literal or a library's static text of a few dozen bytes, and a
// system's description has at most 127 bytes, each of which escapes to at
// most 6: the longest line, an OS error's, is well under this.
using ErrorLine = FixedText<1024>;

// One line, without the "Error: " prefix and without a line feed.
void render_error(const RunError& error, ErrorLine& out) noexcept;

}  // namespace tavrin
