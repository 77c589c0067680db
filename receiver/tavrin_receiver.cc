// SPDX-License-Identifier: MIT
// tavrin-receiver: listens on a loopback TCP port like a packet engine's
// AGWPE socket interface and prints each frame it receives in the engine's
// monitor form,
//   [0] N0CALL>APRS,WIDE1-1:Dry run
// optionally followed by a hex dump of the raw bytes. For dry runs and tests.
// It answers as an engine does (Direwolf is the model): the version, the
// radio ports and the frames queued; and to each connection that turned
// monitoring on, a report of each frame it prints as transmitted, and with
// --ack the ack that an APRS message's addressee would send back. With
// --engine it answers in the forms of one engine that was probed: its
// version, its list of ports, its 'y' answer or none, its 'T' report
// (kProfiles).
//
// Every connection is served at once, with poll, so that a client that
// never closes holds up no other: each frame is printed whole as soon as its
// last byte is in, in the order the frames complete. A frame's data is held
// in one block from malloc that grows as its bytes come; a frame longer than
// kMostData, or whose block cannot be had, is told by its header alone, its
// data read and dropped. At most --clients connections are served at once,
// so that its memory has a bound: see kMostData and kMostWaiting.
//
// What a client sent is printed terminal-safe (add_shown): escape
// sequences removed, every other control byte and every byte that is not
// UTF-8 shown as \xHH.

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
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
#include <ctime>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "agw/frame.h"
#include "cli/texts.h"
#include "process.h"
#include "util/utf8.h"

