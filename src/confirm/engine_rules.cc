// SPDX-License-Identifier: MIT
#include "confirm/engine_rules.h"

#include <algorithm>
#include <charconv>

namespace tavrin::confirm {

namespace {

// Direwolf's limits: a callsign of at most 6 letters and digits with an SSID
// of 0 to 15, at most 8 digipeaters, and at most 511 bytes of data in a
// client's frame (with more it closes the connection).
constexpr std::size_t kMaxBase = 6;
constexpr unsigned kMaxSsid = 15;
constexpr std::size_t kMaxPath = 8;
constexpr std::size_t kMaxData = 511;

std::optional<std::string> broken_callsign_rule(std::string_view role, std::string_view call) {
  const std::string named = std::string(role) + " \"" + std::string(call) + "\"";
  if (std::any_of(call.begin(), call.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
    return named + " has lower case letters";
  const std::size_t dash = call.find('-');
  const std::string_view base = call.substr(0, dash);
  if (!std::all_of(base.begin(), base.end(),
                   [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'); }))
    return named + " has characters other than letters and digits before its SSID";
  if (base.size() > kMaxBase) return named + " has more than 6 characters before its SSID";
  if (dash != std::string_view::npos) {
    const std::string_view ssid = call.substr(dash + 1);
    unsigned value = 0;
    const auto [end, error] = std::from_chars(ssid.data(), ssid.data() + ssid.size(), value);
    if (ssid.empty() || error != std::errc() || end != ssid.data() + ssid.size() ||
        value > kMaxSsid)
      return named + " has an SSID other than 0 to 15";
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> broken_engine_rule(const Cli& cli, std::size_t data_length) {
  if (auto broken = broken_callsign_rule("source", cli.from_call)) return broken;
  if (auto broken = broken_callsign_rule("destination", cli.to_call)) return broken;
  for (const std::string& digi : cli.digis)
    if (auto broken = broken_callsign_rule("digipeater", digi)) return broken;
  if (cli.digis.size() > kMaxPath)
    return "the path has " + std::to_string(cli.digis.size()) + " digipeaters, more than 8";
  if (data_length > kMaxData)
    return "the frame has " + std::to_string(data_length) + " bytes of data, more than 511";
  return std::nullopt;
}

namespace {

// Each entry after the count, with the port number it names (1 up), or 0.
template <class Visit>
void for_each_port(std::string_view data, Visit visit) {
  data = data.substr(0, std::min(data.find('\0'), data.size()));
  data.remove_prefix(std::min(data.find(';'), data.size()));
  while (!data.empty()) {
    data.remove_prefix(1);  // the ';' before the entry
    const std::string_view entry = data.substr(0, std::min(data.find(';'), data.size()));
    data.remove_prefix(entry.size());
    unsigned number = 0;
    if (entry.starts_with("Port"))
      std::from_chars(entry.data() + 4, entry.data() + entry.size(), number);
    if (number != 0 && entry.find("INVALID") == std::string_view::npos) visit(number);
  }
}

}  // namespace

bool RadioPorts::has(std::uint8_t channel) const {
  bool found = false;
  for_each_port(data, [&](unsigned number) { found |= number == channel + 1u; });
  return found;
}

std::size_t RadioPorts::count() const {
  std::size_t count = 0;
  for_each_port(data, [&](unsigned) { ++count; });
  return count;
}

std::optional<RadioPorts> parse_radio_ports(std::string_view data) {
  unsigned count = 0;
  const auto [end, error] = std::from_chars(data.data(), data.data() + data.size(), count);
  if (error != std::errc() || end == data.data() + data.size() || *end != ';') return std::nullopt;
  return RadioPorts{std::string(data)};
}

std::optional<std::uint32_t> parse_queued(std::string_view data) {
  if (data.size() != 4) return std::nullopt;
  std::uint32_t count = 0;
  for (std::size_t i = 0; i < 4; ++i)
    count |= std::uint32_t{static_cast<unsigned char>(data[i])} << (8 * i);
  return count;
}

}  // namespace tavrin::confirm
