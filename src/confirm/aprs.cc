// SPDX-License-Identifier: MIT
#include "confirm/aprs.h"

#include <algorithm>

#include "confirm/monitor.h"

namespace tavrin::confirm {

namespace {

// Handles both ends of an acked APRS exchange. parse_ack_request takes the addressee and ID out of
// the message to be sent, and answer_to holds each heard frame against that pair. Both rely on one
// fixed layout, ':' at index 0, nine characters, ':' at index 10, so the text starts at index 11.
constexpr std::size_t kAddresseeSize = 9;
constexpr std::size_t kMaxIdSize = 5;

bool is_ascii_alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::string_view without_padding(std::string_view field) {
  while (field.ends_with(' ')) field.remove_suffix(1);
  return field;
}

}  // namespace

std::expected<AckRequest, std::string_view> parse_ack_request(std::string_view message) {
  // The size test comes first, because the reads at fixed indexes after it need at least 11
  // characters.
  if (message.size() < kAddresseeSize + 2 || message[0] != ':' ||
      message[kAddresseeSize + 1] != ':' ||
      without_padding(message.substr(1, kAddresseeSize)).empty())
    return std::unexpected(
        "an APRS message to be acked begins with ':', the addressee padded with spaces to 9 "
        "characters, and ':'");
  // The last '{' opens the ID, so the text may hold earlier ones. One inside the addressee field
  // counts as none, and the empty ID is refused below.
  const std::size_t brace = message.rfind('{');
  std::string_view id =
      brace == std::string_view::npos || brace < kAddresseeSize + 2 ? std::string_view()
                                                                     : message.substr(brace + 1);
  // A reply-ack: "{MM}AA", the message's ID, then the ID of the message it
  // answers, or nothing.
  std::string_view answered;
  // "{12}AB" gives answered "AB" and id "12"; answered has to be taken before id is cut. It is
  // checked for form but not returned.
  if (const std::size_t close = id.find('}'); close != std::string_view::npos) {
    answered = id.substr(close + 1);
    id = id.substr(0, close);
  }
  if (id.empty() || id.size() > kMaxIdSize || !std::all_of(id.begin(), id.end(), is_ascii_alnum) ||
      answered.size() > kMaxIdSize ||
      !std::all_of(answered.begin(), answered.end(), is_ascii_alnum))
    return std::unexpected(
        "an APRS message to be acked ends in '{' and its ID, 1 to 5 letters or digits");
  return AckRequest{std::string(without_padding(message.substr(1, kAddresseeSize))),
                    std::string(id)};
}

std::optional<AckAnswer> answer_to(const AckRequest& request, std::string_view mycall,
                                   std::string_view source, std::string_view info) {
  if (!same_station(source, request.addressee)) return std::nullopt;
  if (info.size() < kAddresseeSize + 2 || info[0] != ':' || info[kAddresseeSize + 1] != ':')
    return std::nullopt;
  if (!same_station(without_padding(info.substr(1, kAddresseeSize)), mycall)) return std::nullopt;
  std::string_view body = info.substr(kAddresseeSize + 2);
  // Trailing line ends and spaces would make the exact ID comparison below fail.
  while (!body.empty() && (body.back() == '\r' || body.back() == '\n' || body.back() == ' '))
    body.remove_suffix(1);
  // The ID alone, or as a reply-ack gives it: "ackMM}AA".
  std::string_view id = body.substr(std::min<std::size_t>(3, body.size()));
  // "ack12}AB" has become "12}AB" here and ends as "12".
  if (const std::size_t close = id.find('}'); close != std::string_view::npos)
    id = id.substr(0, close);
  // The comparison is exact, case included. An ID from parse_ack_request is never empty, so a bare
  // "ack" stops here.
  if (id != request.id) return std::nullopt;
  if (body.starts_with("ack")) return AckAnswer::ack;
  if (body.starts_with("rej")) return AckAnswer::rej;
  return std::nullopt;
}

}  // namespace tavrin::confirm