namespace {

using tavrin::agw::AgwHeader;
using tavrin::agw::CallsignField;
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
    "      --ports <PORTS>     Radio ports the engine has, 1 to 256 [default: 1]\n"
    "      --ack               Answer each APRS message with its addressee's ack\n"
    "      --clients <CLIENTS> Clients served at once, 1 to 1024 [default: 16]\n"
    "      --engine <ENGINE>   Answer as direwolf, qtsoundmodem or linbpq does\n"
    "  -h, --help              Print help\n";
constexpr char kHint[] = "For more information, try 'tavrin-receiver --help'.\n";

// The forms of the answers and reports of one engine, as its version
// answers them. The dry run's are Direwolf's but for the names of the
// ports.
enum class Ports { kDryRun, kDirewolf, kQtSoundModem, kLinBpq };
struct Profile {
  const char* name;           // as --engine names it
  std::uint32_t major, minor;  // the 'R' answer
  Ports ports;                 // the form of the 'G' answer
  bool answers_y;              // false: a 'y' gets no answer
  const char* after_length;    // what follows "Len=N" in a 'T' report
  unsigned length_more;        // added to the info's length there
  bool destination;            // the 'T' header names the destination
  bool nul;                    // the 'T' text ends in a NUL
};
constexpr Profile kDryRun{"", 2005, 127, Ports::kDryRun, true, " PF=0 >", 0, true, true};
// Probed: Direwolf 1.6, QtSoundModem 0.0.0.74, LinBPQ 6.0.25.23 (with
// AGWLOOPMON=1, without which it sends no 'T'). LinBPQ's length is 4 more
// than the info's, and up to 4 stray bytes may follow the info: none come
// here.
constexpr Profile kProfiles[] = {
    {"direwolf", 2005, 127, Ports::kDirewolf, true, " PF=0 >", 0, true, true},
    {"qtsoundmodem", 2019, 66, Ports::kQtSoundModem, false, " >", 0, true, false},
    {"linbpq", 2003, 999, Ports::kLinBpq, false, ">", 4, false, false},
};

struct Options {
  bool ipv6 = false;
  bool hex = false;
  bool ack = false;
  std::uint16_t port = 0;
  long count = -1;  // connections to serve; -1: no end
  long ports = 1;   // radio ports 0 to ports - 1; a frame on another is dropped
  long clients = 16;  // connections open at once; one more is refused
  const Profile* engine = &kDryRun;
  const char* port_file = nullptr;
};

// The most data a frame may have and be printed: an engine takes a frame
// of a few hundred bytes (Direwolf: 2 KiB at most), so every frame one could
// send is shown whole, while a connection holds no more than this at once.
constexpr std::uint32_t kMostData = 1 << 20;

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
    else if (arg == "--ack") options.ack = true;
    else if (arg == "--port")
      options.port = static_cast<std::uint16_t>(number(0, 65535, "a number from 0 to 65535"));
    else if (arg == "--count") options.count = number(1, std::numeric_limits<long>::max(), "a number from 1 up");
    else if (arg == "--ports") options.ports = number(1, 256, "a number from 1 to 256");
    else if (arg == "--clients") options.clients = number(1, 1024, "a number from 1 to 1024");
    else if (arg == "--port-file") options.port_file = value();
    else if (arg == "--engine") {
      std::string_view name = value();
      auto found = std::ranges::find_if(kProfiles, [&](const Profile& p) { return name == p.name; });
      if (found == std::end(kProfiles))
        usage_error("invalid value '" + std::string(name) + "' for '--engine': direwolf, qtsoundmodem or linbpq");
      options.engine = &*found;
    }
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
    if (text.empty()) return;  // its data may be null, which memcpy may not take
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

// BYTE as \xHH.
void add_hex_byte(Output& out, unsigned char byte) {
  constexpr char kDigits[] = "0123456789abcdef";
  const char text[] = {'\\', 'x', kDigits[byte >> 4], kDigits[byte & 15]};
  out.add({text, sizeof text});
}

// One byte of a client's as it is printed: itself when it is printable
// ASCII, else \xHH.
void add_shown_byte(Output& out, char c) {
  auto byte = static_cast<unsigned char>(c);
  if (byte >= 0x20 && byte < 0x7f) out.add(c);
  else add_hex_byte(out, byte);
}

// TEXT that a client sent, made safe for a terminal: its escape sequences
// removed, as the tool's own texts show a user's text without colour; then
// each C0 or C1 control character left, DEL, and each byte that is not part
// of a valid UTF-8 sequence, shown as \xHH, byte by byte. The rest is
// printed as it came.
void add_shown(Output& out, std::string_view text) {
  if (text.empty()) return;
  std::string plain;
  tavrin::command_line::append_without_escape_sequences(plain, text);
  for (std::size_t at = 0; at < plain.size();) {
    std::size_t length = tavrin::utf8::sequence_length(plain, at);
    auto first = static_cast<unsigned char>(plain[at]);
    bool control = length == 0 || first < 0x20 || first == 0x7f ||
                   (first == 0xc2 && static_cast<unsigned char>(plain[at + 1]) < 0xa0);
    if (control) {
      for (std::size_t i = 0; i < std::max<std::size_t>(length, 1); ++i)
        add_hex_byte(out, static_cast<unsigned char>(plain[at + i]));
    } else {
      out.add(std::string_view(plain).substr(at, length));
    }
    at += std::max<std::size_t>(length, 1);
  }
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
  add_shown(out, callsign(header + kSourceOffset));
  out.add('>');
  add_shown(out, callsign(header + kDestinationOffset));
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

// A whole frame as it came in.
struct Frame {
  const unsigned char* header;
  std::string_view data;     // empty when not held
  bool held;                 // false: its data was dropped, told by the header alone
  std::size_t digis = 0;     // the path of a 'V' frame, at the start of its data
  std::string_view message;  // the data after the path

  char kind() const { return static_cast<char>(header[kDataKindOffset]); }
  std::uint8_t radio_port() const { return header[kRadioPortOffset]; }
  std::uint32_t length() const { return get_u32_le(header + kDataLengthOffset); }
  std::string_view digi(std::size_t i) const {
    return callsign(reinterpret_cast<const unsigned char*>(data.data()) + 1 + kCallsignFieldSize * i);
  }
};

// Reports and answers wait for a connection that reads nothing up to this
// much, the report of a frame of kMostData with its longest path included;
// one that would take it past that is dropped for it, so that a client that
// never reads holds no more of the receiver's memory. A connection thus
// holds at most kMostData + kMostWaiting, and the receiver, with the one
// report being built and its copy, at most (clients + 2) times that besides
// its own few MiB: the bound the manual page states.
constexpr std::size_t kMostWaiting = kMostData + 4096;

// One connection: its frames, as its bytes come in, and the reports and
// answers on their way out to it.
class Connection {
 public:
  explicit Connection(int fd) : fd_(fd) {}
  int fd() const { return fd_; }
  bool open() const { return fd_ >= 0; }
  bool waiting() const { return !waiting_.empty(); }

  bool monitoring = false;  // toggled by 'm': reports of the frames sent and heard
  bool raw = false;         // toggled by 'k': the frames heard, as AX.25 bytes

  // Takes the next bytes, and hands each frame they complete to ON_FRAME.
  template <typename OnFrame>
  void take(std::string_view bytes, const OnFrame& on_frame) {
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
      if (held_ && part > 0) grow(data_in_ + part);
      if (held_ && part > 0) std::memcpy(data_.get() + data_in_, bytes.data(), part);
      data_in_ += part;
      bytes.remove_prefix(part);
      if (data_in_ < length_) return;
      end_frame(on_frame);
    }
  }

  // Sends BYTES after those already waiting; what the socket does not take
  // now waits for it to take more (write_waiting). A connection that cannot
  // be written to gets nothing more.
  void send(std::string_view bytes) {
    if (!open() || deaf_ || waiting_.size() + bytes.size() > kMostWaiting) return;
    // The block grows to what it holds, never past kMostWaiting.
    std::size_t need = waiting_.size() + bytes.size();
    if (need > waiting_.capacity()) waiting_.reserve(std::min(std::max(need, 2 * waiting_.capacity()), kMostWaiting));
    waiting_.insert(waiting_.end(), bytes.begin(), bytes.end());
    write_waiting();
  }
  void write_waiting() {
    while (!waiting_.empty()) {
      ssize_t written = write(fd_, waiting_.data(), waiting_.size());
      if (written > 0) {
        waiting_.erase(waiting_.begin(), waiting_.begin() + written);
        if (waiting_.empty()) waiting_ = {};  // its block freed
      } else if (written < 0 && errno == EINTR) {
        continue;
      } else {
        if (written == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
          deaf_ = true;
          waiting_ = {};
        }
        return;
      }
    }
  }

  // At the end of the connection: a note on the bytes that are not a whole
  // frame, if any; then the socket is closed.
  void end(Output& out) {
    std::uint64_t rest = broken_ ? left_over_ : header_in_ + data_in_;
    if (rest != 0) {
      char note[64];
      int used = std::snprintf(note, sizeof note, "(%llu bytes that are not a whole frame)\n",
                               static_cast<unsigned long long>(rest));
      out.add({note, static_cast<std::size_t>(used)});
      out.flush();
    }
    close(fd_);
    fd_ = -1;
  }

 private:
  void start_data() {
    length_ = get_u32_le(header_ + kDataLengthOffset);
    data_in_ = 0;
    held_ = length_ <= kMostData;
    capacity_ = 0;
  }

  // Makes the block hold at least NEED bytes of the frame's data: twice
  // what it had, 4 KiB at first, never more than the frame's length, so
  // that a frame whose bytes have not come holds no memory for them.
  // realloc fails without throwing: a block beyond the memory this process
  // may have (an address-space limit) makes the frame one that is told by
  // its header alone.
  void grow(std::size_t need) {
    if (need <= capacity_) return;
    std::size_t size = std::min<std::size_t>(std::max({need, 2 * capacity_, std::size_t{4096}}), length_);
    char* block = static_cast<char*>(std::realloc(data_.get(), size));
    if (block == nullptr) {
      data_.reset();
      held_ = false;
      return;
    }
    static_cast<void>(data_.release());
    data_.reset(block);
    capacity_ = size;
  }

  template <typename OnFrame>
  void end_frame(const OnFrame& on_frame) {
    std::string_view data(data_.get(), held_ ? length_ : 0);
    Frame frame{header_, data, held_, 0, data};
    if (frame.kind() == 'V' && !frame.data.empty()) {
      frame.digis = static_cast<unsigned char>(frame.data[0]);
      if (frame.data.size() < 1 + kCallsignFieldSize * frame.digis) {
        // A path longer than its frame: this frame and all that follows
        // it on the connection are not whole frames.
        broken_ = true;
        left_over_ = kHeaderSize + length_;
        data_.reset();
        return;
      }
      frame.message.remove_prefix(1 + kCallsignFieldSize * frame.digis);
    }
    on_frame(frame);
    data_.reset();
    header_in_ = 0;
    data_in_ = 0;
  }

  int fd_;
  unsigned char header_[kHeaderSize]{};
  std::size_t header_in_ = 0;
  std::uint32_t length_ = 0;  // of the frame whose header is in
  std::unique_ptr<char, FreeBlock> data_;
  std::size_t capacity_ = 0;  // of data_
  bool held_ = true;  // false: the data is dropped, too long or no memory for it
  std::uint64_t data_in_ = 0;
  bool broken_ = false;  // the rest of the connection is not whole frames
  std::uint64_t left_over_ = 0;
  std::vector<char> waiting_;  // to be sent, once the socket takes it
  bool deaf_ = false;    // a write to it failed
};

// The AGWPE message KIND with DATA: the header as an engine's answers have
// it, PID 0.
std::string message(char kind, std::uint8_t port, std::string_view source, std::string_view destination,
                    std::string_view data) {
  AgwHeader header{port, kind, CallsignField(source), CallsignField(destination),
                   static_cast<std::uint32_t>(data.size())};
  std::string bytes(kHeaderSize, '\0');
  header.encode(std::span<std::uint8_t, kHeaderSize>(reinterpret_cast<std::uint8_t*>(bytes.data()), kHeaderSize));
  bytes[kPidOffset] = 0;
  return bytes.append(data);
}

std::string u32_le(std::uint32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
  return bytes;
}

// The monitor text of a UI frame in an engine's reports,
//    1:Fm N0CALL-10 To APZTAV Via WIDE2-1 <UI pid=F0 Len=11 PF=0 >[17:00:04]\r>probe test\r\0
// the radio port counted from 1, the path without marks, the length of
// the info, the local time, then the info and "\r" when there is info, and
// a NUL. The PID is F0 whatever the client's header says: an engine sends
// no other.
// The other engines differ after the length (PROFILE).
std::string monitor_text(const Profile& profile, std::uint8_t port, std::string_view source,
                         std::string_view destination, const std::vector<std::string_view>& path,
                         std::string_view info) {
  char start[16];
  int used = std::snprintf(start, sizeof start, " %d:Fm ", port + 1);
  std::string text(start, static_cast<std::size_t>(used));
  text.append(source).append(" To ").append(destination);
  for (std::size_t i = 0; i < path.size(); ++i) text.append(i == 0 ? " Via " : ",").append(path[i]);
  static_assert(sizeof(std::time_t) >= 8, "the time of day past January 2038 needs a 64-bit time_t");
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char description[64];
  std::snprintf(description, sizeof description, " <UI pid=F0 Len=%zu%s[%02d:%02d:%02d]\r",
                info.size() + profile.length_more, profile.after_length, local.tm_hour, local.tm_min, local.tm_sec);
  text += description;
  if (!info.empty()) text.append(info) += '\r';
  if (profile.nul) text += '\0';
  return text;
}

// A UI frame as AX.25 bytes, without flags and FCS: each address's six
// characters shifted left one bit, space padded, then its SSID byte, C R R
// SSID 0 (the reserved bits set, C in the destination's for a command, the
// low bit in the last address's); then the control byte and PID, the info.
std::string ax25_frame(std::string_view source, std::string_view destination, std::string_view info) {
  std::string bytes;
  auto address = [&](std::string_view call, unsigned c_bit, bool last) {
    std::string_view base = call.substr(0, call.find('-'));
    unsigned ssid = 0;
    if (base.size() < call.size()) std::from_chars(call.data() + base.size() + 1, call.data() + call.size(), ssid);
    for (std::size_t i = 0; i < 6; ++i) bytes += static_cast<char>((i < base.size() ? base[i] : ' ') << 1);
    bytes += static_cast<char>(c_bit | 0x60 | (ssid & 15) << 1 | (last ? 1 : 0));
  };
  address(destination, 0x80, false);
  address(source, 0, true);
  bytes += "\x03\xf0";
  return bytes.append(info);
}

// The ack that the addressee of an APRS message ":ADDRESSEE:text{ID" sends
// (the addressee 9 characters, space padded; ID 1 to 5 letters or digits):
// from the addressee, trimmed, the info ":SENDER   :ackID", the sender
// padded to 9. None for info of any other form.
struct Ack {
  std::string_view from;
  std::string info;
};
std::optional<Ack> ack_of(std::string_view sender, std::string_view info) {
  constexpr std::size_t kAddresseeSize = 9;
  if (info.size() < kAddresseeSize + 2 || info[0] != ':' || info[kAddresseeSize + 1] != ':') return {};
  std::string_view addressee = info.substr(1, kAddresseeSize);
  addressee = addressee.substr(0, addressee.find_last_not_of(' ') + 1);
  std::size_t brace = info.rfind('{');
  if (addressee.empty() || brace == std::string_view::npos || brace < kAddresseeSize + 2) return {};
  std::string_view id = info.substr(brace + 1);
  auto alphanumeric = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (id.empty() || id.size() > 5 || !std::ranges::all_of(id, alphanumeric)) return {};
  std::string padded(sender);
  padded.resize(std::max(kAddresseeSize, sender.size()), ' ');
  return Ack{addressee, ":" + padded + ":ack" + std::string(id)};
}

// The engine's side of every connection: it prints each frame, answers the
// requests, and reports what it "sends" and "hears" to each connection
// that has monitoring on, the sender's too.
class Engine {
 public:
  explicit Engine(const Options& options) : options_(options) {}
  std::vector<Connection>& connections() { return connections_; }
  Output& out() { return out_; }

