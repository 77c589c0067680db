// SPDX-License-Identifier: MIT
// The built tool under faults of its surroundings: an engine that resets,
// reads slowly or is stopped; standard descriptors that are closed or odd;
// failed writes; and failures that must come before any connection. Too
// little memory is in address_space_test.cc.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "support/frame_bytes.h"
#include "support/loopback.h"
#include "support/process_runner.h"
#include "support/temporary_file.h"

namespace {

// Runs the tool as a child process through run_tavrin and judges it by its exit status, the signal
// that ended it, its two outputs and the bytes that reach a LoopbackListener. Table-driven tests
// make a new listener for each case, so the first stored connection belongs to that case alone.
// Where a frame is expected, wait_for has to succeed before received is read, because bytes are
// stored only when the connection ends. Where a run must fail early, the listener must have seen
// no connection at all.
std::string patterned(std::size_t size) {
  std::string text(size, 'a');
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + i % 26);
  return text;
}

// A pipe holding a few bytes, as standard input; whether they are still
// there afterwards tells whether the run read its input.
struct WaitingInput {
  // The read end, then the write end. The write end stays open for the object's whole life, so a
  // run that did read this input to its end would never see that end.
  int fds[2];
  WaitingInput() {
    EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
    EXPECT_EQ(write(fds[1], "waiting", 7), 7);
  }
  ~WaitingInput() {
    close(fds[0]);
    close(fds[1]);
  }
  int fd() const { return fds[0]; }
  // Takes the bytes out of the pipe, so it can answer true only once, and has to be called after
  // the run has ended.
  bool unread() const {
    char buffer[16];
    // Without O_NONBLOCK, reading a pipe that the run had emptied would block forever; with it,
    // read fails and the answer is false.
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    return read(fds[0], buffer, sizeof buffer) == 7 && std::string_view(buffer, 7) == "waiting";
  }
};

constexpr std::string_view kReset =
    "Error: Os { code: 104, kind: ConnectionReset, message: \"Connection reset by peer\" }\n";
constexpr std::string_view kBrokenPipe =
    "Error: Os { code: 32, kind: BrokenPipe, message: \"Broken pipe\" }\n";

TEST(EngineFaults, ResetDuringTheWriteIsAnErrorNotSigpipe) {
  LoopbackListener listener({.receive_buffer = 4096, .read_chunk = 1024, .reset_after_bytes = 1});
  auto result = run_tavrin(send_args(listener.port()), {.input = patterned(16 * 1024 * 1024)});
  // Writing to a connection that was reset raises SIGPIPE unless that is suppressed, and its
  // default action would end the run with a signal in place of a status.
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_TRUE(result.err == kReset || result.err == kBrokenPipe) << result.err;
}

// A slow engine with a tiny receive buffer. The kernel buffers about 2.5 MiB
// of a loopback connection by itself, so only a larger frame keeps the run
// waiting in send while the engine reads.
constexpr ListenerOptions kSlowEngine = {.receive_buffer = 2048, .read_chunk = 2048,
                                         .pause_microseconds = 100};
constexpr std::size_t kBeyondSocketBuffers = 8 * 1024 * 1024;

TEST(EngineFaults, SlowEngineWithATinyBufferGetsTheWholeFrame) {
  // The smaller frame fits into what the kernel buffers, so the run may end while the engine is
  // still reading; the larger one makes it wait for the engine.
  for (std::size_t size : {std::size_t{1024 * 1024}, kBeyondSocketBuffers}) {
    LoopbackListener listener(kSlowEngine);
    std::string message = patterned(size);
    auto result = run_tavrin(send_args(listener.port()), {.input = message});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    ASSERT_TRUE(listener.wait_for(1, 60000));
    EXPECT_TRUE(listener.received() == frame_header(0, 'M', static_cast<std::uint32_t>(size)) + message)
        << size;
  }
}

