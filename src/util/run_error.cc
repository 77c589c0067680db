// SPDX-License-Identifier: MIT
#include "util/run_error.h"

#include <charconv>
#include <cstring>

#include "util/utf8.h"

namespace tavrin {

namespace {

// Joins several lambdas into one callable for std::visit, which picks the one matching the
// alternative held. An alternative that no lambda accepts fails to compile.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

// XSI strerror_r, whichever form <cstring> declares.
[[maybe_unused]] const char* description_from(int result, const char* buffer) {
  // This form returns a status and writes the text to the buffer; on failure the description is
  // left empty.
  return result == 0 ? buffer : "";
}
// The GNU form returns the text itself, which need not lie in the buffer. The return type of
// strerror_r selects the overload, leaving the other one unused.
[[maybe_unused]] const char* description_from(const char* result, const char*) { return result; }

// Each renderer below appends to the report's line.

void put_hex(ErrorLine& out, unsigned value) {
  // Eight hex digits hold any 32-bit value.
  char digits[8];
  auto end = std::to_chars(digits, digits + sizeof digits, value, 16).ptr;
  out += std::string_view(digits, static_cast<std::size_t>(end - digits));
}

// `text` as a piece of a quoted string, escaped.
void put_escaped(ErrorLine& out, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char byte = static_cast<unsigned char>(text[i]);
    switch (byte) {
      // Inside the switch, continue goes on to the next byte of the loop, skipping the general
      // escape below.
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
      put_hex(out, code);
      out += '}';
    } else {
      // Bytes of other multi-byte characters pass through one by one unchanged.
      out += static_cast<char>(byte);
    }
  }
}

// The pieces meet between characters.
void put_quoted(ErrorLine& out, std::string_view text, std::string_view more = {}) {
  // A C1 pair split across the two texts would not be recognized, as each is escaped separately.
  out += '"';
  put_escaped(out, text);
  put_escaped(out, more);
  out += '"';
}

// The system's description of the number, invalid UTF-8 replaced, quoted.
void put_os_description(ErrorLine& out, int code) {
  char buffer[128] = {};
  const char* found = description_from(strerror_r(code, buffer, sizeof buffer), buffer);
  // The length is bounded by the buffer's size, whichever storage the text lies in.
  const std::string_view text(found, strnlen(found, sizeof buffer));
  out += '"';
  // Repaired piece by piece because utf8::lossy would build a std::string on the heap. The loop
  // relies on each call advancing pos.
  for (std::size_t pos = 0; pos < text.size();) put_escaped(out, utf8::next_lossy_piece(text, pos));
  out += '"';
}

// On Linux, code 2 starts the line with: Os { code: 2, kind: NotFound, message: and the quoted
// description follows.
void put_error(ErrorLine& out, const IoError& error) {
  std::visit(Overloaded{
                 [&](const OsError& e) {
                   out += "Os { code: ";
                   out += decimal_text(e.code).view();
                   out += ", kind: ";
                   out += kind_name(kind_of_errno(e.code));
                   out += ", message: ";
                   put_os_description(out, e.code);
                   out += " }";
                 },
                 [&](const KindError& e) {
                   out += "Kind(";
                   out += kind_name(e.kind);
                   out += ')';
                 },
                 [&](const FixedError& e) {
                   out += "Error { kind: ";
                   out += kind_name(e.kind);
                   out += ", message: ";
                   put_quoted(out, e.message);
                   out += " }";
                 },
                 [&](const CustomError& e) {
                   out += "Custom { kind: ";
                   out += kind_name(e.kind);
                   out += ", error: ";
                   // Text and detail share one pair of quotes and read as a single message.
                   put_quoted(out, e.inner.text, e.inner.detail);
                   out += " }";
                 },
             },
             error);
}

void put_error(ErrorLine& out, const RunError& error) {
  std::visit(Overloaded{
                 [&](const TextError& e) { put_quoted(out, e.text, e.detail); },
                 [&](const IoError& e) { put_error(out, e); },
             },
             error);
}

}  // namespace

// Appends to out without clearing it, so earlier content stays in front and takes up part of its
// fixed room.
void render_error(const RunError& error, ErrorLine& out) noexcept { put_error(out, error); }

}  // namespace tavrin
