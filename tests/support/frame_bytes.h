// SPDX-License-Identifier: MIT
#pragma once

// Frame bytes typed in from the frame layout, never made by the encoder, for
// tests that check what a run delivered.

#include <cstdint>
#include <string>

// The header of a frame from ABC to XYZ (the callsigns of send_args): the
// radio port, the data kind, the PID 0xF0, the two callsign fields, the data
// length little-endian, reserved zeros.
inline std::string frame_header(std::uint8_t channel, char kind, std::uint32_t length) {
  std::string h(36, '\0');
  h[0] = static_cast<char>(channel);
  h[4] = kind;
  h[6] = '\xF0';
  h.replace(8, 3, "ABC");
  h.replace(18, 3, "XYZ");
  for (int i = 0; i < 4; ++i) h[28 + i] = static_cast<char>(length >> (8 * i));
  return h;
}
