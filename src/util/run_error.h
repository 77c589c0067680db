// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>
#include <variant>

namespace tavrin {

// Categories of input/output failure; each name is printed as it stands.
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

std::string_view kind_name(IoErrorKind kind);
// The kind of an operating-system error number (Linux numbering).
IoErrorKind kind_of_errno(int code);

struct TextError {
  std::string text;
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

// One line, without the "Error: " prefix and without a line feed.
std::string render_error(const RunError& error);
std::string render_error(const IoError& error);

// A double-quoted string with `"`, `\` and control characters escaped.
std::string quote(std::string_view text);

}  // namespace tavrin
