// SPDX-License-Identifier: MIT
// The session against a fake engine on loopback, which answers the queries
// and plays back, after each frame it is sent, the engine frames of a case.

#include "confirm/session.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "support/loopback.h"

using namespace tavrin;
using namespace tavrin::confirm;

namespace {

// An engine frame: the 36-byte header and the data.
std::string engine_frame(char kind, std::uint8_t port, std::string_view source,
                         std::string_view destination, std::string_view data,
                         std::uint32_t length_field) {
  // The header has the port in byte 0, the kind in byte 4, the source from byte 8, the destination
  // from byte 18 and the data length from byte 28. The bytes not set stay zero.
  std::string out(36, '\0');
  out[0] = static_cast<char>(port);
  out[4] = kind;
  // A call field is 10 bytes wide. Copying at most 9 leaves a NUL at its end, whatever the length
  // of the call.
  source.copy(out.data() + 8, std::min<std::size_t>(source.size(), 9));
  destination.copy(out.data() + 18, std::min<std::size_t>(destination.size(), 9));
  // The length goes lowest byte first. It is a parameter of its own so that a case can announce
  // more data than it sends.
  for (int i = 0; i < 4; ++i) out[28 + i] = static_cast<char>(length_field >> (8 * i));
  return out + std::string(data);
}
std::string engine_frame(char kind, std::uint8_t port, std::string_view source,
                         std::string_view destination, std::string_view data) {
  // The usual form, in which the header tells the true size of the data.
  return engine_frame(kind, port, source, destination, data,
                      static_cast<std::uint32_t>(data.size()));
}

// A 'T' or 'U' report in the engine's monitor text.
std::string report(char kind, std::string_view source, std::string_view destination,
                   std::string_view info, std::string_view via = "", std::uint8_t port = 0) {
  // The text counts ports from 1 and the header from 0. With the defaults, ">probe test" from
  // N0CALL-10 gives " 1:Fm N0CALL-10 To APZTAV <UI pid=F0 Len=11 PF=0 >[17:00:04]", a carriage
  // return, the info, another carriage return and a NUL.
  std::string text = " " + std::to_string(port + 1) + ":Fm " + std::string(source) + " To " +
                     std::string(destination);
  if (!via.empty()) text += " Via " + std::string(via);
  text += " <UI pid=F0 Len=" + std::to_string(info.size()) + " PF=0 >[17:00:04]\r";
  // The NUL is added as a string of one character, because appending the literal "\0" would add
  // nothing.
  text += std::string(info) + "\r" + std::string(1, '\0');
  return engine_frame(kind, port, source, destination, text);
}

// Monitor text with the port number and time it shows.
std::string monitor_text(unsigned shown_port, std::string_view info,
                         std::string_view time = "17:00:04") {
  // The shown port is free of any header, so that a case can make the two disagree, and the time
  // can be replaced by text that is no time.
  std::string text(1, ' ');
  text += std::to_string(shown_port);
  text.append(":Fm N0CALL-10 To APZTAV <UI pid=F0 Len=").append(std::to_string(info.size()));
  text.append(" PF=0 >[").append(time).append("]\r").append(info).append("\r").push_back('\0');
  return text;
}

// A raw 'K' frame; a '*' after a repeater marks it as having sent the frame.
std::string raw(std::string_view source, std::string_view destination,
                std::vector<std::string> path, std::string_view info) {
  // Encodes one AX.25 address in 7 bytes: six characters shifted left by one bit, then a byte with
  // the SSID in bits 1 to 4, the repeated mark in the top bit and the end of the address list in
  // the lowest. "WIDE2-1" as the last address, not repeated, ends in 0x60 | 2 | 1 = 0x63;
  // "K1DIG-1*" before another ends in 0x60 | 2 | 0x80 = 0xE2.
  auto address = [](std::string call, bool last) {
    bool repeated = call.ends_with('*');
    // The star has to go before the call is cut up: in "WIDE2*", which has no SSID, it would
    // otherwise become the sixth character.
    if (repeated) call.pop_back();
    const std::size_t dash = call.find('-');
    // A call without a dash has SSID 0, and the substr below then takes the whole call, as its
    // count is npos.
    const int ssid = dash == std::string::npos ? 0 : std::stoi(call.substr(dash + 1));
    std::string base = call.substr(0, dash);
    // Pads a short call with spaces to the six characters an address holds, and cuts a longer one.
    base.resize(6, ' ');
    std::string out;
    for (char c : base) out += static_cast<char>(c << 1);
    out += static_cast<char>(0x60 | (ssid << 1) | (repeated ? 0x80 : 0) | (last ? 1 : 0));
    return out;
  };
  // One port byte stands ahead of the AX.25 frame itself, in which the destination comes before
  // the source.
  std::string data(1, '\0');
  data += address(std::string(destination), false);
  // The source ends the address list when there is no path; otherwise the last repeater does, and
  // just one address may carry that mark.
  data += address(std::string(source), path.empty());
  for (std::size_t i = 0; i < path.size(); ++i) data += address(path[i], i + 1 == path.size());
  data += "\x03\xF0";
  data += info;
  return engine_frame('K', 0, source, destination, data);
}

// Four bytes, lowest first, as the engine's answers carry numbers: 2005 is 0x07D5 and becomes D5
// 07 00 00.
std::string u32(std::uint32_t value) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>(value >> (8 * i));
  return out;
}

// What the fake engine does on one connection. Left at its defaults it answers the queries as an
// engine with one port and an empty queue, takes frames and reports nothing, so a case names just
// its departures from that.
struct Script {
  std::string before_version;          // sent before the answer to 'R'
  // When false, the client's frames are still read and recorded, and `before_version` is still
  // sent.
  bool answers = true;                 // answers 'R', 'G' and 'y'
  std::string version = u32(2005) + u32(127);  // the answer to 'R': Direwolf's
  // Counts only while `answers` is true as well.
  bool answers_queue = true;           // answers 'y'
  // A frame sent after the last entry gets nothing back.
  std::vector<std::string> after_send; // after the n-th frame, the n-th entry
  // Ends the connection after the first frame, once its entry of `after_send` has gone out.
  bool close_after_send = false;
  // The number of ports, then a description of each, all ended by semicolons. The NUL that closes
  // the text is added when it is sent.
  std::string ports = "1;Port1 first soundcard mono;";
  // The answer to 'y' once a frame has been sent.
  std::uint32_t queued = 0;
  std::uint32_t ahead = 0;  // the answer to 'y' before the send
};

