// SPDX-License-Identifier: MIT
// The message: UTF-8 checking and decoding against a decoder written from
// the definition, lossy repair against the substitution of maximal subparts,
// trimming against the list of White_Space code points, and acquire_message
// on both of its paths (the -m text, and input read from a file and a pipe).
// Also the quoting of error texts, which must read back unchanged.

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <optional>
#include <vector>

#include "fuzz_check.h"
#include "message.h"
#include "support/error_text.h"
#include "util/utf8.h"

using namespace tavrin;

namespace {

struct Decoded {
  char32_t code;
  std::size_t length;
};

// The scalar value at `pos` by the definition: a lead byte giving the length,
// continuation bytes 10xxxxxx, then no overlong form, no surrogate, nothing
// above U+10FFFF.
std::optional<Decoded> reference_decode(std::string_view s, std::size_t pos) {
  unsigned char lead = static_cast<unsigned char>(s[pos]);
  if (lead < 0x80) return Decoded{lead, 1};
  std::size_t length = lead >= 0xF8 ? 0 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (length == 0 || pos + length > s.size()) return std::nullopt;
  char32_t code = lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    unsigned char next = static_cast<unsigned char>(s[pos + k]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    code = code << 6 | (next & 0x3F);
  }
  const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
    return std::nullopt;
  return Decoded{code, length};
}

bool reference_valid(std::string_view s) {
  for (std::size_t pos = 0; pos < s.size();) {
    auto decoded = reference_decode(s, pos);
    if (!decoded) return false;
    pos += decoded->length;
  }
  return true;
}

// The well-formed sequences, as ranges for each byte after the lead.
struct Row {
  unsigned char lead_low, lead_high;
  unsigned char next[3][2];
  int count;
};
constexpr Row kWellFormed[] = {
    {0xC2, 0xDF, {{0x80, 0xBF}}, 1},
    {0xE0, 0xE0, {{0xA0, 0xBF}, {0x80, 0xBF}}, 2},
    {0xE1, 0xEC, {{0x80, 0xBF}, {0x80, 0xBF}}, 2},
    {0xED, 0xED, {{0x80, 0x9F}, {0x80, 0xBF}}, 2},
    {0xEE, 0xEF, {{0x80, 0xBF}, {0x80, 0xBF}}, 2},
    {0xF0, 0xF0, {{0x90, 0xBF}, {0x80, 0xBF}, {0x80, 0xBF}}, 3},
    {0xF1, 0xF3, {{0x80, 0xBF}, {0x80, 0xBF}, {0x80, 0xBF}}, 3},
    {0xF4, 0xF4, {{0x80, 0x8F}, {0x80, 0xBF}, {0x80, 0xBF}}, 3},
};

// Each maximal subpart of an ill-formed sequence becomes one U+FFFD.
std::string reference_lossy(std::string_view s) {
  std::string out;
  for (std::size_t pos = 0; pos < s.size();) {
    unsigned char lead = static_cast<unsigned char>(s[pos]);
    if (lead < 0x80) {
      out += s[pos++];
      continue;
    }
    int matched = -1, needed = 0;
    for (const Row& row : kWellFormed) {
      if (lead < row.lead_low || lead > row.lead_high) continue;
      needed = row.count;
      matched = 0;
      while (matched < needed && pos + 1 + matched < s.size()) {
        unsigned char b = static_cast<unsigned char>(s[pos + 1 + matched]);
        if (b < row.next[matched][0] || b > row.next[matched][1]) break;
        ++matched;
      }
    }
    if (matched == needed && matched > 0) {
      out.append(s.substr(pos, 1 + matched));
      pos += 1 + matched;
    } else {
      out += "\uFFFD";
      pos += 1 + std::max(matched, 0);
    }
  }
  return out;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// Valid text only: the end of its last character that is not white space.
std::size_t reference_trimmed_length(std::string_view s) {
  std::size_t end = 0;
  for (std::size_t pos = 0; pos < s.size();) {
    auto decoded = reference_decode(s, pos);
    pos += decoded->length;
    if (!is_white_space(decoded->code)) end = pos;
  }
  return end;
}

// Reads a quoted string back: the quotes, then each escape undone. Fails
// when a control character, C1 ones included, stands unescaped.
std::optional<std::string> unquote(std::string_view quoted) {
  if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') return std::nullopt;
  std::string_view body = quoted.substr(1, quoted.size() - 2);
  std::string out;
  for (std::size_t i = 0; i < body.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(body[i]);
    bool c1 = c == 0xC2 && i + 1 < body.size() && (static_cast<unsigned char>(body[i + 1]) & 0xE0) == 0x80;
    if (c < 0x20 || c == 0x7F || c1 || c == '"') return std::nullopt;
    if (c != '\\') {
      out += body[i];
      continue;
    }
    if (++i == body.size()) return std::nullopt;
    switch (body[i]) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case 'n': out += '\n'; break;
      case '0': out += '\0'; break;
      case 'u': {
        std::size_t close = body.find('}', i);
        if (body.substr(i, 2) != "u{" || close == std::string_view::npos) return std::nullopt;
        unsigned code = std::stoul(std::string(body.substr(i + 2, close - i - 2)), nullptr, 16);
        if (code < 0x80) {
          out += static_cast<char>(code);
        } else {
          out += static_cast<char>(0xC0 | code >> 6);
          out += static_cast<char>(0x80 | (code & 0x3F));
        }
        i = close;
        break;
      }
      default: return std::nullopt;
    }
  }
  return out;
}

constexpr std::size_t kHeadroom = 47;

void check_option_path(std::string_view text, bool valid) {
  auto message = acquire_message(std::string(text), kHeadroom, -1);
  std::size_t trimmed = trimmed_length(text);
  if (trimmed > kMaxMessageOption) {
    CHECK(!message, text);
    auto* error = std::get_if<TextError>(&message.error());
    CHECK(error && error->text == "Message must be 255 bytes or less", text);
    return;
  }
  CHECK(message && message->text() == text.substr(0, trimmed), text);
  CHECK(message->headroom() == kHeadroom, text);
  if (valid) CHECK(trimmed == reference_trimmed_length(text), text);
}

void check_input(std::string_view text, bool valid,
                 const std::expected<FrameBuffer, RunError>& message) {
  if (!valid) {
    CHECK(!message, text);
    CHECK(error_text(message.error()) ==
              R"(Error { kind: InvalidData, message: "stream did not contain valid UTF-8" })",
          text);
    return;
  }
  CHECK(message && message->text() == text.substr(0, reference_trimmed_length(text)), text);
  CHECK(message->headroom() == kHeadroom, text);
}

void check_input_paths(std::string_view text, bool valid) {
  // A file read in one go, its size known up front.
  static int file = memfd_create("message", MFD_CLOEXEC);
  CHECK(file >= 0 && ftruncate(file, 0) == 0, "memfd");
  CHECK(pwrite(file, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size()), "pwrite");
  CHECK(lseek(file, 0, SEEK_SET) == 0, "lseek");
  check_input(text, valid, acquire_message(std::nullopt, kHeadroom, file));

  // A pipe, read in chunks until its end; the whole input must fit its buffer.
  if (text.size() > 64 * 1024) return;
  int fds[2];
  CHECK(pipe2(fds, O_CLOEXEC) == 0, "pipe");
  CHECK(write(fds[1], text.data(), text.size()) == static_cast<ssize_t>(text.size()), "write");
  close(fds[1]);
  check_input(text, valid, acquire_message(std::nullopt, kHeadroom, fds[0]));
  close(fds[0]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text = fuzz::as_text(data, size);
  bool valid = utf8::is_valid(text);
  CHECK(valid == reference_valid(text), text);

  std::string repaired = utf8::lossy(text);
  CHECK(utf8::is_valid(repaired), text);
  CHECK(repaired == reference_lossy(text), text);
  if (valid) CHECK(repaired == text, text);

  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t length = utf8::sequence_length(text, pos);
    auto decoded = reference_decode(text, pos);
    CHECK(length == (decoded ? decoded->length : 0), text.substr(pos));
    if (length == 0) {
      ++pos;
      continue;
    }
    std::size_t after = pos;
    CHECK(utf8::next(text, after) == decoded->code && after == pos + length, text.substr(pos));
    pos = after;
  }

  // A text error is quoted within the fixed line of a report, where each
  // byte escapes to at most 6: a piece of 170 bytes, cut between
  // characters, is quoted whole.
  if (valid) {
    for (std::size_t start = 0; start < text.size();) {
      std::size_t end = start;
      while (end < text.size()) {
        std::size_t next = end;
        utf8::next(text, next);
        if (next - start > 170) break;
        end = next;
      }
      const std::string_view piece = text.substr(start, end - start);
      const std::string quoted = error_text(TextError{piece});
      auto back = unquote(quoted);
      CHECK(back && *back == piece, quoted);
      start = end;
    }
  }

  std::size_t trimmed = trimmed_length(text);
  CHECK(trimmed <= text.size(), text);
  if (valid) CHECK(trimmed == reference_trimmed_length(text), text);
  check_option_path(text, valid);
  check_input_paths(text, valid);
  return 0;
}
