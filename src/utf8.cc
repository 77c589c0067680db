/*
 * Judges bytes against the rules of well-formed UTF-8 and builds checking, decoding and repair on
 * that. One test measures the sequence at a position and answers 0 for a bad one; validation steps
 * through a text with it until the end or the first 0. Repair uses the same test to copy good
 * sequences, and a second measure to decide how many bad bytes each replacement character stands
 * for. Decoding trusts its input, so the text must be valid beforehand.
 */
#include "utf8.h"

#include <cstdint>
#include <cstring>

namespace utf8 {
namespace {

constexpr bool in(unsigned char byte, unsigned char low, unsigned char high) {
  return byte >= low && byte <= high;
}

// Length of the longest prefix of the sequence at pos that is still the start
// of some valid sequence (at least 1), for replacement by U+FFFD.
std::size_t invalid_prefix_length(std::string_view bytes, std::size_t pos) noexcept {
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[pos + i]); };
  std::size_t available = bytes.size() - pos;
  unsigned char lead = at(0);
  unsigned char low = 0x80, high = 0xBF;
  std::size_t length;
  if (in(lead, 0xC2, 0xDF)) {
    length = 2;
  } else if (in(lead, 0xE0, 0xEF)) {
    length = 3;
    // E0 followed by 80..9F would spell a code below U+0800, which has a shorter form.
    if (lead == 0xE0) low = 0xA0;
    // ED followed by A0..BF would spell a surrogate, D800..DFFF.
    if (lead == 0xED) high = 0x9F;
  } else if (in(lead, 0xF0, 0xF4)) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    // F4 followed by 90 or more would pass U+10FFFF.
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 1;
  }
  std::size_t i = 1;
  // Only the second byte has a narrowed range. E2 82 41 gives 2, so the 41 survives; E0 80 gives
  // 1, and the 80 is judged afresh.
  if (i < available && in(at(i), low, high)) {
    for (++i; i < length && i < available && in(at(i), 0x80, 0xBF);) ++i;
  }
  return i;
}

}  // namespace

// Needs pos < bytes.size(), since the lead is read unguarded. A sequence cut off by the end also
// gives 0.
std::size_t sequence_length(std::string_view bytes, std::size_t pos) noexcept {
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[pos + i]); };
  std::size_t available = bytes.size() - pos;
  unsigned char lead = at(0);
  if (lead < 0x80) return 1;
  if (in(lead, 0xC2, 0xDF)) return available >= 2 && in(at(1), 0x80, 0xBF) ? 2 : 0;
  if (in(lead, 0xE0, 0xEF)) {
    unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
    unsigned char high = lead == 0xED ? 0x9F : 0xBF;
    return available >= 3 && in(at(1), low, high) && in(at(2), 0x80, 0xBF) ? 3 : 0;
  }
  if (in(lead, 0xF0, 0xF4)) {
    unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
    unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
    return available >= 4 && in(at(1), low, high) && in(at(2), 0x80, 0xBF) &&
                   in(at(3), 0x80, 0xBF)
               ? 4
               : 0;
  }
  return 0;
}

bool is_valid(std::string_view bytes) noexcept {
  std::size_t pos = 0;
  const std::size_t size = bytes.size();
  while (pos < size) {
    // Eight ASCII bytes at a time: the common case for messages.
    while (pos + 8 <= size) {
      std::uint64_t word;
      std::memcpy(&word, bytes.data() + pos, 8);
      // A top bit set in any of the eight bytes ends the fast path; byte order does not matter.
      if (word & 0x8080808080808080ull) break;
      pos += 8;
    }
    // Sixteen ASCII bytes end exactly here, with no lead left to read.
    if (pos == size) break;
    std::size_t length = sequence_length(bytes, pos);
    if (length == 0) return false;
    pos += length;
  }
  return true;
}

char32_t next(std::string_view text, std::size_t& pos) noexcept {
  auto byte = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(text[pos + i])); };
  char32_t lead = byte(0);
  char32_t code;
  std::size_t length;
  if (lead < 0x80) {
    code = lead;
    length = 1;
  } else if (lead < 0xE0) {
    // C3 A9 gives (3 << 6) | 29 hex, which is U+00E9.
    code = ((lead & 0x1F) << 6) | (byte(1) & 0x3F);
    length = 2;
  } else if (lead < 0xF0) {
    code = ((lead & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
    length = 3;
  } else {
    code = ((lead & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) |
           (byte(3) & 0x3F);
    length = 4;
  }
  pos += length;
  return code;
}

std::string lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t pos = 0; pos < bytes.size();) {
    if (std::size_t length = sequence_length(bytes, pos); length != 0) {
      out.append(bytes.substr(pos, length));
      pos += length;
    } else {
      out += "\xEF\xBF\xBD";
      // At least 1, so the loop always advances.
      pos += invalid_prefix_length(bytes, pos);
    }
  }
  return out;
}

}  // namespace utf8