  void take(Connection& from, const Frame& frame) {
    switch (frame.kind()) {
      case 'm':
        from.monitoring = !from.monitoring;
        return;
      case 'k':
        from.raw = !from.raw;
        return;
      case 'R':  // the version an engine gives, as the AGWPE it stands for
        return from.send(message('R', 0, "", "", u32_le(profile().major) + u32_le(profile().minor)));
      case 'G':
        return from.send(message('G', 0, "", "", radio_ports()));
      case 'y':  // frames still queued on the port: none, each "went out" as it was printed
        if (!profile().answers_y) return;
        return from.send(message('y', frame.radio_port(), "", "", u32_le(0)));
      default:
        break;
    }
    print(frame);
    // An engine sends the unproto frames on its own ports, and drops the rest.
    bool sent = (frame.kind() == 'M' || frame.kind() == 'V') && frame.held && frame.radio_port() < options_.ports;
    if (!sent) return;
    std::string_view source = callsign(frame.header + kSourceOffset);
    std::string_view destination = callsign(frame.header + kDestinationOffset);
    std::vector<std::string_view> path;
    for (std::size_t i = 0; i < frame.digis; ++i) path.push_back(frame.digi(i));
    report('T', frame.radio_port(), source, destination, path, frame.message);
    if (!options_.ack) return;
    if (auto ack = ack_of(source, frame.message)) hear(frame.radio_port(), ack->from, destination, ack->info);
  }

