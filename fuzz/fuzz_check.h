// SPDX-License-Identifier: MIT
#pragma once

// What the fuzz targets share. A broken rule is reported with the rule and
// the text it was about, then the target aborts, so that libFuzzer keeps the
// input that broke it.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

[[noreturn]] inline void fail(const char* rule, const char* file, int line, std::string_view about) {
  std::fprintf(stderr, "%s:%d: broken: %s\n  about: ", file, line, rule);
  for (unsigned char c : about) {
    if (c >= 0x20 && c < 0x7F && c != '\\') std::fputc(c, stderr);
    else std::fprintf(stderr, "\\x%02x", c);
  }
  std::fputc('\n', stderr);
  std::abort();
}

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The pieces of `text` between NUL bytes: one more than there are NULs.
inline std::vector<std::string> split_at_nul(std::string_view text) {
  std::vector<std::string> pieces;
  for (;;) {
    std::size_t nul = text.find('\0');
    pieces.emplace_back(text.substr(0, nul));
    if (nul == std::string_view::npos) return pieces;
    text.remove_prefix(nul + 1);
  }
}

}  // namespace fuzz

// CHECK(condition, text): `text` is printed, escaped, when the rule breaks.
#define CHECK(condition, about) \
  ((condition) ? void(0) : ::fuzz::fail(#condition, __FILE__, __LINE__, (about)))
