// SPDX-License-Identifier: MIT
#pragma once

// What the engine's reports say about a frame: the monitor text of its 'T'
// (sent) and 'U' (heard) frames, and the AX.25 frame of its raw 'K' frames.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::confirm {

// " 1:Fm N0CALL-10 To APZTAV Via WIDE2-1 <UI pid=F0 Len=11 PF=0 >[17:00:04]\r"
// then the info bytes, "\r" and a NUL.
struct MonitorText {
  unsigned port_number = 0;  // as shown: the radio port + 1
  std::string source;
  std::string destination;
  std::vector<std::string> via;  // without marks
  // The engine's time of the report, HH:MM:SS (or with a date before it):
  // digits and the separators ":-/. " alone, else empty.
  std::string time;
  std::string info;
};
// An engine whose Len= counts more than the info (LinBPQ: 4) gives that as
// `length_more`; bytes after the info are not read.
std::optional<MonitorText> parse_monitor_text(std::string_view data, unsigned length_more = 0);

// A raw frame: the port byte, then addresses of 7 bytes (six characters
// shifted left one bit, then the SSID byte; H bit 0x80 on a repeater that
// has sent it, extension bit 0x01 on the last), control, PID and info.
struct RawFrame {
  std::string destination;
  std::string source;
  struct Repeater {
    std::string call;
    bool repeated = false;
  };
  std::vector<Repeater> path;
  std::string info;
};
std::optional<RawFrame> parse_raw_frame(std::string_view data);

// Callsigns as an engine shows them: an SSID of 0 is left off.
bool same_station(std::string_view a, std::string_view b);

// The engine's text as it may reach a terminal: without escape sequences,
// other control characters or bytes above 0x7E, at most 64 bytes.
std::string terminal_safe(std::string_view engine_text);

}  // namespace tavrin::confirm
