// Placeholder until the real parser lands: accepts the four required
// options in their long form and -m, -c, -d in separated form only.
#include "cli/parser.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include <arpa/inet.h>

namespace cli {

Environment Environment::of_process() {
  return {[](const char* name) -> std::optional<std::string> {
            const char* value = std::getenv(name);
            if (value == nullptr) return std::nullopt;
            return std::string(value);
          },
          [](int fd) { return isatty(fd) == 1; }};
}

std::variant<Values, Exit> parse_command_line(std::span<const char* const> args,
                                              const Environment&) {
  Values values;
  values.channel = 0;
  for (std::size_t i = 1; i + 1 < args.size(); i += 2) {
    std::string_view name = args[i];
    std::string value = args[i + 1];
    if (name == "-i") {
      std::array<std::uint8_t, 16> bytes{};
      if (inet_pton(AF_INET, value.c_str(), bytes.data()) == 1)
        values.ip = IpAddress::v4({bytes[0], bytes[1], bytes[2], bytes[3]});
      else if (inet_pton(AF_INET6, value.c_str(), bytes.data()) == 1)
        values.ip = IpAddress::v6(bytes);
    } else if (name == "-p") {
      values.port = static_cast<std::uint16_t>(std::atoi(value.c_str()));
    } else if (name == "-f") {
      values.from_call = value;
    } else if (name == "-t") {
      values.to_call = value;
    } else if (name == "-m") {
      values.message = value;
    } else if (name == "-c") {
      values.channel = static_cast<std::uint8_t>(std::atoi(value.c_str()));
    } else if (name == "-d") {
      values.digis.push_back(value);
    } else {
      return Exit{2, "error: unexpected argument\n", 2};
    }
  }
  return values;
}

Exit missing_argument(std::string_view id, const Environment&) {
  return Exit{2, "error: The following required argument was not provided: " + std::string(id) + "\n", 2};
}

}  // namespace cli
