// Placeholder checks until the real validators land.
#include "cli/validators.h"

#include <arpa/inet.h>

#include <charconv>

namespace cli {

std::expected<IpAddress, std::string> parse_ip_address(std::string_view text) {
  std::string copy(text);
  std::array<std::uint8_t, 16> bytes{};
  if (inet_pton(AF_INET, copy.c_str(), bytes.data()) == 1)
    return IpAddress::v4({bytes[0], bytes[1], bytes[2], bytes[3]});
  if (inet_pton(AF_INET6, copy.c_str(), bytes.data()) == 1) return IpAddress::v6(bytes);
  return std::unexpected("Invalid IP address format: " + copy);
}

std::expected<std::uint16_t, std::string> parse_port(std::string_view text) {
  std::uint16_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value == 0)
    return std::unexpected("Invalid port number: " + std::string(text) + ". Port must be greater than 0.");
  return value;
}

std::expected<std::uint8_t, std::string> parse_channel(std::string_view text) {
  std::uint8_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size())
    return std::unexpected("Invalid channel: " + std::string(text) + ". Channel must be between 0 and 255.");
  return value;
}

std::expected<std::string, std::string> parse_callsign(std::string_view text) {
  if (text.size() > 9)
    return std::unexpected(
        "Callsign must be 9 characters or less and can only contain alphanumeric characters and dashes");
  return std::string(text);
}

}  // namespace cli