 private:
  const Profile& profile() const { return *options_.engine; }

  // The count, then each port and ';', then a NUL: "2;Port1 dry run;Port2
  // dry run;". Direwolf 1.6 names its 6 channels whatever the count, each
  // by its sound card, the ones not configured "INVALID CHANNEL";
  // QtSoundModem its channels A to D; LinBPQ each port by its number and
  // the ID of its configuration, here that of a Direwolf behind it.
  std::string radio_ports() const {
    constexpr const char* kCards[] = {"first", "second", "third"};
    std::string text = std::to_string(options_.ports) + ";";
    long listed = profile().ports == Ports::kDirewolf ? std::max(options_.ports, 6L) : options_.ports;
    for (long port = 1; port <= listed; ++port) {
      std::string number = std::to_string(port);
      switch (profile().ports) {
        case Ports::kDryRun:
          text += "Port" + number + " dry run;";
          break;
        case Ports::kDirewolf:
          if (port > options_.ports || port > 6) text += "Port" + number + " INVALID CHANNEL;";
          else if (options_.ports == 1) text += "Port1 first soundcard mono;";
          else
            text += "Port" + number + " " + kCards[(port - 1) / 2] + " soundcard " +
                    ((port - 1) % 2 == 0 ? "left;" : "right;");
          break;
        case Ports::kQtSoundModem:
          text += "Port" + number + " with SoundCard Ch " + static_cast<char>('A' + (port - 1) % 4) + ";";
          break;
        case Ports::kLinBpq:
          text += number + " with Direwolf KISS-TCP;";
          break;
      }
    }
    return text += '\0';
  }

