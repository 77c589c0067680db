// SPDX-License-Identifier: MIT
#include "util/run_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <type_traits>

#include "support/error_text.h"

using namespace tavrin;

namespace {

// Pins the exact text a RunError is rendered as and the kind name each errno number maps to. The
// tables pair an input with its full expected line, mostly through error_text, while one test
// calls render_error directly to measure the fixed storage it fills. FixedText, which backs that
// storage, is also tested alone for what it does when full. Numbers such as 111 and the message
// wording are those of Linux and glibc, so the expectations hold only there.
TEST(RenderError, EveryForm) {
  struct Case {
    RunError error;
    // Raw strings, so a backslash here is a character of the output. In the last row two pieces
    // join inside one pair of quotes.
    std::string_view line;
  } cases[] = {
      {TextError{"Message must be 255 bytes or less"}, R"("Message must be 255 bytes or less")"},
      {IoError{OsError{ECONNREFUSED}},
       R"(Os { code: 111, kind: ConnectionRefused, message: "Connection refused" })"},
      {IoError{OsError{EPIPE}}, R"(Os { code: 32, kind: BrokenPipe, message: "Broken pipe" })"},
      {IoError{OsError{EOVERFLOW}},
       R"(Os { code: 75, kind: Uncategorized, message: "Value too large for defined data type" })"},
      {IoError{KindError{IoErrorKind::OutOfMemory}}, "Kind(OutOfMemory)"},
      {IoError{FixedError{IoErrorKind::WriteZero, "failed to write whole buffer"}},
       R"(Error { kind: WriteZero, message: "failed to write whole buffer" })"},
      {IoError{CustomError{IoErrorKind::Uncategorized,
                           TextError{"failed to lookup address information: ", "Name or service not known"}}},
       R"(Custom { kind: Uncategorized, error: "failed to lookup address information: Name or service not known" })"},
      {TextError{"a\tb", "\"c\""}, R"("a\tb\"c\"")"},  // each piece escaped
  };
  for (const auto& c : cases) EXPECT_EQ(error_text(c.error), c.line);
}

// The report is built in fixed storage; every OS error, the longest form,
// must fit it whole: a line that was cut would fill it to the last byte.
constexpr std::size_t kLineBytes = 1024;
// Ties the constant to the real capacity: were the two to differ, the size check below would
// measure against the wrong limit.
static_assert(std::is_same_v<ErrorLine, FixedText<kLineBytes>>);

TEST(RenderError, EveryOsErrorFitsTheFixedLine) {
  // The range runs past the assigned numbers at both ends, so negative, zero and unknown codes are
  // rendered too.
  for (int code = -1; code <= 200; ++code) {
    ErrorLine line;
    render_error(IoError{OsError{code}}, line);
    EXPECT_LT(line.view().size(), kLineBytes) << code;
    // The closing quote and brace come last, so finding them shows that the tail was kept.
    EXPECT_TRUE(line.view().starts_with("Os { code: ") && line.view().ends_with("\" }")) << line.view();
  }
}

TEST(FixedText, LeavesOffWhatDoesNotFit) {
  FixedText<4> text;
  text += "abc";
  // One byte is left after "abc", so only the "d" goes in and the 'g' after it finds no room.
  text += "def";
  text += 'g';
  EXPECT_EQ(text.view(), "abcd");
  // The smallest 64-bit value has no positive counterpart, so it is spelled as a subtraction.
  EXPECT_EQ(decimal_text(-9223372036854775807 - 1).view(), "-9223372036854775808");
}

TEST(RenderError, UnknownNumberStillRenders) {
  EXPECT_EQ(error_text(IoError{OsError{4242}}),
            R"(Os { code: 4242, kind: Uncategorized, message: "Unknown error 4242" })");
}

// A text of the program's own is quoted, its `"`, `\` and control
// characters escaped.
TEST(RenderError, QuotesAndEscapesAText) {
  struct Case {
    // The row with a NUL passes its length, 4, because a view made from the bare literal would end
    // before it.
    std::string_view text, quoted;
  } cases[] = {
      {"plain 'single'", R"("plain 'single'")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {std::string_view("\t\r\n\0", 4), R"("\t\r\n\0")"},
      {"\x01\x1B\x7F", R"("\u{1}\u{1b}\u{7f}")"},
      {"\u0085\u00A0\u00E9", "\"\\u{85}\u00A0\u00E9\""},
  };
  for (const auto& c : cases) EXPECT_EQ(error_text(TextError{c.text}), c.quoted);
}

TEST(ErrorKinds, ByNumber) {
  struct Case {
    int code;
    std::string_view name;
  } cases[] = {
      {ENOENT, "NotFound"},           {EPERM, "PermissionDenied"},
      {EACCES, "PermissionDenied"},   {ECONNREFUSED, "ConnectionRefused"},
      {ECONNRESET, "ConnectionReset"}, {EHOSTUNREACH, "HostUnreachable"},
      {ENETUNREACH, "NetworkUnreachable"}, {ECONNABORTED, "ConnectionAborted"},
      {ENOTCONN, "NotConnected"},     {EADDRINUSE, "AddrInUse"},
      {EADDRNOTAVAIL, "AddrNotAvailable"}, {ENETDOWN, "NetworkDown"},
      {EPIPE, "BrokenPipe"},          {EEXIST, "AlreadyExists"},
      {EAGAIN, "WouldBlock"},         {ENOTDIR, "NotADirectory"},
      {EISDIR, "IsADirectory"},       {ENOTEMPTY, "DirectoryNotEmpty"},
      {EROFS, "ReadOnlyFilesystem"},  {ELOOP, "FilesystemLoop"},
      {ESTALE, "StaleNetworkFileHandle"}, {EINVAL, "InvalidInput"},
      {ETIMEDOUT, "TimedOut"},        {ENOSPC, "StorageFull"},
      {ESPIPE, "NotSeekable"},        {EDQUOT, "FilesystemQuotaExceeded"},
      {EFBIG, "FileTooLarge"},        {EBUSY, "ResourceBusy"},
      {ETXTBSY, "ExecutableFileBusy"}, {EDEADLK, "Deadlock"},
      {EXDEV, "CrossesDevices"},      {EMLINK, "TooManyLinks"},
      {ENAMETOOLONG, "InvalidFilename"}, {E2BIG, "ArgumentListTooLong"},
      {EINTR, "Interrupted"},         {ENOSYS, "Unsupported"},
      {ENOMEM, "OutOfMemory"},        {EIO, "Uncategorized"},
      {0, "Uncategorized"},           {-1, "Uncategorized"},
  };
  // The code is printed because a name can stand for several rows, as PermissionDenied does for
  // EPERM and EACCES.
  for (const auto& c : cases) EXPECT_EQ(kind_name(kind_of_errno(c.code)), c.name) << c.code;
}

}  // namespace
