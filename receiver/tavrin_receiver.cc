// SPDX-License-Identifier: MIT
// tavrin-receiver: listens on a loopback TCP port like a packet engine's
// AGWPE socket interface and prints each frame it receives in the engine's
// monitor form,
//   [0] N0CALL>APRS,WIDE1-1:Dry run
// optionally followed by a hex dump of the raw bytes. For dry runs and tests.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

namespace {

// Keep in sync with man/tavrin-receiver.1 and completions/tavrin-receiver.*:
// tests/packaging checks them against this screen.
constexpr char kHelp[] =
    "Usage: tavrin-receiver [OPTIONS]\n"
    "\n"
    "Listens on 127.0.0.1 (or ::1) like a packet engine's AGWPE socket interface\n"
    "and prints each frame it receives as the engine monitors it.\n"
    "\n"
    "Options:\n"
    "      --ipv6              Listen on ::1 instead of 127.0.0.1\n"
    "      --port <PORT>       TCP port, 0 to 65535 [default: 0, any free port]\n"
    "      --port-file <FILE>  Write the port listened on to FILE\n"
    "      --count <COUNT>     Exit after COUNT connections, 1 or more [default: no end]\n"
    "      --hex               Also print each frame's bytes in hexadecimal\n"
    "  -h, --help              Print help\n";
constexpr char kHint[] = "For more information, try 'tavrin-receiver --help'.\n";

struct Options {
  bool ipv6 = false;
  bool hex = false;
  std::uint16_t port = 0;
  long count = -1;  // connections to serve; -1: no end
  const char* port_file = nullptr;
};

[[noreturn]] void die(const char* what) {
  std::fprintf(stderr, "tavrin-receiver: %s: %s\n", what, std::strerror(errno));
  std::exit(1);
}

// A command-line error: the fault, the hint, status 2.
[[noreturn]] void usage_error(const std::string& fault) {
  std::fprintf(stderr, "tavrin-receiver: %s\n\n%s", fault.c_str(), kHint);
  std::exit(2);
}

// The whole of TEXT as a decimal number from LOW to HIGH.
bool parse_number(std::string_view text, long low, long high, long* value) {
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, *value);
  return error == std::errc{} && stop == end && *value >= low && *value <= high;
}

std::uint32_t get_u32_le(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::string_view callsign(const unsigned char* field) {
  const char* text = reinterpret_cast<const char*>(field);
  return {text, strnlen(text, 10)};
}

void hex_dump(std::string_view bytes) {
  for (std::size_t row = 0; row < bytes.size(); row += 16) {
    std::printf("  %04zx ", row);
    for (std::size_t i = row; i < row + 16 && i < bytes.size(); ++i)
      std::printf(" %02x", static_cast<unsigned char>(bytes[i]));
    std::printf("\n");
  }
}

// Prints every whole frame in the bytes of one connection, and a note on
// anything left over.
void print_frames(std::string_view bytes, bool hex) {
  while (bytes.size() >= 36) {
    const auto* header = reinterpret_cast<const unsigned char*>(bytes.data());
    std::uint32_t length = get_u32_le(header + 28);
    if (bytes.size() - 36 < length) break;
    std::string_view data = bytes.substr(36, length);
    std::string line = "[";
    line += std::to_string(header[0]);
    line += "] ";
    line += callsign(header + 8);
    line += '>';
    line += callsign(header + 18);
    char kind = static_cast<char>(header[4]);
    if (kind == 'V' && !data.empty()) {
      std::size_t count = static_cast<unsigned char>(data[0]);
      if (data.size() < 1 + 10 * count) break;
      for (std::size_t i = 0; i < count; ++i) {
        line += ',';
        line += callsign(reinterpret_cast<const unsigned char*>(data.data()) + 1 + 10 * i);
      }
      data.remove_prefix(1 + 10 * count);
    } else if (kind != 'M') {
      line += " (kind ";
      line += kind;
      line += ')';
    }
    line += ':';
    line += data;
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
    if (hex) hex_dump(bytes.substr(0, 36 + length));
    bytes.remove_prefix(36 + length);
  }
  if (!bytes.empty()) std::printf("(%zu bytes that are not a whole frame)\n", bytes.size());
  std::fflush(stdout);
}

Options parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) usage_error("a value is required for '" + std::string(arg) + "'");
      return argv[++i];
    };
    // The value of ARG as a number from LOW to HIGH; RANGE says which.
    auto number = [&](long low, long high, const char* range) {
      std::string_view text = value();
      long result = 0;
      if (!parse_number(text, low, high, &result))
        usage_error("invalid value '" + std::string(text) + "' for '" + std::string(arg) + "': " + range);
      return result;
    };
    if (arg == "--ipv6") options.ipv6 = true;
    else if (arg == "--hex") options.hex = true;
    else if (arg == "--port")
      options.port = static_cast<std::uint16_t>(number(0, 65535, "a number from 0 to 65535"));
    else if (arg == "--count") options.count = number(1, std::numeric_limits<long>::max(), "a number from 1 up");
    else if (arg == "--port-file") options.port_file = value();
    else if (arg == "-h" || arg == "--help") {
      std::fputs(kHelp, stdout);
      std::exit(0);
    } else usage_error("unexpected argument '" + std::string(arg) + "'");
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  Options options = parse(argc, argv);
  int fd = socket(options.ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) die("socket");
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_storage storage{};
  socklen_t length;
  if (options.ipv6) {
    auto* a = reinterpret_cast<sockaddr_in6*>(&storage);
    a->sin6_family = AF_INET6;
    a->sin6_addr = in6addr_loopback;
    a->sin6_port = htons(options.port);
    length = sizeof *a;
  } else {
    auto* a = reinterpret_cast<sockaddr_in*>(&storage);
    a->sin_family = AF_INET;
    a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a->sin_port = htons(options.port);
    length = sizeof *a;
  }
  if (bind(fd, reinterpret_cast<sockaddr*>(&storage), length) != 0) die("bind");
  if (listen(fd, 16) != 0) die("listen");
  getsockname(fd, reinterpret_cast<sockaddr*>(&storage), &length);
  unsigned port = ntohs(options.ipv6 ? reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port
                                     : reinterpret_cast<sockaddr_in*>(&storage)->sin_port);
  std::fprintf(stderr, "tavrin-receiver: listening on %s port %u\n", options.ipv6 ? "::1" : "127.0.0.1", port);
  if (options.port_file != nullptr) {
    // Written whole under a temporary name, so a reader never sees half of it.
    std::string temporary = std::string(options.port_file) + ".tmp";
    FILE* file = std::fopen(temporary.c_str(), "w");
    if (file == nullptr) die(options.port_file);
    std::fprintf(file, "%u\n", port);
    std::fclose(file);
    if (std::rename(temporary.c_str(), options.port_file) != 0) die(options.port_file);
  }

  for (long served = 0; options.count < 0 || served < options.count;) {
    int client = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
      if (errno == EINTR) continue;  // no connection: not one served
      die("accept");
    }
    ++served;
    std::string bytes;
    char chunk[65536];
    for (;;) {
      ssize_t n = read(client, chunk, sizeof chunk);
      if (n > 0) bytes.append(chunk, static_cast<std::size_t>(n));
      else if (n == 0 || errno != EINTR) break;
    }
    close(client);
    print_frames(bytes, options.hex);
  }
  close(fd);
  return 0;
}
