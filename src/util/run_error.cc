// SPDX-License-Identifier: MIT
#include "util/run_error.h"

#include <cerrno>
#include <cstring>

#include "util/utf8.h"

namespace tavrin {

namespace {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

constexpr std::string_view kKindNames[] = {
    "NotFound",
    "PermissionDenied",
    "ConnectionRefused",
    "ConnectionReset",
    "HostUnreachable",
    "NetworkUnreachable",
    "ConnectionAborted",
    "NotConnected",
    "AddrInUse",
    "AddrNotAvailable",
    "NetworkDown",
    "BrokenPipe",
    "AlreadyExists",
    "WouldBlock",
    "NotADirectory",
    "IsADirectory",
    "DirectoryNotEmpty",
    "ReadOnlyFilesystem",
    "FilesystemLoop",
    "StaleNetworkFileHandle",
    "InvalidInput",
    "InvalidData",
    "TimedOut",
    "WriteZero",
    "StorageFull",
    "NotSeekable",
    "FilesystemQuotaExceeded",
    "FileTooLarge",
    "ResourceBusy",
    "ExecutableFileBusy",
    "Deadlock",
    "CrossesDevices",
    "TooManyLinks",
    "InvalidFilename",
    "ArgumentListTooLong",
    "Interrupted",
    "Unsupported",
    "OutOfMemory",
    "Uncategorized",
};
static_assert(std::size(kKindNames) == static_cast<std::size_t>(IoErrorKind::Uncategorized) + 1);

// XSI strerror_r, whichever form <cstring> declares.
[[maybe_unused]] const char* description_from(int result, const char* buffer) {
  return result == 0 ? buffer : "";
}
[[maybe_unused]] const char* description_from(const char* result, const char*) { return result; }

std::string os_description(int code) {
  char buffer[128] = {};
  const char* text = description_from(strerror_r(code, buffer, sizeof buffer), buffer);
  return utf8::lossy(std::string_view(text, strnlen(text, sizeof buffer)));
}

void append_hex(std::string& out, unsigned value) {
  char digits[8];
  int count = 0;
  do {
    digits[count++] = "0123456789abcdef"[value % 16];
    value /= 16;
  } while (value != 0);
  while (count > 0) out += digits[--count];
}

}  // namespace

std::string_view kind_name(IoErrorKind kind) { return kKindNames[static_cast<std::size_t>(kind)]; }

IoErrorKind kind_of_errno(int code) {
  using K = IoErrorKind;
  switch (code) {
    case ENOENT: return K::NotFound;
    case EPERM:
    case EACCES: return K::PermissionDenied;
    case ECONNREFUSED: return K::ConnectionRefused;
    case ECONNRESET: return K::ConnectionReset;
    case EHOSTUNREACH: return K::HostUnreachable;
    case ENETUNREACH: return K::NetworkUnreachable;
    case ECONNABORTED: return K::ConnectionAborted;
    case ENOTCONN: return K::NotConnected;
    case EADDRINUSE: return K::AddrInUse;
    case EADDRNOTAVAIL: return K::AddrNotAvailable;
    case ENETDOWN: return K::NetworkDown;
    case EPIPE: return K::BrokenPipe;
    case EEXIST: return K::AlreadyExists;
    case EAGAIN: return K::WouldBlock;
    case ENOTDIR: return K::NotADirectory;
    case EISDIR: return K::IsADirectory;
    case ENOTEMPTY: return K::DirectoryNotEmpty;
    case EROFS: return K::ReadOnlyFilesystem;
    case ELOOP: return K::FilesystemLoop;
    case ESTALE: return K::StaleNetworkFileHandle;
    case EINVAL: return K::InvalidInput;
    case ETIMEDOUT: return K::TimedOut;
    case ENOSPC: return K::StorageFull;
    case ESPIPE: return K::NotSeekable;
    case EDQUOT: return K::FilesystemQuotaExceeded;
    case EFBIG: return K::FileTooLarge;
    case EBUSY: return K::ResourceBusy;
    case ETXTBSY: return K::ExecutableFileBusy;
    case EDEADLK: return K::Deadlock;
    case EXDEV: return K::CrossesDevices;
    case EMLINK: return K::TooManyLinks;
    case ENAMETOOLONG: return K::InvalidFilename;
    case E2BIG: return K::ArgumentListTooLong;
    case EINTR: return K::Interrupted;
    case ENOSYS: return K::Unsupported;
    case ENOMEM: return K::OutOfMemory;
    default: return K::Uncategorized;
  }
}

std::string quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char byte = static_cast<unsigned char>(text[i]);
    switch (byte) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\t': out += "\\t"; continue;
      case '\r': out += "\\r"; continue;
      case '\n': out += "\\n"; continue;
      case '\0': out += "\\0"; continue;
      default: break;
    }
    // C1 controls arrive as the two bytes C2 80..9F.
    bool c1 = byte == 0xC2 && i + 1 < text.size() &&
              static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
              static_cast<unsigned char>(text[i + 1]) <= 0x9F;
    if (byte < 0x20 || byte == 0x7F || c1) {
      unsigned code = c1 ? static_cast<unsigned char>(text[++i]) : byte;
      out += "\\u{";
      append_hex(out, code);
      out += '}';
    } else {
      out += static_cast<char>(byte);
    }
  }
  out += '"';
  return out;
}

std::string render_error(const IoError& error) {
  return std::visit(
      Overloaded{
          [](const OsError& e) {
            return "Os { code: " + std::to_string(e.code) + ", kind: " +
                   std::string(kind_name(kind_of_errno(e.code))) +
                   ", message: " + quote(os_description(e.code)) + " }";
          },
          [](const KindError& e) { return "Kind(" + std::string(kind_name(e.kind)) + ")"; },
          [](const FixedError& e) {
            return "Error { kind: " + std::string(kind_name(e.kind)) +
                   ", message: " + quote(e.message) + " }";
          },
          [](const CustomError& e) {
            return "Custom { kind: " + std::string(kind_name(e.kind)) +
                   ", error: " + quote(e.inner.text) + " }";
          },
      },
      error);
}

std::string render_error(const RunError& error) {
  return std::visit(Overloaded{
                        [](const TextError& e) { return quote(e.text); },
                        [](const IoError& e) { return render_error(e); },
                    },
                    error);
}

}  // namespace tavrin
