// SPDX-License-Identifier: MIT
// The frame encoder on any callsigns, path and message, with and without
// room in front of the message: every byte of the header and the path is
// where it belongs, the length is 36 plus the data length field, the kind
// byte matches the path, and a path or data too long for its field fails.
//
// Input: channel, flags, extra headroom, then NUL-separated fields: source,
// destination, each digipeater, and the message last.

#include <cstring>
#include <vector>

#include "agw/frame.h"
#include "fuzz_check.h"

using namespace tavrin;

namespace {

std::uint32_t u32_le(const std::uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

bool slot_holds(const std::uint8_t* slot, std::string_view callsign) {
  std::size_t kept = std::min<std::size_t>(callsign.size(), 9);
  if (std::memcmp(slot, callsign.data(), kept) != 0) return false;
  for (std::size_t i = kept; i < agw::kCallsignFieldSize; ++i)
    if (slot[i] != 0) return false;
  return true;
}

void check_data_length(const std::uint8_t* data, std::size_t size) {
  if (size < 9) return;
  std::uint64_t message_size;
  std::memcpy(&message_size, data + 1, 8);
  std::size_t digis = data[0];
  unsigned __int128 expected = message_size + static_cast<unsigned __int128>(digis ? 10 * digis + 1 : 0);
  auto length = agw::data_length(digis, message_size);
  if (expected > agw::kMaxDataLength) {
    CHECK(!length && length.error().text == "Frame data must be 4294967295 bytes or less", "length");
  } else {
    CHECK(length && *length == expected, "length");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  check_data_length(data, size);
  if (size < 3) return 0;
  const std::uint8_t channel = data[0], flags = data[1], extra = data[2];
  std::vector<std::string> fields = fuzz::split_at_nul(fuzz::as_text(data + 3, size - 3));
  while (fields.size() < 3) fields.insert(fields.begin(), "");
  const std::string from = fields.front(), to = fields[1], message = fields.back();
  std::vector<std::string> digis(fields.begin() + 2, fields.end() - 1);
  if ((flags & 4) && !digis.empty()) {  // a path past the count byte's reach, or just at it
    std::size_t target = 254 + (extra % 4);
    for (std::size_t i = 0; digis.size() < target; ++i) digis.push_back(digis[i]);
  }
  const std::size_t prefix = agw::frame_prefix_size(digis.size());
  std::size_t headroom = 0;
  switch (flags & 3) {
    case 0: headroom = 0; break;
    case 1: headroom = prefix; break;
    case 2: headroom = prefix + extra; break;
    case 3: headroom = extra < prefix ? extra : prefix - 1; break;
  }
  FrameBuffer buffer(headroom);
  CHECK(buffer.append(message), "append");
  auto frame = agw::build_unproto_frame(channel, from, to, digis, std::move(buffer));
  if (digis.size() > agw::kMaxDigipeaters) {
    CHECK(!frame, "path");
    auto* error = std::get_if<TextError>(&frame.error());
    CHECK(error && error->text == "Digipeater path must be 255 callsigns or less", "path");
    return 0;
  }
  CHECK(frame.has_value(), "frame");
  auto bytes = frame->bytes();
  const std::uint8_t* b = bytes.data();
  CHECK(bytes.size() >= agw::kHeaderSize, "size");
  const std::uint32_t length = u32_le(b + 28);
  const std::uint64_t path_bytes = digis.empty() ? 0 : 1 + 10 * digis.size();
  CHECK(bytes.size() == agw::kHeaderSize + length, "length field");
  CHECK(length == path_bytes + message.size(), "length field");
  CHECK(b[0] == channel, "channel");
  CHECK(b[4] == (digis.empty() ? 'M' : 'V'), "kind");
  CHECK(b[6] == 0xF0, "pid");
  for (int reserved : {1, 2, 3, 5, 7, 32, 33, 34, 35}) CHECK(b[reserved] == 0, "reserved");
  CHECK(slot_holds(b + 8, from), from);
  CHECK(slot_holds(b + 18, to), to);
  if (!digis.empty()) {
    CHECK(b[36] == digis.size(), "count");
    for (std::size_t i = 0; i < digis.size(); ++i)
      CHECK(slot_holds(b + 37 + 10 * i, digis[i]), digis[i]);
  }
  CHECK(std::memcmp(b + agw::kHeaderSize + path_bytes, message.data(), message.size()) == 0, message);
  return 0;
}
