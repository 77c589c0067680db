// SPDX-License-Identifier: MIT
#include "cli/validators.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>

#include "cli/unicode_tables.h"
#include "util/decimal.h"
#include "util/utf8.h"

namespace tavrin::command_line {
namespace {

// The one message of each check; the value's text goes between the parts.
// Keep the limits they state in step with the constants beside them.
constexpr std::string_view kIpMessage = "Invalid IP address format: ";
constexpr std::string_view kPortMessage[] = {"Invalid port number: ", ". Port must be greater than 0."};
constexpr unsigned kMaxPort = 65535;
constexpr std::string_view kChannelMessage[] = {"Invalid channel: ", ". Channel must be between 0 and 255."};
constexpr unsigned kMaxChannel = 255;
static_assert(states_decimal(kChannelMessage[1], kMaxChannel));
// tavrin-confirm's bounds: each wait for a report, in seconds, and the sends
// of a message wanting an ack.
constexpr std::string_view kWaitMessage[] = {"Invalid wait: ", ". Wait must be between 1 and 86400 seconds."};
constexpr unsigned kMaxWait = 86400;
static_assert(states_decimal(kWaitMessage[1], kMaxWait));
constexpr std::string_view kSpacingMessage[] = {"Invalid spacing: ",
                                                ". Spacing must be between 1 and 86400 seconds."};
static_assert(states_decimal(kSpacingMessage[1], kMaxWait));
constexpr std::string_view kDeadlineMessage[] = {"Invalid deadline: ",
                                                 ". Deadline must be between 1 and 86400 seconds."};
static_assert(states_decimal(kDeadlineMessage[1], kMaxWait));
constexpr std::string_view kTriesMessage[] = {"Invalid tries: ", ". Tries must be between 1 and 100."};
constexpr unsigned kMaxTries = 100;
static_assert(states_decimal(kTriesMessage[1], kMaxTries));
// Bytes of UTF-8, whatever the text calls them.
constexpr std::size_t kMaxCallsignBytes = 9;
constexpr std::string_view kCallsignMessage =
    "Callsign must be 9 characters or less and can only contain alphanumeric characters and dashes";
static_assert(states_decimal(kCallsignMessage, kMaxCallsignBytes));

std::string with_value(std::string_view before, std::string_view value, std::string_view after = {}) {
  std::string out;
  out.reserve(before.size() + value.size() + after.size());
  out.append(before).append(value).append(after);
  return out;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (is_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// An unsigned decimal number no greater than max: one leading "+" may be
// dropped, then ASCII digits only. Overflow is caught digit by digit, so any
// number of leading zeros passes.
std::optional<unsigned> read_unsigned(std::string_view text, unsigned max) {
  if (text.empty() || text == "+" || text == "-") return std::nullopt;
  if (text.front() == '+') text.remove_prefix(1);
  unsigned value = 0;
  for (char c : text) {
    if (!is_digit(c)) return std::nullopt;
    unsigned digit = static_cast<unsigned>(c - '0');
    if (value > max / 10) return std::nullopt;
    value *= 10;
    if (value > max - digit) return std::nullopt;
    value += digit;
  }
  return value;
}

// A number from 1 to max as read_unsigned reads it, or the message with the
// text between its two parts.
std::expected<unsigned, std::string> read_positive(std::string_view text, unsigned max,
                                                   const std::string_view (&message)[2]) {
  auto value = read_unsigned(text, max);
  if (!value || *value == 0) return std::unexpected(with_value(message[0], text, message[1]));
  return *value;
}

// Reads the text from a position on, byte by byte; any byte that is not the
// expected ASCII character simply fails the match.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  bool at_end() const { return pos_ == text_.size(); }
  std::size_t pos() const { return pos_; }
  void seek(std::size_t pos) { pos_ = pos; }
  char peek(std::size_t ahead = 0) const {
    return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0';
  }
  void skip(std::size_t count) { pos_ += count; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// Dotted decimal: four numbers of 1 to 3 digits, no leading zero, at most
// 255, separated by single dots. Leaves the reader after the fourth number.
std::optional<std::array<std::uint8_t, 4>> read_ipv4(Reader& in) {
  std::array<std::uint8_t, 4> octets{};
  for (int i = 0; i < 4; ++i) {
    if (i > 0) {
      if (in.peek() != '.') return std::nullopt;
      in.skip(1);
    }
    unsigned value = 0;
    int digits = 0;
    for (; is_digit(in.peek()); ++digits, in.skip(1)) {
      if (digits == 3) return std::nullopt;
      if (digits == 1 && value == 0) return std::nullopt;  // a leading zero
      value = value * 10 + static_cast<unsigned>(in.peek() - '0');
    }
    if (digits == 0 || value > 255) return std::nullopt;
    octets[i] = static_cast<std::uint8_t>(value);
  }
  return octets;
}

// The text forms of RFC 4291, section 2.2: eight groups of 1 to 4 hex
// digits, or fewer around one "::", with an optional dotted-decimal tail in
// place of the last two groups. The whole text must be the address.
std::optional<std::array<std::uint8_t, 16>> read_ipv6(std::string_view text) {
  Reader in(text);
  std::array<std::uint16_t, 8> groups{};
  int count = 0;       // explicit groups, a dotted tail counting as two
  int gap_at = -1;     // group index where "::" stands
  if (in.peek() == ':' && in.peek(1) == ':') {
    gap_at = 0;
    in.skip(2);
  }
  while (!in.at_end()) {
    // One element: a group, or the dotted tail (which must end the text).
    std::size_t start = in.pos();
    int digits = 0;
    while (hex_value(in.peek(digits)) >= 0) ++digits;
    if (in.peek(digits) == '.') {
      auto octets = read_ipv4(in);
      if (!octets || !in.at_end() || count + 2 > 8) return std::nullopt;
      groups[count++] = static_cast<std::uint16_t>((*octets)[0] << 8 | (*octets)[1]);
      groups[count++] = static_cast<std::uint16_t>((*octets)[2] << 8 | (*octets)[3]);
      break;
    }
    if (digits == 0 || digits > 4 || count == 8) return std::nullopt;
    unsigned value = 0;
    for (int i = 0; i < digits; ++i) value = value << 4 | static_cast<unsigned>(hex_value(in.peek(i)));
    groups[count++] = static_cast<std::uint16_t>(value);
    in.seek(start + static_cast<std::size_t>(digits));

    if (in.at_end()) break;
    if (in.peek() != ':') return std::nullopt;
    if (in.peek(1) == ':') {
      if (gap_at >= 0) return std::nullopt;
      gap_at = count;
      in.skip(2);
    } else {
      in.skip(1);
      if (in.at_end()) return std::nullopt;  // a lone trailing ":"
    }
  }
  // "::" stands for at least one zero group.
  if (gap_at >= 0 ? count > 7 : count != 8) return std::nullopt;

  // The groups after "::" move to the end; the zeros of the gap stay between.
  if (gap_at >= 0) {
    std::copy_backward(groups.begin() + gap_at, groups.begin() + count, groups.end());
    std::fill(groups.begin() + gap_at, groups.end() - (count - gap_at), std::uint16_t{0});
  }
  std::array<std::uint8_t, 16> bytes{};
  for (std::size_t i = 0; i < groups.size(); ++i) {
    bytes[2 * i] = static_cast<std::uint8_t>(groups[i] >> 8);
    bytes[2 * i + 1] = static_cast<std::uint8_t>(groups[i]);
  }
  return bytes;
}

bool is_callsign_char(char32_t c) {
  if (c < 0x80) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  }
  return unicode::in_ranges(unicode::kCallsignRanges, c);
}

}  // namespace

std::expected<IpAddress, std::string> parse_ip_address(std::string_view text) {
  Reader in(text);
  if (auto octets = read_ipv4(in)) {
    if (in.at_end()) return IpAddress::v4(*octets);
  } else if (auto bytes = read_ipv6(text)) {
    return IpAddress::v6(*bytes);
  }
  return std::unexpected(with_value(kIpMessage, text));
}

std::expected<std::uint16_t, std::string> parse_port(std::string_view text) {
  auto value = read_positive(text, kMaxPort, kPortMessage);
  if (!value) return std::unexpected(std::move(value.error()));
  return static_cast<std::uint16_t>(*value);
}

std::expected<std::uint8_t, std::string> parse_channel(std::string_view text) {
  auto value = read_unsigned(text, kMaxChannel);
  if (!value) return std::unexpected(with_value(kChannelMessage[0], text, kChannelMessage[1]));
  return static_cast<std::uint8_t>(*value);
}

std::expected<std::uint32_t, std::string> parse_wait(std::string_view text) {
  return read_positive(text, kMaxWait, kWaitMessage);
}

std::expected<std::uint32_t, std::string> parse_spacing(std::string_view text) {
  return read_positive(text, kMaxWait, kSpacingMessage);
}

std::expected<std::uint32_t, std::string> parse_deadline(std::string_view text) {
  return read_positive(text, kMaxWait, kDeadlineMessage);
}

std::expected<std::uint32_t, std::string> parse_tries(std::string_view text) {
  return read_positive(text, kMaxTries, kTriesMessage);
}

std::expected<std::string, std::string> parse_callsign(std::string_view text) {
  auto rejected = [] { return std::unexpected(std::string(kCallsignMessage)); };
  if (text.size() > kMaxCallsignBytes) return rejected();
  for (std::size_t pos = 0; pos < text.size();) {
    // The parser hands over valid UTF-8 only; anything else is no callsign.
    if (utf8::sequence_length(text, pos) == 0) return rejected();
    if (!is_callsign_char(utf8::next(text, pos))) return rejected();
  }
  return std::string(text);
}

}  // namespace tavrin::command_line
