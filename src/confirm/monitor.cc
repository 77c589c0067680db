// SPDX-License-Identifier: MIT
#include "confirm/monitor.h"

#include <algorithm>
#include <charconv>

#include "cli/texts.h"

namespace tavrin::confirm {

namespace {

// Turns the engine's monitor text and raw AX.25 frames into structs, and compares and cleans the
// strings taken from them. The text parser works through a view that the small take helpers
// shorten from the front, so its steps must follow the order of the text. Both parsers return
// nullopt when a required part is absent or too short.
bool take(std::string_view& text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return false;
  text.remove_prefix(prefix.size());
  return true;
}

// The text up to the next space (or the end), taken off `text`.
std::string_view take_word(std::string_view& text) {
  const std::size_t space = std::min(text.find(' '), text.size());
  const std::string_view word = text.substr(0, space);
  text.remove_prefix(space);
  return word;
}

// On failure, including a number too large for `out`, both arguments keep their values. from_chars
// skips no leading spaces, so the caller strips them first.
template <class Number>
bool take_number(std::string_view& text, Number& out) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  if (error != std::errc()) return false;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return true;
}

constexpr std::size_t kMaxTimeSize = 32;
constexpr std::size_t kMaxShown = 64;
constexpr std::size_t kAddressSize = 7;
constexpr std::size_t kMaxAddresses = 10;  // destination, source, 8 repeaters

// `bytes` must hold at least 7 bytes. The shift undoes the address encoding: 0x9C gives 'N', and
// an SSID byte of 0x74 gives 0x3A, masked to 10, shown as "-10". The mask drops the flag bits
// above the SSID.
std::string address_text(std::string_view bytes) {
  std::string call;
  for (std::size_t i = 0; i < 6; ++i) {
    const char c = static_cast<char>(static_cast<unsigned char>(bytes[i]) >> 1);
    if (c != ' ') call += c;
  }
  const unsigned ssid = (static_cast<unsigned char>(bytes[6]) >> 1) & 0x0F;
  if (ssid != 0) {
    call += '-';
    call += std::to_string(ssid);
  }
  return call;
}

}  // namespace

std::optional<MonitorText> parse_monitor_text(std::string_view data, unsigned length_more) {
  const std::size_t head_end = data.find('\r');
  // Only the first "\r" ends the header; later ones may belong to the info.
  if (head_end == std::string_view::npos) return std::nullopt;
  std::string_view head = data.substr(0, head_end);
  std::string_view body = data.substr(head_end + 1);

  MonitorText out;
  while (take(head, " ")) {}
  if (!take_number(head, out.port_number) || !take(head, ":Fm ")) return std::nullopt;
  out.source = take_word(head);
  if (!take(head, " To ")) return std::nullopt;
  out.destination = take_word(head);
  if (take(head, " Via ")) {
    std::string_view list = take_word(head);
    for (std::size_t comma; (comma = list.find(',')) != std::string_view::npos;) {
      out.via.emplace_back(list.substr(0, comma));
      list.remove_prefix(comma + 1);
    }
    // What follows the last comma, or the whole list when it has none.
    out.via.emplace_back(list);
  }
  if (head.ends_with(']')) {
    const std::size_t open = head.rfind('[');
    const std::string_view time =
        open == std::string_view::npos ? std::string_view()
                                       : head.substr(open + 1, head.size() - open - 2);
    // A time that fails this test is left empty, and the report still counts.
    if (time.size() <= kMaxTimeSize && std::all_of(time.begin(), time.end(), [](char c) {
          return (c >= '0' && c <= '9') || std::string_view(":-/. ").contains(c);
        }))
      out.time = time;
  }
  // The info is Len bytes long, whatever bytes it holds; without a Len,
  // what comes before the closing "\r" and NUL.
  if (const std::size_t len = head.find("Len="); len != std::string_view::npos) {
    head.remove_prefix(len + 4);
    std::size_t size = 0;
    // The order matters: testing against length_more first keeps the unsigned subtraction from
    // wrapping. With Len=15 and length_more 4, the info is 11 bytes.
    if (!take_number(head, size) || size < length_more || size - length_more > body.size())
      return std::nullopt;
    size -= length_more;
    out.info = body.substr(0, size);
  } else {
    // The NUL comes last, so it goes first; at most one "\r" is cut, and an earlier one stays in
    // the info.
    if (body.ends_with('\0')) body.remove_suffix(1);
    if (body.ends_with('\r')) body.remove_suffix(1);
    out.info = body;
  }
  return out;
}

std::optional<RawFrame> parse_raw_frame(std::string_view data) {
  if (data.empty()) return std::nullopt;
  data.remove_prefix(1);  // the port and KISS command byte
  std::vector<std::string_view> addresses;
  for (bool last = false; !last;) {
    // Bounds the loop when no address has the extension bit set.
    if (data.size() < kAddressSize || addresses.size() == kMaxAddresses) return std::nullopt;
    addresses.push_back(data.substr(0, kAddressSize));
    last = (static_cast<unsigned char>(data[kAddressSize - 1]) & 0x01) != 0;
    data.remove_prefix(kAddressSize);
  }
  if (addresses.size() < 2 || data.size() < 2) return std::nullopt;  // control and PID
  RawFrame out;
  out.destination = address_text(addresses[0]);
  out.source = address_text(addresses[1]);
  for (std::size_t i = 2; i < addresses.size(); ++i)
    out.path.push_back({address_text(addresses[i]),
                        (static_cast<unsigned char>(addresses[i][6]) & 0x80) != 0});
  out.info = data.substr(2);
  return out;
}

// Only a whole "-0" suffix is cut, so "N0CALL-10" keeps its SSID. Letter case counts.
bool same_station(std::string_view a, std::string_view b) {
  if (a.ends_with("-0")) a.remove_suffix(2);
  if (b.ends_with("-0")) b.remove_suffix(2);
  return a == b;
}

std::string terminal_safe(std::string_view engine_text) {
  std::string without;
  // Sequences go before the byte filter, which would drop only the ESC and leave the rest, such as
  // "[31m", as text.
  command_line::append_without_escape_sequences(without, engine_text);
  std::string out;
  for (char c : without) {
    if (out.size() == kMaxShown) break;
    if (c >= 0x20 && c <= 0x7E) out += c;
  }
  return out;
}

}  // namespace tavrin::confirm
