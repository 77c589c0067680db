// SPDX-License-Identifier: MIT
#pragma once

// APRS messages that ask for an ack: ":ADDRESSEE:text{ID", the addressee
// padded with spaces to 9 characters, the ID 1 to 5 letters or digits. The
// addressee answers ":MYCALL   :ackID" (or rejID), MYCALL being the
// sender's callsign padded to 9. A reply-ack capable station writes the ID
// as "MM}AA", AA being the ID of a message it answers (or empty), in the
// request and in the ack alike: the ID is MM.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace tavrin::confirm {

struct AckRequest {
  std::string addressee;  // without its padding
  std::string id;
};

// The request, or why the message is not one (a text for the command-line
// error).
std::expected<AckRequest, std::string_view> parse_ack_request(std::string_view message);

enum class AckAnswer { ack, rej };
// Whether `info`, heard from `source`, answers the request sent by `mycall`.
std::optional<AckAnswer> answer_to(const AckRequest& request, std::string_view mycall,
                                   std::string_view source, std::string_view info);

}  // namespace tavrin::confirm