// Serves one connection by the script; records the kinds the client sent.
class FakeEngine {
 public:
  // The socket listens before the constructor returns, so a client may connect at once: its
  // connection waits in the backlog until the thread accepts it.
  explicit FakeEngine(Script script) : script_(std::move(script)) {
    std::uint16_t port = unused_port();
    listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    // Has to come before bind, where the option takes effect.
    setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    const SocketAddress address = loopback_address(port);
    EXPECT_EQ(bind(listen_fd_, address.get(), address.length()), 0);
    EXPECT_EQ(listen(listen_fd_, 4), 0);
    port_ = port;
    // Started last, because the thread uses the listening descriptor and the script as soon as it
    // runs.
    thread_ = std::thread([this] { serve(); });
  }
  ~FakeEngine() {
    // The flag comes before the join: a thread still waiting for a client or for bytes looks at it
    // after each 20 ms poll and ends. The descriptor is closed after the join, so the thread does
    // not poll a closed one.
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    close(listen_fd_);
  }
  std::uint16_t port() const { return port_; }
  // The kinds of the client's frames, once the client has closed.
  std::string kinds() {
    // The thread ends when the client closes, and joining it makes its writes to `kinds_` visible
    // here. Call this once at most, and not after raw_sent(), as joining a thread a second time
    // throws. A client must have connected, or the join does not return.
    thread_.join();
    return kinds_;
  }
  // The data of the last 'K' frame, once the client has closed.
  std::string raw_sent() {
    // Unlike kinds(), this may follow an earlier join.
    if (thread_.joinable()) thread_.join();
    return raw_sent_;
  }

 private:
  // TCP keeps no frame boundaries, so one recv may bring just a part; this loops until `size`
  // bytes are there. It gives false when the client closes, on an error or when the test is
  // stopping. A size of 0 succeeds at once, which frames without data rely on.
  bool read_exactly(int fd, char* out, std::size_t size) {
    while (size > 0) {
      pollfd ready{fd, POLLIN, 0};
      // The short timeout is there for `stopping_`: a blocking recv would leave the destructor
      // waiting for a silent client.
      if (poll(&ready, 1, 20) <= 0) {
        if (stopping_) return false;
        continue;
      }
      const ssize_t got = recv(fd, out, size, 0);
      if (got <= 0) return false;
      out += got;
      size -= static_cast<std::size_t>(got);
    }
    return true;
  }
  // MSG_NOSIGNAL keeps a client that has already closed from ending the test program with SIGPIPE.
  void put(int fd, const std::string& bytes) { send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }

  // The thread's work: accept one client, then read frames and react to their kind until the
  // client closes, the script ends the connection or the test stops.
  void serve() {
    int fd = -1;
    while (fd < 0 && !stopping_) {
      pollfd ready{listen_fd_, POLLIN, 0};
      if (poll(&ready, 1, 20) > 0) fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    }
    // Counts the frames sent for transmission. It picks the entry of `after_send` and tells a 'y'
    // before the first of them from one after it.
    std::size_t sends = 0;
    char header[36];
    while (fd >= 0 && read_exactly(fd, header, sizeof header)) {
      std::uint32_t length = 0;
      // The cast to unsigned char matters where char is signed: a byte of 0x80 or more would
      // otherwise be extended with ones into the upper bytes of the length.
      for (int i = 0; i < 4; ++i) length |= std::uint32_t{static_cast<unsigned char>(header[28 + i])} << (8 * i);
      std::string data(length, '\0');
      if (!read_exactly(fd, data.data(), length)) break;
      const char kind = header[4];
      // Recorded once the whole frame has been read and before any answer. Kinds that get no
      // answer here, such as 'm' and 'k', are recorded as well.
      kinds_ += kind;
      if (kind == 'R') {
        // Whatever goes out here reaches the client ahead of the version, and so before it has
        // sent its own frame.
        put(fd, script_.before_version);
        if (script_.answers) put(fd, engine_frame('R', 0, "", "", script_.version));
      } else if (kind == 'G' && script_.answers) {
        put(fd, engine_frame('G', 0, "", "", script_.ports + std::string(1, '\0')));
      } else if (kind == 'y' && script_.answers && script_.answers_queue) {
        const bool before_send = sends == 0;
        // The answer repeats the port that was asked about in its header and carries the count as
        // its data.
        put(fd, engine_frame('y', static_cast<std::uint8_t>(header[0]), "", "",
                             u32(before_send ? script_.ahead : script_.queued)));
      } else if (kind == 'M' || kind == 'V' || kind == 'K') {
        if (kind == 'K') raw_sent_ = data;
        // The entry is looked up before the count goes up, so the first frame gets entry 0.
        if (sends < script_.after_send.size()) put(fd, script_.after_send[sends]);
        ++sends;
        if (script_.close_after_send) break;
      }
    }
    if (fd >= 0) close(fd);
  }

  Script script_;
  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  // Atomic because the test's thread sets it while the serving thread reads it. The two strings
  // below need no such care, as they are read after a join.
  std::atomic<bool> stopping_{false};
  std::string kinds_;
  std::string raw_sent_;
  std::thread thread_;
};

// An environment in which no variable is set and the second question is answered with no, so the
// settings of the machine that runs the tests do not reach the session through it.
const command_line::Environment kPlain{[](const char*) { return std::optional<std::string>(); },
                                       [](int) { return false; }};

// One run: how the engine behaves, what the program must end with, and the options that differ
// from the defaults. The tables use designated initializers, which C++ requires in the order of
// declaration, so moving a field here breaks the cases that name it.
struct Case {
  const char* name;
  Script script;
  int status;
  // "PORT" in it stands for the port of the fake engine, which is not known before the engine
  // runs.
  std::string text;  // what the program prints, whole
  // Changes to the options below.
  std::string message = ">probe test";
  std::uint8_t channel = 0;
  std::vector<std::string> digis = {};
  std::string from = "N0CALL-10";
  bool ack = false;
  bool heard = false;
  bool raw = false;
  std::uint32_t tries = 3;
  // One second, so that cases in which no report comes end soon.
  std::uint32_t wait = 1;
  // 0 means that the run has no deadline.
  std::uint32_t deadline = 0;
  std::string kinds = "";  // what the client sent, when checked
};

// A case by its name, in test names and failure reports.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// Turns a case into the options that a command line would give. Verbose is on throughout, so that
// a successful run has a line to compare, and the spacing is fixed at 1 s, as short as the default
// wait.
ConfirmCli options_of(const Case& c, std::uint16_t port) {
  ConfirmCli options;
  options.send.ip = loopback_ip();
  options.send.port = port;
  options.send.from_call = c.from;
  options.send.to_call = "APZTAV";
  options.send.message = c.message;
  options.send.channel = c.channel;
  options.send.digis = c.digis;
  options.wait = c.wait;
  options.deadline = c.deadline;
  options.ack = c.ack;
  options.heard = c.heard;
  options.raw = c.raw;
  options.tries = c.tries;
  options.spacing = 1;
  options.verbose = true;
  return options;
}

