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

// Categories of input/output failure.
enum class IoErrorKind {
  NotFound,
  PermissionDenied,
  ConnectionRefused,
  ConnectionReset,
  HostUnreachable,
  NetworkUnreachable,
  ConnectionAborted,
  NotConnected,
  AddrInUse,
  AddrNotAvailable,
  NetworkDown,
  BrokenPipe,
  AlreadyExists,
  WouldBlock,
  NotADirectory,
  IsADirectory,
  DirectoryNotEmpty,
  ReadOnlyFilesystem,
  FilesystemLoop,
  StaleNetworkFileHandle,
  InvalidInput,
  InvalidData,
  TimedOut,
  WriteZero,
  StorageFull,
  NotSeekable,
  FilesystemQuotaExceeded,
  FileTooLarge,
  ResourceBusy,
  ExecutableFileBusy,
  Deadlock,
  CrossesDevices,
  TooManyLinks,
  InvalidFilename,
  ArgumentListTooLong,
  Interrupted,
  Unsupported,
  OutOfMemory,
  Uncategorized,
};

// Each kind's row: the name that is printed as it stands, and the operating
// system's error numbers (Linux numbering) that fall under it; a number
// under no row is Uncategorized. Keep one row per kind, in the order of the
// enumeration: the checks below refuse anything else.
struct KindRow {
  IoErrorKind kind;
  std::string_view name;
  std::array<int, 2> codes;  // 0: none
};
inline constexpr KindRow kKindRows[] = {
    {IoErrorKind::NotFound, "NotFound", {ENOENT}},
    {IoErrorKind::PermissionDenied, "PermissionDenied", {EPERM, EACCES}},
    {IoErrorKind::ConnectionRefused, "ConnectionRefused", {ECONNREFUSED}},
    {IoErrorKind::ConnectionReset, "ConnectionReset", {ECONNRESET}},
    {IoErrorKind::HostUnreachable, "HostUnreachable", {EHOSTUNREACH}},
    {IoErrorKind::NetworkUnreachable, "NetworkUnreachable", {ENETUNREACH}},
    {IoErrorKind::ConnectionAborted, "ConnectionAborted", {ECONNABORTED}},
    {IoErrorKind::NotConnected, "NotConnected", {ENOTCONN}},
    {IoErrorKind::AddrInUse, "AddrInUse", {EADDRINUSE}},
    {IoErrorKind::AddrNotAvailable, "AddrNotAvailable", {EADDRNOTAVAIL}},
    {IoErrorKind::NetworkDown, "NetworkDown", {ENETDOWN}},
    {IoErrorKind::BrokenPipe, "BrokenPipe", {EPIPE}},
    {IoErrorKind::AlreadyExists, "AlreadyExists", {EEXIST}},
    {IoErrorKind::WouldBlock, "WouldBlock", {EAGAIN}},
    {IoErrorKind::NotADirectory, "NotADirectory", {ENOTDIR}},
    {IoErrorKind::IsADirectory, "IsADirectory", {EISDIR}},
    {IoErrorKind::DirectoryNotEmpty, "DirectoryNotEmpty", {ENOTEMPTY}},
    {IoErrorKind::ReadOnlyFilesystem, "ReadOnlyFilesystem", {EROFS}},
    {IoErrorKind::FilesystemLoop, "FilesystemLoop", {ELOOP}},
    {IoErrorKind::StaleNetworkFileHandle, "StaleNetworkFileHandle", {ESTALE}},
    {IoErrorKind::InvalidInput, "InvalidInput", {EINVAL}},
    {IoErrorKind::InvalidData, "InvalidData", {}},
    {IoErrorKind::TimedOut, "TimedOut", {ETIMEDOUT}},
    {IoErrorKind::WriteZero, "WriteZero", {}},
    {IoErrorKind::StorageFull, "StorageFull", {ENOSPC}},
    {IoErrorKind::NotSeekable, "NotSeekable", {ESPIPE}},
    {IoErrorKind::FilesystemQuotaExceeded, "FilesystemQuotaExceeded", {EDQUOT}},
    {IoErrorKind::FileTooLarge, "FileTooLarge", {EFBIG}},
    {IoErrorKind::ResourceBusy, "ResourceBusy", {EBUSY}},
    {IoErrorKind::ExecutableFileBusy, "ExecutableFileBusy", {ETXTBSY}},
    {IoErrorKind::Deadlock, "Deadlock", {EDEADLK}},
    {IoErrorKind::CrossesDevices, "CrossesDevices", {EXDEV}},
    {IoErrorKind::TooManyLinks, "TooManyLinks", {EMLINK}},
    {IoErrorKind::InvalidFilename, "InvalidFilename", {ENAMETOOLONG}},
    {IoErrorKind::ArgumentListTooLong, "ArgumentListTooLong", {E2BIG}},
    {IoErrorKind::Interrupted, "Interrupted", {EINTR}},
    {IoErrorKind::Unsupported, "Unsupported", {ENOSYS}},
    {IoErrorKind::OutOfMemory, "OutOfMemory", {ENOMEM}},
    {IoErrorKind::Uncategorized, "Uncategorized", {}},
};

// Row i is kind i and has a name; no number falls under two kinds.
constexpr bool kind_rows_are_whole() {
  for (std::size_t i = 0; i < std::size(kKindRows); ++i) {
    if (kKindRows[i].kind != static_cast<IoErrorKind>(i) || kKindRows[i].name.empty()) return false;
    for (std::size_t j = 0; j < i; ++j)
      for (int code : kKindRows[i].codes)
        for (int other : kKindRows[j].codes)
          if (code != 0 && code == other) return false;
  }
  return true;
}
static_assert(kind_rows_are_whole(), "one named row per IoErrorKind, in enumeration order");
static_assert(std::size(kKindRows) == static_cast<std::size_t>(IoErrorKind::Uncategorized) + 1,
              "a row for every IoErrorKind; Uncategorized stays the last");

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
