// SPDX-License-Identifier: MIT
#pragma once

// The AGWPE unproto frame: a 36-byte header followed by the data, in its
// plain form 'M' and its digipeater form 'V'.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "util/decimal.h"
#include "util/frame_buffer.h"
#include "util/run_error.h"

namespace tavrin::agw {

inline constexpr std::size_t kCallsignFieldSize = 10;

// The header: a byte for the radio port, the data kind and the PID, each
// followed by zero bytes; the source and destination callsign fields; the
// data length, 32-bit little-endian; four reserved zero bytes.
inline constexpr std::size_t kHeaderSize = 36;
inline constexpr std::size_t kRadioPortOffset = 0;    // then 3 zero bytes
inline constexpr std::size_t kDataKindOffset = 4;     // then 1 zero byte
inline constexpr std::size_t kPidOffset = 6;          // then 1 zero byte
inline constexpr std::size_t kSourceOffset = 8;
inline constexpr std::size_t kDestinationOffset = kSourceOffset + kCallsignFieldSize;
inline constexpr std::size_t kDataLengthOffset = kDestinationOffset + kCallsignFieldSize;
inline constexpr std::size_t kDataLengthSize = 4;
inline constexpr std::size_t kReservedOffset = kDataLengthOffset + kDataLengthSize;
inline constexpr std::size_t kReservedSize = 4;
static_assert(kDestinationOffset == 18 && kDataLengthOffset == 28 && kReservedOffset == 32);
static_assert(kReservedOffset + kReservedSize == kHeaderSize);

inline constexpr std::uint8_t kPidNoLayer3 = 0xF0;

// Keep each text in step with the limit beside it.
inline constexpr std::size_t kMaxDigipeaters = 255;  // the count byte
inline constexpr std::string_view kPathTooLong = "Digipeater path must be 255 callsigns or less";
static_assert(states_decimal(kPathTooLong, kMaxDigipeaters));
inline constexpr std::uint64_t kMaxDataLength = 0xFFFF'FFFF;  // the length field
inline constexpr std::string_view kDataTooLong = "Frame data must be 4294967295 bytes or less";
static_assert(states_decimal(kDataTooLong, kMaxDataLength));
static_assert(kMaxDataLength == (std::uint64_t{1} << (8 * kDataLengthSize)) - 1);

// The first bytes of a callsign's text, at most 9, then zero bytes.
struct CallsignField {
  std::array<std::uint8_t, kCallsignFieldSize> bytes{};

  explicit CallsignField(std::string_view callsign);
};

struct AgwHeader {
  std::uint8_t radio_port;
  char data_kind;  // 'M' or 'V'
  CallsignField source;
  CallsignField destination;
  std::uint32_t data_length;

  // Writes the 36 bytes, integers little-endian, reserved bytes zero.
  void encode(std::span<std::uint8_t, kHeaderSize> out) const;
};

// The bytes of one transmission, header and data, in one contiguous block.
class UnprotoFrame {
 public:
  explicit UnprotoFrame(FrameBuffer buffer) : buffer_(std::move(buffer)) {}
  std::span<const std::uint8_t> bytes() const { return buffer_.bytes(); }

 private:
  FrameBuffer buffer_;
};

// Bytes that go in front of the message: the header, and in the 'V' form
// the count byte and one slot per digipeater. A message read into a
// FrameBuffer with this much headroom is framed without being moved.
constexpr std::size_t frame_prefix_size(std::size_t digipeater_count) {
  return kHeaderSize + (digipeater_count == 0 ? 0 : 1 + kCallsignFieldSize * digipeater_count);
}

// Fails when the path does not fit the count byte.
std::expected<void, TextError> check_path_length(std::size_t digipeater_count);

// The value of the data-length field, or the failure when it does not fit.
std::expected<std::uint32_t, TextError> data_length(std::size_t digipeater_count,
                                                    std::uint64_t message_size);

// Frames the message in place when it has the headroom, else in a new block.
// Fails when the path or the data does not fit its field; such a frame would
// go on the air corrupted.
std::expected<UnprotoFrame, RunError> build_unproto_frame(std::uint8_t channel,
                                                          std::string_view from_call,
                                                          std::string_view to_call,
                                                          std::span<const std::string> digis,
                                                          FrameBuffer message);

}  // namespace tavrin::agw