// The report that matches the default options of a case byte for byte.
const std::string kOurs = report('T', "N0CALL-10", "APZTAV", ">probe test");
const std::string kSent = "transmitted on channel 0 at 17:00:04\n";
// How an error begins when the wait of 1 s passes without a matching report. The cause follows,
// and the cases differ in it.
const std::string kSilent = "Error: no report from the engine within 1 s: ";
// The cause when the queue is empty, no rule explains the loss and no similar frame was reported.
const std::string kDropped = kSilent + "nothing is queued on channel 0: the engine dropped it without saying why\n";
// The cause when a frame between the same two stations was reported on the channel but was not
// ours, so that "dropped" would claim too much.
const std::string kOtherCopy = kSilent +
                               "it reported a frame from N0CALL-10 to APZTAV on channel 0 that "
                               "differs from this one: it may have sent a copy changed in a way "
                               "tavrin-confirm does not know\n";
// An APRS message: the addressee is padded with a space to 9 characters between two colons, and
// the text ends in "{" and the message ID, here 001.
const std::string kAckMessage = ":N0CALL-9 :hello{001";
const std::string kAckReport = report('T', "N0CALL-10", "APZTAV", kAckMessage);
// An answer heard on the air: a 'U' report whose source is the addressee of kAckMessage.
std::string from_addressee(std::string_view info) { return report('U', "N0CALL-9", "APZTAV", info); }

// Holds no state of its own. The suites below feed their cases to the one test, so a new behaviour
// needs a new case and no new code.
class Session : public testing::TestWithParam<Case> {};

TEST_P(Session, EndsAsTheEngineSays) {
  const Case& c = GetParam();
  FakeEngine engine(c.script);
  const auto started = std::chrono::steady_clock::now();
  // A message beyond the 255 bytes of -m comes from standard input.
  ConfirmCli options = options_of(c, engine.port());
  // Stays at -1 when the message comes with the options, in which case there is nothing to read or
  // to close.
  int input[2] = {-1, -1};
  if (c.message.size() > 255) {
    ASSERT_EQ(pipe(input), 0);
    // Nobody reads the pipe yet, so the message must fit its buffer or this would block. The
    // longest one here has 2123 bytes, and Linux gives a pipe far more room.
    ASSERT_EQ(write(input[1], c.message.data(), c.message.size()),
              static_cast<ssize_t>(c.message.size()));
    // Closed before the run, because a reader sees the end of the message only once no write end
    // is open.
    close(input[1]);
    // Without a message in the options, the session reads it from the descriptor it is given.
    options.send.message.reset();
  }
  auto ended = run(options, kPlain, input[0]);
  if (input[0] >= 0) close(input[0]);
  const auto took = std::chrono::steady_clock::now() - started;
  // A run that ends with an error value has no status or text, so the checks below need this one
  // first.
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->status, c.status);
  std::string text = c.text;
  // Replaced in a copy, as the case is shared and const.
  if (const std::size_t at = text.find("PORT"); at != std::string::npos)
    text.replace(at, 4, std::to_string(engine.port()));
  EXPECT_EQ(ended->text, text);
  // Only status 0 goes to standard output. Status 7, a frame that was transmitted in a changed
  // form, goes to standard error like the failures.
  EXPECT_EQ(ended->fd, c.status == 0 ? 1 : 2);
  // No wait goes past its bound: -w and --spacing per send, the
  // questions' 1 s; and none past the deadline.
  EXPECT_LT(took, std::chrono::seconds(c.tries * (c.wait + 1) + 2));
  // The tighter bound for the deadline cases: with 3 tries, a wait of 10 s and a deadline of 3 s,
  // the check above allows 3 * 11 + 2 = 35 s.
  if (c.deadline != 0) {
    EXPECT_LT(took, std::chrono::seconds(c.deadline));
  }
  if (!c.kinds.empty()) {
    // Comes last because it waits for the engine's thread, which ends once the run has closed its
    // connection.
    EXPECT_EQ(engine.kinds(), c.kinds);
  }
}

// Five reports that each differ from ours in one point. Two of them, the other text and the other
// path, are still sent frames between our stations on our channel, so the case that gets these
// alone ends in kOtherCopy and not in kDropped.
const std::string kOthers =
    report('T', "K1ABC", "APZTAV", ">probe test") +           // another station
    report('T', "N0CALL-10", "APZTAV", ">probe test2") +      // another text
    report('T', "N0CALL-10", "APZTAV", ">probe test", "", 1) +  // another port
    report('T', "N0CALL-10", "APZTAV", ">probe test", "WIDE2-1") +  // another path
    report('U', "N0CALL-10", "APZTAV", ">probe test");        // heard, not sent

// The kinds show the order of a run: 'm', 'R', 'G' and 'y' go out before the frame itself, which
// is 'M', or 'V' with a path. A second 'y' follows when no report came, to find the cause. With
// `ahead` at 1, the first report on the channel is put down to the queued frame even if it equals
// ours, so one copy of kOurs ends in kDropped and two end in success.
INSTANTIATE_TEST_SUITE_P(
    Reports, Session,
    testing::Values(
        Case{.name = "matched", .script = {.after_send = {kOurs}}, .status = 0, .text = kSent,
             .kinds = "mRGyM"},
        Case{.name = "matched_among_others", .script = {.after_send = {kOthers + kOurs}},
             .status = 0, .text = kSent},
        Case{.name = "others_do_not_match", .script = {.after_send = {kOthers}}, .status = 3,
             .text = kOtherCopy, .kinds = "mRGyMy"},
        Case{.name = "earlier_identical_frame", .script = {.before_version = kOurs},
             .status = 3, .text = kDropped},
        Case{.name = "earlier_identical_then_ours",
             .script = {.before_version = kOurs, .after_send = {kOurs}}, .status = 0,
             .text = kSent},
        // The frames queued ahead of ours are sent, and reported, first:
        // an identical one of an earlier run or another client is not ours.
        Case{.name = "identical_frame_queued_ahead",
             .script = {.after_send = {kOurs}, .ahead = 1}, .status = 3, .text = kDropped},
        Case{.name = "identical_frame_queued_ahead_then_ours",
             .script = {.after_send = {kOurs + kOurs}, .ahead = 1}, .status = 0, .text = kSent},
        Case{.name = "other_frames_queued_ahead_then_ours",
             .script = {.after_send = {report('T', "K1ABC", "APZTAV", ">x") +
                                       report('T', "N0CALL-10", "APZTAV", ">probe test", "", 1) +
                                       report('T', "K1ABC", "APZTAV", ">y") + kOurs},
                        .ahead = 2},
             .status = 0, .text = kSent},
        Case{.name = "ssid_0_and_path",
             .script = {.after_send = {report('T', "N0CALL", "APZTAV", ">probe test",
                                              "WIDE1-1,WIDE2-1")}},
             .status = 0, .text = kSent, .digis = {"WIDE1-1", "WIDE2-1"}, .from = "N0CALL-0",
             .kinds = "mRGyV"},
        Case{.name = "info_with_line_ends_and_brackets",
             .script = {.after_send = {report('T', "N0CALL-10", "APZTAV", "a]\r>[b")}},
             .status = 0, .text = kSent, .message = "a]\r>[b"}),
    [](const auto& info) { return std::string(info.param.name); });

