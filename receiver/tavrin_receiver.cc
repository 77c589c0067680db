// SPDX-License-Identifier: MIT
// tavrin-receiver: listens on a loopback TCP port like a packet engine's
// AGWPE socket interface and prints each frame it receives in the engine's
// monitor form,
//   [0] N0CALL>APRS,WIDE1-1:Dry run
// optionally followed by a hex dump of the raw bytes. For dry runs and tests.
//
// Every connection is served at once, with poll, so that a client that
// never closes holds up no other: each frame is printed whole as soon as its
// last byte is in, in the order the frames complete. A frame's data is held
// in one block, had from malloc once its header is in; a frame whose block
// cannot be had is told by its header alone, its data read and dropped.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "agw/frame.h"
#include "process.h"

namespace {

using tavrin::agw::kCallsignFieldSize;
using tavrin::agw::kDataKindOffset;
using tavrin::agw::kDataLengthOffset;
using tavrin::agw::kDestinationOffset;
using tavrin::agw::kHeaderSize;
using tavrin::agw::kPidOffset;
using tavrin::agw::kRadioPortOffset;
using tavrin::agw::kSourceOffset;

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

// A run-time failure: one line naming what failed, status 1.
[[noreturn]] void die(const char* what, int error) {
  std::fprintf(stderr, "tavrin-receiver: %s: %s\n", what, std::strerror(error));
  std::exit(1);
}
[[noreturn]] void die(const char* what) { die(what, errno); }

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

// Standard output, through a buffer of its own that is written out at the
// end of each frame, or sooner when it fills; longer texts go straight out.
// A write that fails ends the program with one line on standard error.
class Output {
 public:
  void add(std::string_view text) {
    if (text.size() > sizeof buffer_ - used_) {
      flush();
      if (text.size() >= sizeof buffer_) return write_out(text);
    }
    std::memcpy(buffer_ + used_, text.data(), text.size());
    used_ += text.size();
  }
  void add(char c) { add(std::string_view(&c, 1)); }
  void flush() {
    write_out({buffer_, used_});
    used_ = 0;
  }

 private:
  static void write_out(std::string_view text) {
    while (!text.empty()) {
      ssize_t written = write(STDOUT_FILENO, text.data(), text.size());
      if (written > 0) {
        text.remove_prefix(static_cast<std::size_t>(written));
      } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        pollfd out{STDOUT_FILENO, POLLOUT, 0};  // a non-blocking descriptor inherited
        poll(&out, 1, -1);
      } else if (written == 0 || errno != EINTR) {
        die("standard output", written == 0 ? EIO : errno);
      }
    }
  }

  char buffer_[1 << 16];
  std::size_t used_ = 0;
};

