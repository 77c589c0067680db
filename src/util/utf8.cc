#include "util/utf8.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace tavrin::utf8 {
namespace {

// The rules as a shift-based DFA, the one place they are written: is_valid
// runs it over a whole text, walk_character over one character. Each state
// is the bit offset of its next-state field in a byte's row, so one step is
// a table load and a shift, with no branch on the kind of byte. The error
// state is 0, which every row maps to itself.
enum : unsigned {
  kError = 0,
  kAccept = 6,
  kNeed1 = 12,     // one more continuation byte
  kNeed2 = 18,
  kNeed3 = 24,
  kAfterE0 = 30,   // A0..BF next, then one more: no overlong form
  kAfterED = 36,   // 80..9F next, then one more: no surrogate
  kAfterF0 = 42,   // 90..BF next, then two more: no overlong form
  kAfterF4 = 48,   // 80..8F next, then two more: nothing above U+10FFFF
};

constexpr std::array<std::uint64_t, 256> make_rows() {
  std::array<std::uint64_t, 256> rows{};
  auto on = [&](unsigned low, unsigned high, unsigned from, unsigned to) {
    for (unsigned byte = low; byte <= high; ++byte) rows[byte] |= std::uint64_t{to} << from;
  };
  on(0x00, 0x7F, kAccept, kAccept);
  on(0xC2, 0xDF, kAccept, kNeed1);
  on(0xE0, 0xE0, kAccept, kAfterE0);
  on(0xE1, 0xEC, kAccept, kNeed2);
  on(0xED, 0xED, kAccept, kAfterED);
  on(0xEE, 0xEF, kAccept, kNeed2);
  on(0xF0, 0xF0, kAccept, kAfterF0);
  on(0xF1, 0xF3, kAccept, kNeed3);
  on(0xF4, 0xF4, kAccept, kAfterF4);
  on(0x80, 0xBF, kNeed1, kAccept);
  on(0x80, 0xBF, kNeed2, kNeed1);
  on(0x80, 0xBF, kNeed3, kNeed2);
  on(0xA0, 0xBF, kAfterE0, kNeed1);
  on(0x80, 0x9F, kAfterED, kNeed1);
  on(0x90, 0xBF, kAfterF0, kNeed2);
  on(0x80, 0x8F, kAfterF4, kNeed2);
  return rows;
}

constexpr std::array<std::uint64_t, 256> kRows = make_rows();

// The state is the low 6 bits of the value; the bits above are left over
// from the row and ignored, which keeps the mask off the dependency chain
// (x86 shifts ignore them by themselves).
inline std::uint64_t step(std::uint64_t state, unsigned char byte) noexcept {
  return kRows[byte] >> (state & 63);
}

inline unsigned state_of(std::uint64_t state) noexcept { return state & 63; }

struct Walk {
  std::size_t length;  // bytes from pos that still begin a valid sequence
  bool complete;       // whether they are a whole one
};

// Steps through the character at pos until it is complete, or the next byte
// could not continue it, or the bytes end.
Walk walk_character(std::string_view bytes, std::size_t pos) noexcept {
  std::uint64_t state = kAccept;
  for (std::size_t i = pos; i < bytes.size(); ++i) {
    state = step(state, static_cast<unsigned char>(bytes[i]));
    if (state_of(state) == kError) return {i - pos, false};
    if (state_of(state) == kAccept) return {i + 1 - pos, true};
  }
  return {bytes.size() - pos, false};
}

// Length of the longest prefix of the sequence at pos that is still the start
// of some valid sequence (at least 1), for replacement by U+FFFD.
std::size_t invalid_prefix_length(std::string_view bytes, std::size_t pos) noexcept {
  const std::size_t length = walk_character(bytes, pos).length;
  return length == 0 ? 1 : length;
}

}  // namespace

std::size_t sequence_length(std::string_view bytes, std::size_t pos) noexcept {
  const Walk walk = walk_character(bytes, pos);
  return walk.complete ? walk.length : 0;
}

bool is_valid(std::string_view bytes) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* const end = p + bytes.size();
  std::uint64_t state = kAccept;
  while (end - p >= 16) {
    // Sixteen ASCII bytes between characters are skipped at once: the
    // common case for messages.
    std::uint64_t low, high;
    std::memcpy(&low, p, 8);
    std::memcpy(&high, p + 8, 8);
    if (state_of(state) == kAccept && ((low | high) & 0x8080808080808080ull) == 0) {
      p += 16;
      continue;
    }
    for (int i = 0; i < 16; ++i) state = step(state, p[i]);
    p += 16;
    if (state_of(state) == kError) return false;
  }
  while (p != end) state = step(state, *p++);
  return state_of(state) == kAccept;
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
      pos += invalid_prefix_length(bytes, pos);
    }
  }
  return out;
}

}  // namespace tavrin::utf8
