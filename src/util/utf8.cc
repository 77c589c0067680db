// SPDX-License-Identifier: MIT
#include "util/utf8.h"

#if defined(__x86_64__)
#include <cpuid.h>
#endif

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
  Checker checker;
  checker.feed(bytes);
  return checker.complete();
}

namespace {

// The DFA over [p, end) from `state`; stops early in the error state.
std::uint64_t run(std::uint64_t state, const unsigned char* p, const unsigned char* end) noexcept {
  while (end - p >= 16) {
    // Sixteen ASCII bytes between characters are skipped at once.
    std::uint64_t low, high;
    std::memcpy(&low, p, 8);
    std::memcpy(&high, p + 8, 8);
    if (state_of(state) == kAccept && ((low | high) & 0x8080808080808080ull) == 0) {
      p += 16;
      continue;
    }
    for (int i = 0; i < 16; ++i) state = step(state, p[i]);
    p += 16;
    if (state_of(state) == kError) return kError;
  }
  while (p != end) state = step(state, *p++);
  return state_of(state);
}

// Past its first bytes, a long piece is checked a block of bytes at a time
// with the compiler's vectors, on targets that have vector registers. Each
// byte is judged by itself and the three bytes before it: a continuation
// byte (80..BF) must stand where an earlier lead byte asks for one and
// nowhere else, the bytes C0, C1 and F5..FF never stand, and the byte after
// E0, ED, F0 or F4 keeps to its narrower range. The DFA checks the rest.
#if defined(__SSE2__) || defined(__ARM_NEON)
#define TAVRIN_UTF8_VECTORS 1
// Vectors wider than the baseline registers only ever live inside functions
// built for them.
#pragma GCC diagnostic ignored "-Wpsabi"

template <typename Bytes>
[[gnu::always_inline]] inline Bytes load(const unsigned char* p) noexcept {
  Bytes v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// A nonzero lane for each byte at p that breaks a rule.
// REQUIRES: the three bytes before p are readable and were checked.
template <typename Bytes>
[[gnu::always_inline]] inline Bytes faults(const unsigned char* p) noexcept {
  const Bytes v = load<Bytes>(p), v1 = load<Bytes>(p - 1), v2 = load<Bytes>(p - 2),
              v3 = load<Bytes>(p - 3);
  const Bytes continuation = (v & 0xC0) == 0x80;
  const Bytes wanted = (v1 >= 0xC0) | (v2 >= 0xE0) | (v3 >= 0xF0);
  return (continuation ^ wanted) | (v >= 0xF5) | ((v & 0xFE) == 0xC0) |
         ((v1 == 0xE0) & (v < 0xA0)) | ((v1 == 0xED) & (v > 0x9F)) |
         ((v1 == 0xF0) & (v < 0x90)) | ((v1 == 0xF4) & (v > 0x8F));
}

template <typename Bytes>
[[gnu::always_inline]] inline bool any(const Bytes& v) noexcept {
  std::uint64_t lanes[sizeof v / 8];
  std::memcpy(lanes, &v, sizeof lanes);
  std::uint64_t all = 0;
  for (std::uint64_t lane : lanes) all |= lane;
  return all != 0;
}

// Checks 64-byte blocks from p while they fit before end; returns where it
// stopped, or null at the first fault.
template <typename Bytes>
[[gnu::always_inline]] inline const unsigned char* scan(const unsigned char* p,
                                                       const unsigned char* end) noexcept {
  constexpr std::size_t kStep = sizeof(Bytes);
  for (; end - p >= 64; p += 64) {
    Bytes found = faults<Bytes>(p);
    for (std::size_t k = kStep; k < 64; k += kStep) found |= faults<Bytes>(p + k);
    if (any(found)) return nullptr;
  }
  return p;
}

using Bytes16 = unsigned char __attribute__((vector_size(16)));
const unsigned char* scan_baseline(const unsigned char* p, const unsigned char* end) noexcept {
  return scan<Bytes16>(p, end);
}

#if defined(__x86_64__)
// Twice the width where the processor has AVX2, chosen once at run time.
using Bytes32 = unsigned char __attribute__((vector_size(32)));
[[gnu::target("avx2")]] const unsigned char* scan_avx2(const unsigned char* p,
                                                       const unsigned char* end) noexcept {
  return scan<Bytes32>(p, end);
}

// Asked only when a long text is first checked, not at start-up: cpuid is
// slow under a hypervisor, and the typical run never needs the answer.
bool has_avx2() noexcept {
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_OSXSAVE) || !(c & bit_AVX)) return false;
  unsigned low, high;
  __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  if ((low & 6) != 6) return false;  // the system saves the vector registers
  return __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & bit_AVX2) != 0;
}

const unsigned char* scan_blocks(const unsigned char* p, const unsigned char* end) noexcept {
  static const bool avx2 = has_avx2();
  return avx2 ? scan_avx2(p, end) : scan_baseline(p, end);
}
#else
const unsigned char* scan_blocks(const unsigned char* p, const unsigned char* end) noexcept {
  return scan_baseline(p, end);
}
#endif
#endif

}  // namespace

void Checker::feed(std::string_view bytes) noexcept {
  static_assert(kAccept == 6, "Checker starts in the accept state");
  if (state_ == kError) return;
  const auto* const begin = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* const end = begin + bytes.size();
#ifdef TAVRIN_UTF8_VECTORS
  // The first bytes go through the DFA, so that the blocks always have three
  // checked bytes of this piece behind them.
  constexpr std::size_t kLead = 16;
  if (bytes.size() >= kLead + 64) {
    std::uint64_t state = run(state_, begin, begin + kLead);
    const unsigned char* p = state == kError ? nullptr : scan_blocks(begin + kLead, end);
    if (p == nullptr) {
      state_ = kError;
      return;
    }
    // The DFA takes over at the start of the last character checked.
    const unsigned char* start = p - 1;
    while (start > p - 4 && (*start & 0xC0) == 0x80) --start;
    state_ = static_cast<unsigned>(run(kAccept, start, end));
    return;
  }
#endif
  state_ = static_cast<unsigned>(run(state_, begin, end));
}

bool Checker::complete() const noexcept { return state_ == kAccept; }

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

std::string_view next_lossy_piece(std::string_view bytes, std::size_t& pos) noexcept {
  if (std::size_t length = sequence_length(bytes, pos); length != 0) {
    pos += length;
    return bytes.substr(pos - length, length);
  }
  pos += invalid_prefix_length(bytes, pos);
  return "\xEF\xBF\xBD";
}

std::string lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t pos = 0; pos < bytes.size();) out += next_lossy_piece(bytes, pos);
  return out;
}

}  // namespace tavrin::utf8