std::uint32_t get_u32_le(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::string_view callsign(const unsigned char* field) {
  const char* text = reinterpret_cast<const char*>(field);
  return {text, strnlen(text, kCallsignFieldSize)};
}

// "[PORT] SOURCE>DESTINATION", the start of each line.
void add_addresses(Output& out, const unsigned char* header) {
  char port[8];
  int used = std::snprintf(port, sizeof port, "[%u] ", header[kRadioPortOffset]);
  out.add({port, static_cast<std::size_t>(used)});
  out.add(callsign(header + kSourceOffset));
  out.add('>');
  out.add(callsign(header + kDestinationOffset));
}

// The bytes of HEAD then DATA in hexadecimal, 16 a line after the offset.
void hex_dump(Output& out, std::string_view head, std::string_view data) {
  constexpr char kDigits[] = "0123456789abcdef";
  std::size_t total = head.size() + data.size();
  for (std::size_t row = 0; row < total; row += 16) {
    char line[32 + 16 * 3];
    int used = std::snprintf(line, sizeof line, "  %04zx ", row);
    auto at = static_cast<std::size_t>(used);
    for (std::size_t i = row; i < row + 16 && i < total; ++i) {
      auto byte = static_cast<unsigned char>(i < head.size() ? head[i] : data[i - head.size()]);
      line[at++] = ' ';
      line[at++] = kDigits[byte >> 4];
      line[at++] = kDigits[byte & 15];
    }
    line[at++] = '\n';
    out.add({line, at});
  }
}

struct FreeBlock {
  void operator()(char* block) const noexcept { std::free(block); }
};

// One connection's frames, as its bytes come in.
class Connection {
 public:
  explicit Connection(int fd) : fd_(fd) {}
  int fd() const { return fd_; }

  // Takes the next bytes, and prints each frame they complete.
  void take(std::string_view bytes, Output& out, bool hex) {
    for (;;) {
      if (broken_) {
        left_over_ += bytes.size();
        return;
      }
      if (header_in_ < kHeaderSize) {
        std::size_t part = std::min(kHeaderSize - header_in_, bytes.size());
        std::memcpy(header_ + header_in_, bytes.data(), part);
        header_in_ += part;
        bytes.remove_prefix(part);
        if (header_in_ < kHeaderSize) return;
        start_data();
      }
      std::size_t part = static_cast<std::size_t>(std::min<std::uint64_t>(length_ - data_in_, bytes.size()));
      if (data_) std::memcpy(data_.get() + data_in_, bytes.data(), part);
      data_in_ += part;
      bytes.remove_prefix(part);
      if (data_in_ < length_) return;
      print_frame(out, hex);
    }
  }

  // At the end of the connection: a note on the bytes that are not a whole
  // frame, if any.
  void finish(Output& out) {
    std::uint64_t rest = broken_ ? left_over_ : header_in_ + data_in_;
    if (rest == 0) return;
    char note[64];
    int used = std::snprintf(note, sizeof note, "(%llu bytes that are not a whole frame)\n",
                             static_cast<unsigned long long>(rest));
    out.add({note, static_cast<std::size_t>(used)});
    out.flush();
  }

 private:
  void start_data() {
    length_ = get_u32_le(header_ + kDataLengthOffset);
    data_in_ = 0;
    held_ = true;
    if (length_ == 0) return;
    // malloc fails without throwing: a block beyond the memory this
    // process may have (an address-space limit, or near 4 GiB on a 32-bit
    // system) makes the frame one that is told by its header alone.
    data_.reset(static_cast<char*>(std::malloc(length_)));
    held_ = data_ != nullptr;
  }

  void print_frame(Output& out, bool hex) {
    std::string_view head(reinterpret_cast<const char*>(header_), kHeaderSize);
    std::string_view data(data_.get(), data_ ? length_ : 0);
    char kind = static_cast<char>(header_[kDataKindOffset]);
    if (!held_) {
      add_addresses(out, header_);
      char fields[80];
      std::snprintf(fields, sizeof fields, " (kind %c, PID 0x%02x): %lu bytes of data", kind,
                    header_[kPidOffset], static_cast<unsigned long>(length_));
      out.add(fields);
      out.add(", more than tavrin-receiver can hold, not shown\n");
      if (hex) hex_dump(out, head, {});
    } else {
      std::string_view message = data;
      std::size_t digis = 0;
      if (kind == 'V' && !message.empty()) {
        digis = static_cast<unsigned char>(message[0]);
        if (message.size() < 1 + kCallsignFieldSize * digis) {
          // A path longer than its frame: this frame and all that follows
          // it on the connection are not whole frames.
          broken_ = true;
          left_over_ = kHeaderSize + length_;
          data_.reset();
          return;
        }
        message.remove_prefix(1 + kCallsignFieldSize * digis);
      }
      add_addresses(out, header_);
      for (std::size_t i = 0; i < digis; ++i) {
        out.add(',');
        out.add(callsign(reinterpret_cast<const unsigned char*>(data.data()) + 1 + kCallsignFieldSize * i));
      }
      if (kind != 'M' && !(kind == 'V' && !data.empty())) {
        out.add(" (kind ");
        out.add(kind);
        out.add(')');
      }
      out.add(':');
      out.add(message);
      out.add('\n');
      if (hex) hex_dump(out, head, data);
    }
    out.flush();
    data_.reset();
    header_in_ = 0;
    data_in_ = 0;
  }

  int fd_;
  unsigned char header_[kHeaderSize]{};
  std::size_t header_in_ = 0;
  std::uint32_t length_ = 0;  // of the frame whose header is in
  std::unique_ptr<char, FreeBlock> data_;
  bool held_ = true;  // false: no memory could be had for the data, which is dropped
  std::uint64_t data_in_ = 0;
  bool broken_ = false;  // the rest of the connection is not whole frames
  std::uint64_t left_over_ = 0;
};

// What to do after a failed accept: accept(2) names the errors that are the
// new connection's own (it is gone, try the next), and those of a shortage
// that passes (wait, then try again); the rest are the listening socket's.
enum class AfterAccept { kNext, kWait, kEnd };
AfterAccept after_accept(int error) {
  switch (error) {
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case EINTR:
    case ECONNABORTED:
    case EPERM:
    case EPROTO:
    case ENOPROTOOPT:
    case ENETDOWN:
    case ENETUNREACH:
    case ENONET:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case EOPNOTSUPP:
    case ETIMEDOUT:
    case ESOCKTNOSUPPORT:
    case EPROTONOSUPPORT:
    case ENOSR:
      return AfterAccept::kNext;
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM:
      return AfterAccept::kWait;
    default:
      return AfterAccept::kEnd;
  }
}

// After a shortage the listening socket rests, from 10 ms doubling up to
// a second, while the connections already open go on. So it does when the
// errors of a connection's own come more than 8 times in a row.
constexpr std::chrono::milliseconds kFirstRest{10}, kLongestRest{1000};
constexpr int kMostGoneInARow = 8;

void serve(int listener, const Options& options) {
  using Clock = std::chrono::steady_clock;
  Output out;
  std::vector<Connection> connections;
  std::vector<pollfd> polled;
  long accepted = 0;
  std::chrono::milliseconds rest{0};
  Clock::time_point resume{};
  int gone_in_a_row = 0;  // accepts failed for the connection's own error
  static char chunk[1 << 16];
  for (;;) {
    bool accepting = options.count < 0 || accepted < options.count;
    if (!accepting && connections.empty()) return;
    int timeout = -1;
    bool listening = accepting;
    if (accepting && rest.count() > 0) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(resume - Clock::now());
      if (left.count() > 0) {
        listening = false;
        timeout = static_cast<int>(left.count());
      }
    }
    polled.clear();
    if (listening) polled.push_back({listener, POLLIN, 0});
    for (const Connection& connection : connections) polled.push_back({connection.fd(), POLLIN, 0});
    if (poll(polled.data(), polled.size(), timeout) < 0) {
      if (errno == EINTR) continue;
      die("poll");
    }

    // The connections in the order they were accepted, one read each.
    const pollfd* ready = polled.data() + (listening ? 1 : 0);
    std::vector<bool> ended(connections.size(), false);
    for (std::size_t i = 0; i < connections.size(); ++i) {
      if (ready[i].revents == 0) continue;
      ssize_t n = read(connections[i].fd(), chunk, sizeof chunk);
      if (n > 0) {
        connections[i].take({chunk, static_cast<std::size_t>(n)}, out, options.hex);
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
        connections[i].finish(out);
        close(connections[i].fd());
        ended[i] = true;
      }
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < connections.size(); ++i) {
      if (ended[i]) continue;
      if (kept != i) connections[kept] = std::move(connections[i]);
      ++kept;
    }
    connections.erase(connections.begin() + static_cast<std::ptrdiff_t>(kept), connections.end());

    if (!listening || polled[0].revents == 0) continue;
    while (options.count < 0 || accepted < options.count) {
      int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (client >= 0) {
        connections.emplace_back(client);
        ++accepted;
        rest = std::chrono::milliseconds{0};
        gone_in_a_row = 0;
        continue;
      }
      int error = errno;
      if (error == EAGAIN || error == EWOULDBLOCK) break;
      AfterAccept next = after_accept(error);
      if (next == AfterAccept::kEnd) die("accept", error);
      // An error that keeps coming is no longer one connection's.
      if (next == AfterAccept::kNext && ++gone_in_a_row > kMostGoneInARow) next = AfterAccept::kWait;
      if (next == AfterAccept::kWait) {
        rest = std::clamp(rest * 2, kFirstRest, kLongestRest);
        resume = Clock::now() + rest;
        break;
      }
    }
  }
}