  // A report of kind T in the engine's form; one of kind U (heard) in the
  // dry run's, as no other engine's was probed.
  void report(char kind, std::uint8_t port, std::string_view source, std::string_view destination,
              const std::vector<std::string_view>& path, std::string_view info) {
    const Profile& form = kind == 'T' ? profile() : kDryRun;
    std::string bytes = message(kind, port, source, form.destination ? destination : "",
                                monitor_text(form, port, source, destination, path, info));
    for (Connection& connection : connections_)
      if (connection.monitoring) connection.send(bytes);
  }

  // A frame from another station, as an engine passes on one it decoded:
  // a 'U' report, and its bytes in a 'K' frame after the byte of the port
  // (0, as Direwolf sends it).
  void hear(std::uint8_t port, std::string_view source, std::string_view destination, std::string_view info) {
    report('U', port, source, destination, {}, info);
    std::string raw = message('K', port, source, destination, '\0' + ax25_frame(source, destination, info));
    for (Connection& connection : connections_)
      if (connection.raw) connection.send(raw);
  }

  void print(const Frame& frame) {
    const unsigned char* header = frame.header;
    std::string_view head(reinterpret_cast<const char*>(header), kHeaderSize);
    char kind = frame.kind();
    if (!frame.held) {
      add_addresses(out_, header);
      out_.add(" (kind ");
      add_shown_byte(out_, kind);
      char fields[64];
      int used = std::snprintf(fields, sizeof fields, ", PID 0x%02x): %lu bytes of data", header[kPidOffset],
                               static_cast<unsigned long>(frame.length()));
      out_.add({fields, static_cast<std::size_t>(used)});
      out_.add(", more than tavrin-receiver can hold, not shown\n");
      if (options_.hex) hex_dump(out_, head, {});
    } else {
      add_addresses(out_, header);
      for (std::size_t i = 0; i < frame.digis; ++i) {
        out_.add(',');
        add_shown(out_, frame.digi(i));
      }
      if (kind != 'M' && !(kind == 'V' && !frame.data.empty())) {
        out_.add(" (kind ");
        add_shown_byte(out_, kind);
        out_.add(')');
      }
      out_.add(':');
      add_shown(out_, frame.message);
      out_.add('\n');
      if (options_.hex) hex_dump(out_, head, frame.data);
    }
    out_.flush();
  }

