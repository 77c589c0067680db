// SPDX-License-Identifier: MIT
#include "agw/frame.h"

#include <algorithm>

namespace tavrin::agw {
namespace {

// Builds one contiguous frame by writing the header and digipeater path into free space directly
// before the message. build_unproto_frame checks both size limits first, then secures the
// headroom, and only then prepends and fills it, so a frame that fails a limit is never partly
// written. AgwHeader::encode places the fields at fixed offsets, and the shifts in put_u32_le fix
// the byte order whatever the host's.
void put_u32_le(std::uint8_t* out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

CallsignField::CallsignField(std::string_view callsign) {
  // Stopping one short of the field leaves its last byte at the zero set by the member
  // initialiser: a 12-character text keeps 9.
  std::size_t count = std::min(callsign.size(), bytes.size() - 1);
  // copy_n, not memcpy: an empty view may hold a null pointer.
  std::copy_n(callsign.begin(), count, bytes.begin());
}

void AgwHeader::encode(std::span<std::uint8_t, kHeaderSize> out) const {
  // Must come first: it zeroes the gaps and reserved bytes that no later line writes.
  std::fill(out.begin(), out.end(), 0);
  out[kRadioPortOffset] = radio_port;
  out[kDataKindOffset] = static_cast<std::uint8_t>(data_kind);
  out[kPidOffset] = kPidNoLayer3;
  std::copy(source.bytes.begin(), source.bytes.end(), out.begin() + kSourceOffset);
  std::copy(destination.bytes.begin(), destination.bytes.end(), out.begin() + kDestinationOffset);
  put_u32_le(out.data() + kDataLengthOffset, data_length);
}

std::expected<void, TextError> check_path_length(std::size_t digipeater_count) {
  if (digipeater_count > kMaxDigipeaters)
    return std::unexpected(TextError{kPathTooLong});
  return {};
}

std::expected<std::uint32_t, TextError> data_length(std::size_t digipeater_count,
                                                    std::uint64_t message_size) {
  // Counts what follows the header: 2 digipeaters and 100 message bytes give 57 - 36 + 100 = 121.
  std::uint64_t length = frame_prefix_size(digipeater_count) - kHeaderSize + message_size;
  // The second test catches a message size so large that the 64-bit sum wraps to a small length.
  if (length > kMaxDataLength || message_size > kMaxDataLength)
    return std::unexpected(TextError{kDataTooLong});
  return static_cast<std::uint32_t>(length);
}

std::expected<UnprotoFrame, RunError> build_unproto_frame(std::uint8_t channel,
                                                          std::string_view from_call,
                                                          std::string_view to_call,
                                                          std::span<const std::string> digis,
                                                          FrameBuffer message) {
  // Bounds the count before it enters the size arithmetic and is narrowed to one byte below.
  if (auto path = check_path_length(digis.size()); !path) return std::unexpected(path.error());
  auto length = data_length(digis.size(), message.size());
  if (!length) return std::unexpected(length.error());
  const std::size_t prefix = frame_prefix_size(digis.size());

  if (message.headroom() < prefix) {
    FrameBuffer roomy(prefix);
    if (!roomy.append(message.text())) return std::unexpected(out_of_memory());
    message = std::move(roomy);
  } else if (!message.reserve(message.size())) {  // allocates the headroom of an empty buffer
    return std::unexpected(out_of_memory());
  }
  // Taken after the branches above, which may give the message another block.
  std::uint8_t* out = message.prepend(prefix);

  AgwHeader header{channel, digis.empty() ? 'M' : 'V', CallsignField(from_call),
                   CallsignField(to_call), *length};
  header.encode(std::span<std::uint8_t, kHeaderSize>(out, kHeaderSize));
  if (!digis.empty()) {
    // Count byte and slots fill the rest of the prefix exactly: with 2 digipeaters, 36 + 1 + 20 =
    // 57, where the message begins.
    std::uint8_t* slot = out + kHeaderSize;
    *slot++ = static_cast<std::uint8_t>(digis.size());
    for (const std::string& digi : digis) {
      CallsignField field(digi);
      slot = std::copy(field.bytes.begin(), field.bytes.end(), slot);
    }
  }
  return UnprotoFrame(std::move(message));
}

}  // namespace tavrin::agw

