// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// UTF-8 as RFC 3629 defines it: no overlong forms, no surrogates, nothing
// above U+10FFFF, no cut-off sequences.
namespace tavrin::utf8 {

bool is_valid(std::string_view bytes) noexcept;

// Checks text that arrives in pieces, such as the reads of a stream; a
// character may be split between two pieces. Feeding stops counting once the
// bytes have gone wrong.
class Checker {
 public:
  void feed(std::string_view bytes) noexcept;
  // True when no byte fed so far breaks the rules.
  bool ok() const noexcept { return state_ != 0; }
  // True when the bytes fed so far are valid text that ends between characters.
  bool complete() const noexcept;

 private:
  unsigned state_ = 6;  // the accept state of the DFA in utf8.cc
};

// Length of the valid sequence starting at bytes[pos], or 0 when the bytes
// there do not begin one.
std::size_t sequence_length(std::string_view bytes, std::size_t pos) noexcept;

// Decodes the character at bytes[pos] of valid text and moves pos past it.
char32_t next(std::string_view text, std::size_t& pos) noexcept;

// The text with each maximal invalid sequence replaced by U+FFFD.
std::string lossy(std::string_view bytes);
// The same a piece at a time, without the heap: the valid sequence at
// bytes[pos] as it stands, or U+FFFD for the invalid one there; moves pos
// past the bytes the piece stands for. Requires pos < bytes.size().
std::string_view next_lossy_piece(std::string_view bytes, std::size_t& pos) noexcept;

}  // namespace tavrin::utf8