// The port, a line feed, written whole under a temporary name and then
// renamed into place, so that a reader never sees half of it. Any failure
// ends the program with one line naming the file.
void write_port_file(const char* path, unsigned port) {
  std::string temporary = std::string(path) + ".tmp";
  std::FILE* file = std::fopen(temporary.c_str(), "w");
  if (file == nullptr) die(path);
  int error = 0;
  if (std::fprintf(file, "%u\n", port) < 0 || std::fflush(file) != 0) error = errno;
  if (std::fclose(file) != 0 && error == 0) error = errno;
  if (error == 0 && std::rename(temporary.c_str(), path) != 0) error = errno;
  if (error != 0) {
    std::remove(temporary.c_str());
    die(path, error);
  }
}

int run(int argc, char** argv) {
  Options options = parse(argc, argv);
  int fd = socket(options.ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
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
  if (options.port_file != nullptr) write_port_file(options.port_file, port);
  serve(fd, options);
  close(fd);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // No socket may take descriptor 0, 1 or 2, where a frame's line would go
  // into it; and a closed pipe on standard output is a failed write, told
  // as any other, not a signal.
  if (!tavrin::fill_standard_descriptors()) return 1;
  std::signal(SIGPIPE, SIG_IGN);
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    // A frame's data never throws (malloc); this is the little besides.
    std::fputs("tavrin-receiver: out of memory\n", stderr);
    return 1;
  }
}