  const Options& options_;
  Output out_;
  std::vector<Connection> connections_;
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
  Engine engine(options);
  std::vector<Connection>& connections = engine.connections();
  std::vector<pollfd> polled;
  long accepted = 0;
  std::chrono::milliseconds rest{0};
  Clock::time_point resume{};
  int gone_in_a_row = 0;  // accepts failed for the connection's own error
  static char chunk[1 << 16];
  for (;;) {
    // Once COUNT connections are in, the listener is closed, so that a
    // later sender is refused rather than heard by nobody.
    if (listener >= 0 && options.count >= 0 && accepted >= options.count) {
      close(listener);
      listener = -1;
    }
    if (listener < 0 && connections.empty()) return;
    int timeout = -1;
    bool listening = listener >= 0;
    if (listening && rest.count() > 0) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(resume - Clock::now());
      if (left.count() > 0) {
        listening = false;
        timeout = static_cast<int>(left.count());
      }
    }
    polled.clear();
    if (listening) polled.push_back({listener, POLLIN, 0});
    for (const Connection& connection : connections)
      polled.push_back({connection.fd(), static_cast<short>(POLLIN | (connection.waiting() ? POLLOUT : 0)), 0});
    if (poll(polled.data(), polled.size(), timeout) < 0) {
      if (errno == EINTR) continue;
      die("poll");
    }