TEST(EngineFaults, StoppedAndContinuedWhileWritingStillDelivers) {
  LoopbackListener listener(kSlowEngine);
  // 8 MiB in reads of at most 2048 bytes takes at least 4096 reads, and with 100 microseconds
  // after each the engine pauses for at least 0.4 s in all.
  std::string message = patterned(kBeyondSocketBuffers);
  // The last signal has to be SIGCONT: a run left stopped would never end.
  auto result = run_tavrin(send_args(listener.port()),
                           {.input = message,
                            .signals = {{30, SIGSTOP}, {130, SIGCONT}, {180, SIGSTOP}, {280, SIGCONT}}});
  EXPECT_EQ(result.signals_sent, 4) << "the run ended before it was stopped and continued twice";
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  ASSERT_TRUE(listener.wait_for(1, 60000));
  EXPECT_TRUE(listener.received() == frame_header(0, 'M', kBeyondSocketBuffers) + message);
}

// The kernel gives a new descriptor the lowest free number. If a run started with 1 closed and did
// not fill it, its socket could become standard output, and printed text would end up in the
// connection. Comparing the exact frame and the exact error text catches such a mix-up.
TEST(ClosedDescriptors, FilledBeforeTheRun) {
  const std::string refused =
      "Error: Os { code: 111, kind: ConnectionRefused, message: \"Connection refused\" }\n";
  // The frame is compared only where engine is true. With descriptor 2 closed the expected error
  // text is empty, and the status alone reports the failure.
  struct Case {
    const char* what;
    std::vector<int> closed;
    bool engine;  // false: nothing listens
    std::vector<std::string> args;
    int status;
    std::string err, frame;
  } cases[] = {
      {"input closed, read as empty", {0}, true, {}, 0, "", frame_header(0, 'M', 0)},
      {"output closed, sent", {1}, true, {"-m", "hi"}, 0, "", frame_header(0, 'M', 2) + "hi"},
      {"output closed, refused", {1}, false, {"-m", "hi"}, 1, refused, ""},
      {"error output closed, refused", {2}, false, {"-m", "hi"}, 1, "", ""},
      {"all closed, input read as empty", {0, 1, 2}, true, {}, 0, "", frame_header(0, 'M', 0)},
      {"all closed, sent", {0, 1, 2}, true, {"-m", "hi"}, 0, "", frame_header(0, 'M', 2) + "hi"},
      {"all closed, refused", {0, 1, 2}, false, {"-m", "hi"}, 1, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LoopbackListener listener;
    std::uint16_t port = c.engine ? listener.port() : unused_port();
    auto result = run_tavrin(send_args(port, c.args), {.closed_descriptors = c.closed});
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.err);
    if (c.engine) {
      ASSERT_TRUE(listener.wait_for(1));
      EXPECT_EQ(listener.received(), c.frame);
    }
  }
}

// Reading a write-only descriptor fails with EBADF, and the run is expected to treat that as empty
// input. A directory fails with EISDIR, which has to be reported.
TEST(StandardInput, OddKindsOfInput) {
  // Larger than any address space a test machine lets a process reserve.
  TemporaryFile huge;
  // The shift is done in off_t, because 1 << 40 overflows an int.
  huge.resize(off_t{1} << 40);
  // E2 82 begins a three-byte sequence, such as E2 82 AC for the euro sign. All bytes so far are
  // valid, so only a check made at the end of the input can find the fault.
  const std::string cut_off = patterned(100000) + "\xE2\x82";  // a sequence cut off by the end
  // A case gives its input either as an open descriptor or as text; fd is -1 when the text is
  // used.
  struct Case {
    const char* what;
    int fd;
    std::optional<std::string> input;
    int status;
    std::string err;
  } cases[] = {
      {"write-only", open("/dev/null", O_WRONLY | O_CLOEXEC), {}, 0, ""},
      // As the shell's 0>>FILE opens it: its size says nothing of what can be read.
      {"write-only file of 1 TiB", huge.reopen(O_WRONLY | O_APPEND), {}, 0, ""},
      {"directory", open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC), {}, 1,
       "Error: Os { code: 21, kind: IsADirectory, message: \"Is a directory\" }\n"},
      {"cut-off UTF-8", -1, cut_off, 1,
       "Error: Error { kind: InvalidData, message: \"stream did not contain valid UTF-8\" }\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LoopbackListener listener;
    auto result = run_tavrin(send_args(listener.port()), {.input = c.input, .input_fd = c.fd});
    if (c.fd >= 0) close(c.fd);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.err);
    if (c.status == 0) {
      ASSERT_TRUE(listener.wait_for(1));
      EXPECT_EQ(listener.received(), frame_header(0, 'M', 0));  // read as empty
    } else {
      // Invalid input has to be found before connecting, so that the engine never sees part of a
      // message.
      EXPECT_EQ(connections_before_now(listener), 0u);
    }
  }
}