// Engine output that is cut short, oversized, malformed or missing. The 4 GiB length comes with 3
// bytes of data and a close, and has to end as a closed connection. The frame of 4 << 20 bytes, 4
// MiB, has to be read past so that the report behind it is still found. In the silent cases the
// run stops after 'R' and 'G': neither the queue question nor the frame is sent.
INSTANTIATE_TEST_SUITE_P(
    BadInput, Session,
    testing::Values(
        Case{.name = "closed_before_report", .script = {.close_after_send = true}, .status = 3,
             .text = "Error: the engine closed the connection before it reported the frame\n"},
        Case{.name = "length_of_4_GiB_then_closed",
             .script = {.after_send = {engine_frame('T', 0, "N0CALL-10", "APZTAV", "xyz",
                                                    0xFFFF'FFFF)},
                        .close_after_send = true},
             .status = 3,
             .text = "Error: the engine closed the connection before it reported the frame\n"},
        Case{.name = "header_cut_short",
             .script = {.after_send = {kOurs.substr(0, 20)}, .close_after_send = true},
             .status = 3,
             .text = "Error: the engine closed the connection before it reported the frame\n"},
        Case{.name = "long_frame_skipped",
             .script = {.after_send = {engine_frame('U', 0, "K1ABC", "APZTAV",
                                                    std::string(4 << 20, 'x')) + kOurs}},
             .status = 0, .text = kSent},
        Case{.name = "binary_and_other_kinds",
             .script = {.after_send = {engine_frame('T', 0, "N0CALL-10", "APZTAV",
                                                    std::string("\0\xff\r\r\0", 5)) +
                                       engine_frame('I', 0, "\xff\x01", "", "\x80\x81") +
                                       engine_frame('K', 0, "", "", std::string(3, '\xff')) +
                                       engine_frame('U', 0, "", "", " 1:Fm \r") + kOurs}},
             .status = 0, .text = kSent},
        // The monitor text's port is the header's, shown from 1.
        Case{.name = "text_port_not_the_headers",
             .script = {.after_send = {engine_frame('T', 0, "N0CALL-10", "APZTAV",
                                                    monitor_text(3, ">probe test"))}},
             .status = 3, .text = kDropped},
        // What the engine says reaches the terminal without its escape
        // sequences and control characters; a time that is none is left out.
        Case{.name = "escape_sequence_as_the_time",
             .script = {.after_send = {engine_frame(
                 'T', 0, "N0CALL-10", "APZTAV",
                 monitor_text(1, ">probe test", "\x1b]0;PWNED\x07"))}},
             .status = 0, .text = "transmitted on channel 0\n"},
        Case{.name = "escape_sequence_in_the_repeater",
             .script = {.after_send = {report('T', "N0CALL-10", "APZTAV", ">probe test", "WIDE2-1") +
                                       raw("N0CALL-10", "APZTAV", {"\x1b[1mX*", "WIDE2*"},
                                           ">probe test")}},
             .status = 0, .text = "transmitted on channel 0 at 17:00:04, repeated by X\n",
             .digis = {"WIDE2-1"}, .heard = true},
        // --deadline bounds the run, the questions' time kept at its end.
        // An engine that does not answer 'R' is not sent the frame.
        Case{.name = "silence_until_the_deadline", .script = {.answers = false}, .status = 1,
             .text = "Error: not sent: the engine answered nothing by the deadline of 3 s: port "
                     "PORT may not be its AGWPE port, or it is serving as many clients as it takes "
                     "(Direwolf: 3)\n",
             .wait = 10, .deadline = 3, .kinds = "mRG"},
        Case{.name = "queued_at_the_deadline", .script = {.queued = 1}, .status = 3,
             .text = "Error: no report from the engine by the deadline of 3 s: the frame is still "
                     "queued on channel 0 (1 frame waiting): the channel is busy, and the frame "
                     "may still go out\n",
             .wait = 10, .deadline = 3, .kinds = "mRGyMy"},
        Case{.name = "silence", .script = {.answers = false}, .status = 1,
             .text = "Error: not sent: the engine answered nothing within 1 s: port PORT may not "
                     "be its AGWPE port, or it is serving as many clients as it takes (Direwolf: "
                     "3)\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The same silence with different causes. The more telling one wins over kDropped: a channel the
// engine lacks, a frame still queued, or a rule that the frame breaks. Of the two ports listed in
// one case, the one marked INVALID is not counted, which leaves channel 0 alone and makes channel
// 1 no port. The last case stops at "mRG", since its frame is refused before the queue is asked.
INSTANTIATE_TEST_SUITE_P(
    Causes, Session,
    testing::Values(
        Case{.name = "not_a_port", .script = {}, .status = 3,
             .text = kSilent + "channel 5 is not one of its radio ports (it has 1)\n",
             .channel = 5, .kinds = "mRGyMy"},
        Case{.name = "port_listed_invalid",
             .script = {.ports = "2;Port1 first soundcard mono;Port2 INVALID CHANNEL;"},
             .status = 3, .text = kSilent + "channel 1 is not one of its radio ports (it has 1)\n",
             .channel = 1},
        Case{.name = "still_queued", .script = {.queued = 2}, .status = 3,
             .text = kSilent + "the frame is still queued on channel 0 (2 frames waiting): the "
                               "channel is busy, and the frame may still go out\n"},
        // A report from our source to our destination that matches neither
        // the frame nor a copy the engine's rules make: not "dropped".
        Case{.name = "another_copy_reported",
             .script = {.after_send = {report('T', "N0CALL-10", "APZTAV", ">probe test, changed")}},
             .status = 3, .text = kOtherCopy},
        Case{.name = "lower_case", .script = {}, .status = 3,
             .text = kSilent + "the engine dropped it: source \"n0call\" has lower case letters\n",
             .from = "n0call"},
        Case{.name = "base_too_long", .script = {}, .status = 3,
             .text = kSilent + "the engine dropped it: source \"N0CALLX-1\" has more than 6 "
                               "characters before its SSID\n",
             .from = "N0CALLX-1"},
        Case{.name = "ssid_above_15", .script = {}, .status = 3,
             .text = kSilent + "the engine dropped it: digipeater \"WIDE2-16\" has an SSID other "
                               "than 0 to 15\n",
             .digis = {"WIDE2-16"}},
        // A frame the engine closes the connection on is not sent.
        Case{.name = "data_the_engine_closes_on", .script = {}, .status = 3,
             .text = "Error: not sent: the frame has 2123 bytes of data, more than 2122, and "
                     "Direwolf closes the connection on such a frame\n",
             .message = std::string(2123, 'x'), .kinds = "mRG"}),
    [](const auto& info) { return std::string(info.param.name); });

// The copy the engine's rules make of the frame, reported as sent: status 7,
// naming the change, -v or not; the frame as sent is status 0 as ever.
const std::vector<std::string> kNine(9, "WIDE1-1");
// Longer than the 511 bytes of text but below the 2048 of a message, so just the first of these
// cuts can apply to it.
const std::string kLong(600, 'x');
// Above both cuts, 511 and 2048, yet below the 2122 bytes of data beyond which the frame would not
// be sent at all.
const std::string kLonger(2100, 'x');

// A report may match the frame as given, which is status 0, or a copy that the rules predict,
// which is status 7. The text cut keeps 511 - 17 = 494 bytes of the message. The message with a
// NUL is built with an explicit length, as the literal would stop at the NUL, and the 300 further
// bytes bring it to 305, enough to go through standard input. "<0x41>" is sent as "A", while
// "<0x4g>" is no hexadecimal number and stays as it is.
INSTANTIATE_TEST_SUITE_P(
    Changes, Session,
    testing::Values(
        Case{.name = "path_cut_to_8",
             .script = {.after_send = {report('T', "N0CALL-10", "APZTAV", ">probe test",
                                              "WIDE1-1,WIDE1-1,WIDE1-1,WIDE1-1,WIDE1-1,WIDE1-1,"
                                              "WIDE1-1,WIDE1-1")}},
             .status = 7,
             .text = "transmitted on channel 0 at 17:00:04, changed by the engine: the path cut to "
                     "its first 8 digipeaters\n",
             .digis = kNine},
        Case{.name = "path_of_9_not_reported", .script = {}, .status = 3, .text = kDropped,
             .digis = kNine},
        // "N0CALL-10>APZTAV:" is 17 bytes of the text's 511.
        Case{.name = "text_cut_at_511",
             .script = {.after_send = {report('T', "N0CALL-10", "APZTAV", kLong.substr(0, 494))}},
             .status = 7,
             .text = "transmitted on channel 0 at 17:00:04, changed by the engine: the message cut "
                     "to its first 494 bytes, as the frame's text stops at 511\n",
             .message = kLong},
        // Direwolf 1.7 sends that text whole, and cuts a message at 2048
        // bytes; 1.6 cuts the same message's text at 511. Both answer R
        // alike, so the report of either copy is true.
        Case{.name = "text_sent_whole",
             .script = {.after_send = {report('T', "N0CALL-10", "APZTAV", kLong)}},
             .status = 0, .text = "transmitted on channel 0 at 17:00:04\n", .message = kLong},
        Case{.name = "message_cut_at_2048",
             .script = {.after_send = {report('T', "N0CALL-10", "APZTAV", kLonger.substr(0, 2048))}},
             .status = 7,
             .text = "transmitted on channel 0 at 17:00:04, changed by the engine: the message cut "
                     "to its first 2048 bytes\n",
             .message = kLonger},
        Case{.name = "longer_text_cut_at_511",
             .script = {.after_send = {report('T', "N0CALL-10", "APZTAV", kLonger.substr(0, 494))}},
             .status = 7,
             .text = "transmitted on channel 0 at 17:00:04, changed by the engine: the message cut "
                     "to its first 494 bytes, as the frame's text stops at 511\n",
             .message = kLonger},
        Case{.name = "cut_at_the_nul",
             .script = {.after_send = {report('T', "N0CALL-10", "APZTAV", "ab")}},
             .status = 7,
             .text = "transmitted on channel 0 at 17:00:04, changed by the engine: the message cut "
                     "at its NUL byte, to 2 bytes\n",
             .message = std::string("ab\0cd", 5) + std::string(300, 'y')},
        Case{.name = "hex_escape_and_path",
             .script = {.after_send = {report('T', "N0CALL-10", "APZTAV", ">hex escape A text",
                                              "WIDE1-1,WIDE1-1,WIDE1-1,WIDE1-1,WIDE1-1,WIDE1-1,"
                                              "WIDE1-1,WIDE1-1")}},
             .status = 7,
             .text = "transmitted on channel 0 at 17:00:04, changed by the engine: the path cut to "
                     "its first 8 digipeaters, and the <0xNN> of the message sent as the byte it "
                     "names\n",
             .message = ">hex escape <0x41> text", .digis = kNine},
        Case{.name = "not_an_escape", .script = {.after_send = {report('T', "N0CALL-10", "APZTAV", "<0x4g>")}},
             .status = 0, .text = "transmitted on channel 0 at 17:00:04\n", .message = "<0x4g>"},
        Case{.name = "channel_above_the_highest",
             .script = {.after_send = {kOurs}}, .status = 7,
             .text = "transmitted on channel 0 at 17:00:04, changed by the engine: sent on channel 0 "
                     "in place of channel 9\n",
             .channel = 9},
        // The changed copy's report counts; the frame's, if an engine sends
        // it unchanged, does too.
        Case{.name = "unchanged_where_a_rule_would_change",
             .script = {.after_send = {report('T', "N0CALL-10", "APZTAV", ">probe test", "", 9)}},
             .status = 0, .text = "transmitted on channel 9 at 17:00:04\n", .channel = 9}),
    [](const auto& info) { return std::string(info.param.name); });

// Our frame's report in the other engines' forms. QtSoundModem's text has
// no PF= and no NUL; LinBPQ's header names no destination, its Len= counts 4
// bytes more than the info, and stray bytes may follow the info.
std::string qtsoundmodem_report(std::string_view info) {
  // The text ends at the last carriage return, and Len= is the plain size of the info: 11 for
  // ">probe test".
  return engine_frame('T', 0, "N0CALL-10", "APZTAV",
                      " 1:Fm N0CALL-10 To APZTAV <UI pid=F0 Len=" + std::to_string(info.size()) +
                          " >[17:00:04]\r" + std::string(info) + "\r");
}
// A frame LinBPQ monitors: its 'T' of a frame sent, or its 'U' of one heard.
std::string linbpq_monitored(char kind, std::string_view from, std::string_view info,
                             std::string_view stray, std::uint8_t port = 0) {
  // For ">probe test" the text says Len=15, which is 11 + 4. The stray bytes come between the info
  // and the last carriage return and are not counted, so a reader has to take the info by its
  // length and not by where the text ends.
  std::string text(1, ' ');
  text += std::to_string(port + 1);
  text.append(":Fm ").append(from).append(" To APZTAV <UI pid=F0 Len=").append(std::to_string(info.size() + 4));
  text.append(">[17:00:04]\r").append(info).append(stray).append("\r");
  // The destination field of the header is left empty, so the destination can be read from the
  // text alone.
  return engine_frame(kind, port, from, "", text);
}
std::string linbpq_report(std::string_view info, std::string_view stray, std::uint8_t port = 0) {
  // Our own frame as sent, the common case of the function above.
  return linbpq_monitored('T', "N0CALL-10", info, stray, port);
}

// This version pair stands for QtSoundModem in these cases, which also leave every 'y' unanswered.
const Script kQtSoundModem{.version = u32(2019) + u32(66), .answers_queue = false,
                           .ports = "1;Port1 with SoundCard Ch A;"};
// The same for LinBPQ, with its own version pair.
const Script kLinBpq{.version = u32(2003) + u32(999), .answers_queue = false,
                     .ports = "1;1 with Direwolf KISS-TCP;"};
// Takes the script by value, so the shared constants above stay as they are. The reports become
// the single entry, played back after the first frame.
Script with_reports(Script script, std::string reports) {
  script.after_send = {std::move(reports)};
  return script;
}
const std::string kFiveOfOne = "channel 5 is not one of its radio ports (it has 1)";
// Added to the error when the version matches no known engine: the pair 2010 and 5 is shown as
// 2010.5.
const std::string kUnknown = " (an engine tavrin-confirm does not know: it answered R with version 2010.5)";

// The two engines that do not answer 'y' are not asked: their runs are "mRGM". The limits are
// tested at their edges: QtSoundModem at 500, 522 and 523 bytes, LinBPQ at 401. The Direwolf
// report read in LinBPQ's form gives 11 - 4 = 7 bytes, ">probe ", which is not our message. An
// unknown engine is held to the strictest limit, so 401 bytes are refused there too.
INSTANTIATE_TEST_SUITE_P(
    Engines, Session,
    testing::Values(
        Case{.name = "qtsoundmodem", .script = with_reports(kQtSoundModem, qtsoundmodem_report(">probe test")),
             .status = 0, .text = kSent, .kinds = "mRGM"},
        Case{.name = "qtsoundmodem_no_report", .script = kQtSoundModem, .status = 3,
             .text = kSilent + "QtSoundModem tells nothing of its queue (it gives no answer to y): "
                               "the frame may still be queued and go out, or be dropped\n",
             .kinds = "mRGM"},
        // What QtSoundModem ignores, or dies on, is not sent: said at once.
        Case{.name = "qtsoundmodem_path", .script = kQtSoundModem, .status = 3,
             .text = "Error: not sent: the frame has a path (1 digipeater), and QtSoundModem "
                     "ignores such a frame, saying nothing\n",
             .digis = {"WIDE2-1"}, .wait = 10, .kinds = "mRG"},
        Case{.name = "qtsoundmodem_port_it_lacks", .script = kQtSoundModem, .status = 3,
             .text = "Error: not sent: " + kFiveOfOne + ", and QtSoundModem ignores such a frame, "
                     "saying nothing\n",
             .channel = 5, .kinds = "mRG"},
        // It sends up to 500 bytes of message, cuts one of up to 522 bytes
        // of data to 500, reporting it whole, and dies on more.
        Case{.name = "qtsoundmodem_500", .script = with_reports(kQtSoundModem, qtsoundmodem_report(std::string(500, 'x'))),
             .status = 0, .text = kSent, .message = std::string(500, 'x')},
        Case{.name = "qtsoundmodem_cut_at_500",
             .script = with_reports(kQtSoundModem, qtsoundmodem_report(std::string(522, 'x'))),
             .status = 7,
             .text = "transmitted on channel 0 at 17:00:04, changed by the engine: the message cut "
                     "to its first 500 bytes\n",
             .message = std::string(522, 'x')},
        Case{.name = "qtsoundmodem_data_above_522", .script = kQtSoundModem, .status = 3,
             .text = "Error: not sent: the frame has 523 bytes of data, more than 522, and "
                     "QtSoundModem dies on such a frame\n",
             .message = std::string(523, 'x')},
        Case{.name = "linbpq", .script = with_reports(kLinBpq, linbpq_report(">probe test", "")),
             .status = 0, .text = kSent, .kinds = "mRGM"},
        Case{.name = "linbpq_stray_bytes",
             .script = with_reports(kLinBpq, linbpq_report(">probe test", std::string("\0\xff\r", 3))),
             .status = 0, .text = kSent},
        // Its 'U' of the addressee's ack has the same Len= and stray bytes.
        Case{.name = "linbpq_acked",
             .script = with_reports(kLinBpq, linbpq_report(kAckMessage, "") +
                                                 linbpq_monitored('U', "N0CALL-9", ":N0CALL-10:ack001", "~\x7f")),
             .status = 0, .text = "transmitted on channel 0 at 17:00:04, acked by N0CALL-9\n",
             .message = kAckMessage, .ack = true},
        Case{.name = "linbpq_without_monitoring", .script = kLinBpq, .status = 3,
             .text = kSilent + "LinBPQ reported no frame sent: it reports the frames it sends only "
                               "with AGWLOOPMON=1 in its bpq32.cfg, and without it the frame may "
                               "have gone out unreported\n"},
        Case{.name = "linbpq_port_it_lacks", .script = with_reports(kLinBpq, linbpq_report(">probe test", "")),
             .status = 7,
             .text = "transmitted on channel 0 at 17:00:04, changed by the engine: sent on channel 0 "
                     "in place of channel 5\n",
             .channel = 5},
        Case{.name = "linbpq_data_above_400", .script = kLinBpq, .status = 3,
             .text = "Error: not sent: the frame has 401 bytes of data, more than 400, and LinBPQ "
                     "closes the connection on such a frame\n",
             .message = std::string(401, 'x'), .kinds = "mRG"},
        // A Direwolf report is no LinBPQ report: its Len= is 4 short, and
        // the info read so is not ours.
        Case{.name = "linbpq_in_another_form", .script = with_reports(kLinBpq, kOurs), .status = 3,
             .text = kOtherCopy},
        // An engine not known: held to what every known engine keeps.
        Case{.name = "unknown_engine",
             .script = {.version = u32(2010) + u32(5), .after_send = {kOurs}}, .status = 0,
             .text = kSent},
        Case{.name = "unknown_engine_no_report", .script = {.version = u32(2010) + u32(5)},
             .status = 3,
             .text = kSilent + "nothing is queued on channel 0: the engine dropped it without "
                               "saying why" + kUnknown + "\n"},
        Case{.name = "unknown_engine_data_above_400", .script = {.version = u32(2010) + u32(5)},
             .status = 3,
             .text = "Error: not sent: the frame has 401 bytes of data, more than 400, and "
                     "LinBPQ closes the connection on such a frame" + kUnknown + "\n",
             .message = std::string(401, 'x')},
        // --raw: a path that QtSoundModem would ignore goes as a raw frame.
        Case{.name = "raw_path_to_qtsoundmodem",
             .script = with_reports(kQtSoundModem,
                                    engine_frame('T', 0, "N0CALL-10", "APZTAV",
                                                 " 1:Fm N0CALL-10 To APZTAV Via WIDE2-1 <UI pid=F0 "
                                                 "Len=11 >[17:00:04]\r>probe test\r")),
             .status = 0, .text = kSent, .digis = {"WIDE2-1"}, .raw = true, .kinds = "mRGK"},
        Case{.name = "raw_nine_digipeaters", .script = {}, .status = 3,
             .text = "Error: not sent: an AX.25 frame holds at most 8 digipeaters\n", .digis = kNine,
             .raw = true},
        Case{.name = "raw_base_too_long", .script = {}, .status = 3,
             .text = "Error: not sent: \"N0CALLX-1\" does not fit an AX.25 address\n",
             .from = "N0CALLX-1", .raw = true}),
    [](const auto& info) { return std::string(info.param.name); });

// --raw sends the AX.25 frame's bytes in a 'K' frame: the port byte, the
// addresses, UI control, PID F0 and the message.
TEST(Raw, FrameBytes) {
  // The test looks at what the engine received, not at the report it gives back.
  FakeEngine engine(with_reports(Script{}, kOurs));
  Case c{.name = "", .script = {}, .status = 0, .text = "", .digis = {"WIDE2-1"}, .raw = true};
  auto ended = run(options_of(c, engine.port()), kPlain);
  // Asks that the run came to an end with a result; its status is left unchecked here.
  ASSERT_TRUE(ended);
  // Written apart from the address encoder above, so that the expected bytes do not come from the
  // code that builds the raw reports.
  auto shifted = [](std::string_view six) {
    std::string out;
    for (char ch : six) out += static_cast<char>(ch << 1);
    return out;
  };
  // The bytes after the calls: 0xE0 is 0x60 with the top bit set, which marks a command in the
  // destination; 0x74 is 0x60 | (10 << 1) for SSID 10; 0x63 is 0x60 | (1 << 1) | 1 for SSID 1 and
  // the end of the addresses. "WIDE2 " is padded to six characters.
  const std::string expected = std::string(1, '\0') + shifted("APZTAV") + "\xE0" + shifted("N0CALL") +
                               "\x74" + shifted("WIDE2 ") + "\x63" + "\x03\xF0" + ">probe test";
  EXPECT_EQ(engine.raw_sent(), expected);
}

// An ack counts if it comes from the addressee, names our ID and follows the report of our frame;
// the cases break one of these at a time. A further send, as in "mRGyMM", does not ask for the
// queue again, and a frame that was not reported is not sent again. With --heard, a 'k' follows
// the 'm', and a raw frame counts as a repeat once a digipeater in it carries the repeated mark:
// the copy without stars is passed over.
INSTANTIATE_TEST_SUITE_P(
    Acks, Session,
    testing::Values(
        Case{.name = "acked",
             .script = {.after_send = {report('T', "N0CALL-10", "APZTAV", kAckMessage) +
                                       from_addressee(":N0CALL-10:ack001")}},
             .status = 0, .text = "transmitted on channel 0 at 17:00:04, acked by N0CALL-9\n",
             .message = kAckMessage, .ack = true},
        Case{.name = "acked_on_the_second_send",
             .script = {.after_send = {report('T', "N0CALL-10", "APZTAV", kAckMessage),
                                       report('T', "N0CALL-10", "APZTAV", kAckMessage) +
                                           from_addressee(":N0CALL-10:ack002") +  // another ID
                                           from_addressee(":N0CALL-10:ack001") +
                                           from_addressee(":N0CALL-10:ack001")}},
             .status = 0,
             .text = "transmitted on channel 0 at 17:00:04, acked by N0CALL-9 after 2 sends\n",
             .message = kAckMessage, .ack = true, .kinds = "mRGyMM"},
        Case{.name = "rejected",
             .script = {.after_send = {report('T', "N0CALL-10", "APZTAV", kAckMessage) +
                                       from_addressee(":N0CALL-10:rej001")}},
             .status = 5, .text = "Error: N0CALL-9 rejected the message (rej001)\n",
             .message = kAckMessage, .ack = true},
        Case{.name = "no_ack_after_the_tries",
             .script = {.after_send = {report('T', "N0CALL-10", "APZTAV", kAckMessage),
                                       report('T', "N0CALL-10", "APZTAV", kAckMessage) +
                                           report('U', "K1ABC", "APZTAV", ":N0CALL-10:ack001")}},
             .status = 4,
             .text = "Error: no ack from N0CALL-9 after 2 sends, waiting 1 s after each\n",
             .message = kAckMessage, .ack = true, .tries = 2, .kinds = "mRGyMM"},
        // The reply-ack form: "{MM}AA" asks, "ackMM}AA" answers.
        Case{.name = "reply_acked",
             .script = {.after_send = {report('T', "N0CALL-10", "APZTAV", ":N0CALL-9 :hi{07}AB") +
                                       from_addressee(":N0CALL-10:ack08}AB") +
                                       from_addressee(":N0CALL-10:ack07}AB")}},
             .status = 0, .text = "transmitted on channel 0 at 17:00:04, acked by N0CALL-9\n",
             .message = ":N0CALL-9 :hi{07}AB", .ack = true},
        Case{.name = "reply_ack_to_a_plain_request",
             .script = {.after_send = {kAckReport + from_addressee(":N0CALL-10:ack001}")}},
             .status = 0, .text = "transmitted on channel 0 at 17:00:04, acked by N0CALL-9\n",
             .message = kAckMessage, .ack = true},
        // An ack or rej heard before the engine reports the frame answers
        // an earlier message with the same ID, not this one.
        Case{.name = "ack_before_the_report",
             .script = {.after_send = {from_addressee(":N0CALL-10:ack001") + kAckReport}},
             .status = 4,
             .text = "Error: no ack from N0CALL-9 after 1 send, waiting 1 s after each\n",
             .message = kAckMessage, .ack = true, .tries = 1},
        Case{.name = "rej_before_the_report",
             .script = {.after_send = {from_addressee(":N0CALL-10:rej001") + kAckReport +
                                       from_addressee(":N0CALL-10:ack001")}},
             .status = 0, .text = "transmitted on channel 0 at 17:00:04, acked by N0CALL-9\n",
             .message = kAckMessage, .ack = true, .tries = 1},
        Case{.name = "ack_and_no_report", .script = {.after_send = {from_addressee(":N0CALL-10:ack001")}},
             .status = 3, .text = kDropped, .message = kAckMessage, .ack = true, .kinds = "mRGyMy"},
        Case{.name = "ack_on_a_channel_lacking",
             .script = {.after_send = {from_addressee(":N0CALL-10:ack001")}}, .status = 3,
             .text = kSilent + "channel 5 is not one of its radio ports (it has 1)\n",
             .message = kAckMessage, .channel = 5, .ack = true},
        Case{.name = "ack_while_queued",
             .script = {.after_send = {from_addressee(":N0CALL-10:ack001")}, .queued = 1},
             .status = 3,
             .text = kSilent + "the frame is still queued on channel 0 (1 frame waiting): the "
                               "channel is busy, and the frame may still go out\n",
             .message = kAckMessage, .ack = true},
        Case{.name = "heard",
             .script = {.after_send = {report('T', "N0CALL-10", "APZTAV", ">probe test", "WIDE2-1") +
                                       raw("N0CALL-10", "APZTAV", {"K1DIG-1", "WIDE2-1"},
                                                   ">probe test") +
                                       raw("N0CALL-10", "APZTAV", {"K1DIG-1*", "WIDE2*"},
                                           ">probe test")}},
             .status = 0, .text = "transmitted on channel 0 at 17:00:04, repeated by K1DIG-1\n",
             .digis = {"WIDE2-1"}, .heard = true, .kinds = "mkRGyV"},
        // A digipeater that puts no call of its own in the path.
        Case{.name = "heard_as_the_alias",
             .script = {.after_send = {report('T', "N0CALL-10", "APZTAV", ">probe test", "WIDE2-1") +
                                       raw("N0CALL-10", "APZTAV", {"WIDE2*"}, ">probe test")}},
             .status = 0, .text = "transmitted on channel 0 at 17:00:04, repeated by WIDE2\n",
             .digis = {"WIDE2-1"}, .heard = true},
        Case{.name = "not_heard",
             .script = {.after_send = {kOurs + raw("N0CALL-10", "APZTAV", {"WIDE2-1"},
                                                   ">probe test")}},
             .status = 6,
             .text = "Error: no digipeater repeated the frame within 1 s of its report\n",
             .heard = true}),
    [](const auto& info) { return std::string(info.param.name); });

// An engine host whose accept queue is full leaves the connection pending:
// it fails within -w, and within --deadline, with nothing written.
TEST(Deadline, BoundsTheConnection) {
  const std::uint16_t port = unused_port();
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const SocketAddress address = loopback_address(port);
  ASSERT_EQ(bind(listener, address.get(), address.length()), 0);
  // With a backlog of 0 the queue takes next to nothing, so a few pending connections fill it.
  ASSERT_EQ(listen(listener, 0), 0);
  std::vector<int> waiting;  // never accepted: they fill the queue
  for (int i = 0; i < 4; ++i) {
    // Non-blocking, because connect would otherwise hang here once the queue is full. Its result
    // does not matter: an attempt that stays pending serves as well.
    waiting.push_back(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    connect(waiting.back(), address.get(), address.length());
  }
  // The first round has no deadline and a wait of 1 s, the second a wait of 30 s and a deadline of
  // 1 s. Each limit is thus the one that has to end the attempt, and both rounds must finish
  // within 1.5 s.
  for (std::uint32_t deadline : {0u, 1u}) {
    Case c{.name = "", .script = {}, .status = 1, .text = "", .wait = deadline == 0 ? 1u : 30u,
           .deadline = deadline};
    const auto started = std::chrono::steady_clock::now();
    auto ended = run(options_of(c, port), kPlain);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1500));
    // A connection that fails is an error value and not an ended run with a status, so the text
    // has to be rendered before it can be searched.
    ASSERT_FALSE(ended) << deadline;
    ErrorLine line;
    render_error(ended.error(), line);
    EXPECT_NE(line.view().find("TimedOut"), std::string_view::npos) << line.view();
  }
  // Kept open until both rounds are over, as closing them earlier could free places in the queue.
  for (int fd : waiting) close(fd);
  close(listener);
}

// The message is checked once read, before any connection.
TEST(AckRequest, RefusedWithTheCommandLineStatus) {
  // Each message fails on one point: no message form at all, an addressee not padded to 9
  // characters, no ID, an ID of 6 characters, a character in the ID that is neither letter nor
  // digit, a blank addressee, an empty ID before the reply part, and a bad character in the reply
  // part.
  for (const char* message : {"hello", ":N0CALL-9:hello{001", ":N0CALL-9 :hello", ":N0CALL-9 :hi{123456",
                              ":N0CALL-9 :hi{00-1", ":         :hi{1", ":N0CALL-9 :hi{}AB",
                              ":N0CALL-9 :hi{01}A-"}) {
    Case c{.name = "", .script = {}, .status = 2, .text = "", .message = message, .ack = true};
    // Nothing listens on this port, so a run that tried to connect would give an error value and
    // fail the next line. That is how the test sees that the check comes first.
    auto ended = run(options_of(c, unused_port()), kPlain);
    ASSERT_TRUE(ended) << message;
    EXPECT_EQ(ended->status, 2) << message;
    EXPECT_EQ(ended->fd, 2);
    // Just the beginning and the end are compared, which leaves the explanation between them free
    // to change.
    EXPECT_TRUE(ended->text.starts_with("error: invalid value '" + std::string(message) +
                                        "' for '--ack': an APRS message to be acked "))
        << ended->text;
    EXPECT_TRUE(ended->text.ends_with("\n\nFor more information, try '--help'.\n")) << ended->text;
  }
}

}  // namespace