    // The connections in the order they were accepted, one read each.
    const pollfd* ready = polled.data() + (listening ? 1 : 0);
    for (std::size_t i = 0; i < connections.size(); ++i) {
      Connection& connection = connections[i];
      if (ready[i].revents & POLLOUT) connection.write_waiting();
      if ((ready[i].revents & ~POLLOUT) == 0) continue;
      ssize_t n = read(connection.fd(), chunk, sizeof chunk);
      if (n > 0) {
        connection.take({chunk, static_cast<std::size_t>(n)},
                        [&](const Frame& frame) { engine.take(connection, frame); });
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
        connection.end(engine.out());
      }
    }
    std::erase_if(connections, [](const Connection& connection) { return !connection.open(); });

    if (!listening || polled[0].revents == 0) continue;
    while (options.count < 0 || accepted < options.count) {
      int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (client >= 0 && connections.size() >= static_cast<std::size_t>(options.clients)) {
        // Over the cap: closed at once, not counted, the others served.
        close(client);
        std::fprintf(stderr, "tavrin-receiver: refused a client: %ld are connected, the most --clients allows\n",
                     options.clients);
        continue;
      }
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
// renamed into place, so that a reader never sees half of it. The
// temporary file is made anew beside it (mkstemp), so that nothing planted
// under its name, such as a symbolic link, is written through; it gets the
// mode a new file would. Any failure ends the program with one line naming
// the file.
void write_port_file(const char* path, unsigned port) {
  std::string temporary = std::string(path) + ".XXXXXX";
  int fd = mkstemp(temporary.data());
  if (fd < 0) die(path);
  mode_t mask = umask(0);
  umask(mask);
  std::string text = std::to_string(port) + "\n";
  int error = 0;
  if (fchmod(fd, 0666 & ~mask) != 0) error = errno;
  for (std::string_view rest = text; error == 0 && !rest.empty();) {
    ssize_t written = write(fd, rest.data(), rest.size());
    if (written > 0) rest.remove_prefix(static_cast<std::size_t>(written));
    else if (written == 0 || errno != EINTR) error = written == 0 ? EIO : errno;
  }
  if (close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && std::rename(temporary.c_str(), path) != 0) error = errno;
  if (error != 0) {
    unlink(temporary.c_str());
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
  serve(fd, options);  // which closes it
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // No socket may take descriptor 0, 1 or 2, where a frame's line would go
  // into it; and a closed pipe on standard output is a failed write, told
  // as any other, not a signal.
  if (!tavrin::fill_standard_descriptors()) return 1;
  std::signal(SIGPIPE, SIG_IGN);
  // Blocks of 64 KiB and more (frames' data, reports, what waits for a
  // client) are mapped each on its own, grown in place and given back when
  // freed: the C library would otherwise raise that threshold as they are
  // freed, and keep them in its heap, where the holes stay resident and the
  // bound of the manual page would not hold.
  mallopt(M_MMAP_THRESHOLD, 1 << 16);
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    // A frame's data never throws (malloc); this is the little besides.
    std::fputs("tavrin-receiver: out of memory\n", stderr);
    return 1;
  }
}