// A message that cannot be written must not change the outcome: help and version still end with 0,
// a usage error with 2 and a refused connection with 1.
TEST(Output, WritesThatFailKeepTheStatus) {
  // Open for reading only: every write to it fails.
  const int read_only = open("/dev/null", O_RDONLY);
  ASSERT_GE(read_only, 0);
  const ProcessOptions all_read_only = {
      .input_fd = read_only, .output_fd = read_only, .error_fd = read_only};
  // Where engine is false, args is the complete command line. Where it is true, args holds only
  // the message options, and send_args adds the rest once the listener's port is known.
  struct Case {
    const char* what;
    std::vector<std::string> args;
    bool engine;
    ProcessOptions options;
    int status;
  } cases[] = {
      {"help, output closed", {"--help"}, false, {.closed_descriptors = {1}}, 0},
      {"help, all read-only", {"--help"}, false, all_read_only, 0},
      {"version, all read-only", {"--version"}, false, all_read_only, 0},
      {"usage error, all read-only", {"--bogus"}, false, all_read_only, 2},
      {"help, output unread", {"--help"}, false, {.output_reader_gone = true}, 0},
      {"version, output unread", {"-V"}, false, {.output_reader_gone = true}, 0},
      {"usage error, error output unread", {"--bogus"}, false, {.error_reader_gone = true}, 2},
      {"refused, error output unread", send_args(unused_port(), {"-m", "hi"}), false,
       {.error_reader_gone = true}, 1},
      {"sent, both outputs unread", {"-m", "hi"}, true,
       {.output_reader_gone = true, .error_reader_gone = true}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LoopbackListener listener;
    std::vector<std::string> args = c.args;
    if (c.engine) args = send_args(listener.port(), c.args);
    auto result = run_tavrin(args, c.options);
    EXPECT_EQ(result.signal, 0);  // not ended by SIGPIPE
    EXPECT_EQ(result.status, c.status);
    if (c.engine) {
      EXPECT_TRUE(listener.wait_for(1));
    }
  }
  close(read_only);
}

// The remainder keeps each name to three characters at most, well within the buffer. Names repeat
// after 100, so i = 254 gives D54 again.
std::vector<std::string> digipeaters(int count) {
  std::vector<std::string> args;
  for (int i = 0; i < count; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "D%d", i % 100);
    args.push_back("-d");
    args.push_back(name);
  }
  return args;
}

// 256 is the first count that does not fit into one byte. The path has to be refused before
// standard input is read and before any connection is made.
TEST(BeforeDelivery, PathTooLongForTheCountByteLeavesInputUnread) {
  LoopbackListener listener;
  WaitingInput input;
  auto result = run_tavrin(send_args(listener.port(), digipeaters(256)), {.input_fd = input.fd()});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "Error: \"Digipeater path must be 255 callsigns or less\"\n");
  EXPECT_TRUE(input.unread());
  EXPECT_EQ(connections_before_now(listener), 0u);
}

TEST(BeforeDelivery, PathOf255IsSent) {
  LoopbackListener listener;
  auto args = send_args(listener.port(), digipeaters(255));
  args.insert(args.end(), {"-m", "hi"});
  auto result = run_tavrin(args);
  EXPECT_EQ(result.status, 0) << result.err;
  ASSERT_TRUE(listener.wait_for(1));
  std::string frame = listener.received();
  // 36 bytes of header, 1 count byte, 255 callsigns of 10 bytes each and the 2 bytes of "hi" make
  // 2589.
  ASSERT_EQ(frame.size(), 36u + 1 + 2550 + 2);
  EXPECT_EQ(frame[4], 'V');
  // Where char is signed, the byte would compare as -1 without the cast.
  EXPECT_EQ(static_cast<unsigned char>(frame[36]), 255);
  // The last callsign starts at 37 + 2540 = 2577 and is padded with NUL bytes to 10. The length is
  // passed because the string would otherwise end at the first NUL.
  EXPECT_EQ(frame.substr(37 + 10 * 254, 10), std::string("D54\0\0\0\0\0\0\0", 10));
}

}  // namespace
