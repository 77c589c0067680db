// SPDX-License-Identifier: MIT
// The built tool under faults of its surroundings: an engine that resets,
// reads slowly or is stopped; standard descriptors that are closed or odd;
// too little memory; and failures that must come before any connection.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/frame_bytes.h"
#include "support/loopback.h"
#include "support/process_runner.h"
#include "support/temporary_file.h"

namespace {

std::string patterned(std::size_t size) {
  std::string text(size, 'a');
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + i % 26);
  return text;
}

// How many connections the listener had before now. A marker connection of
// our own goes in last; the backlog is accepted in order and served one at a
// time, so once the marker has been read every earlier connection is counted.
std::size_t connections_before_now(LoopbackListener& listener) {
  static constexpr std::string_view kMarker = "\x7Fmarker";
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  tavrin::SocketAddress address = loopback_address(listener.port());
  EXPECT_EQ(connect(fd, address.get(), address.length()), 0);
  EXPECT_EQ(send(fd, kMarker.data(), kMarker.size(), MSG_NOSIGNAL), static_cast<ssize_t>(kMarker.size()));
  close(fd);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    std::size_t total = listener.connections();
    for (std::size_t n = 0; n < total; ++n)
      if (listener.received(n) == kMarker) return n;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ADD_FAILURE() << "the marker connection never arrived";
  return listener.connections();
}

// A pipe holding a few bytes, as standard input; whether they are still
// there afterwards tells whether the run read its input.
struct WaitingInput {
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
  bool unread() const {
    char buffer[16];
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
  std::string message = patterned(kBeyondSocketBuffers);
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

TEST(ClosedDescriptors, FilledBeforeTheRun) {
  const std::string refused =
      "Error: Os { code: 111, kind: ConnectionRefused, message: \"Connection refused\" }\n";
  struct Case {
    const char* what;
    std::vector<int> closed;
    bool engine;  // false: nothing listens
    std::vector<std::string> args;
    int status;
    std::string err, frame;
  } cases[] = {
      {"output closed, sent", {1}, true, {"-m", "hi"}, 0, "", frame_header(0, 'M', 2) + "hi"},
      {"output closed, refused", {1}, false, {"-m", "hi"}, 1, refused, ""},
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

TEST(StandardInput, OddKindsOfInput) {
  // Larger than any address space a test machine lets a process reserve.
  TemporaryFile huge;
  huge.resize(off_t{1} << 40);
  const std::string cut_off = patterned(100000) + "\xE2\x82";  // a sequence cut off by the end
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
      EXPECT_EQ(connections_before_now(listener), 0u);
    }
  }
}

// The sanitizers' shadow memory does not fit an address-space limit, nor
// does the emulator of a cross build (see tests/CMakeLists.txt).
#ifndef TAVRIN_NO_ADDRESS_SPACE_LIMIT
TEST(StandardInput, TooLittleMemoryForTheMessage) {
  // A large file is reserved for at once; a pipe grows the buffer until it fails.
  TemporaryFile file;
  file.resize(off_t{1} << 30);
  const std::size_t limit = 32 << 20;
  struct Case {
    const char* what;
    int fd;
    std::optional<std::string> input;
  } cases[] = {
      {"file of 1 GiB", file.fd(), {}},
      {"pipe of 64 MiB", -1, std::string(64 << 20, 'x')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LoopbackListener listener;
    auto result = run_tavrin(send_args(listener.port()),
                             {.input = c.input, .input_fd = c.fd, .address_space_limit = limit});
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Error: Kind(OutOfMemory)\n");
    EXPECT_EQ(connections_before_now(listener), 0u);
  }
}

// Below the smallest limit the tool never reaches its own code: the kernel
// cannot map it and ends the exec with a signal, or the loader or the C
// library's start-up gives up (status 127; SIGSEGV in a static build).
bool started(const ProcessResult& result) {
  return result.status != 127 && result.signal != SIGSEGV && result.signal != SIGKILL;
}

// From the tightest limit at which the tool starts up to 1 MiB above it, in
// steps of a page: the first allocations fail there one after another
// (including the C++ runtime's own at start-up), and each failure must come
// out as the report; so must a failure while the command line is read. The
// ordinary run takes every 16th step; TAVRIN_FINE_MEMORY_SWEEP=1 takes them
// all.
TEST(StandardInput, EveryAddressSpaceLimitEndsInSuccessOrTheReport) {
  constexpr std::size_t kPage = 4096;
  constexpr std::size_t kSteps = (1 << 20) / kPage;
  const char* fine = std::getenv("TAVRIN_FINE_MEMORY_SWEEP");
  const std::size_t stride = fine != nullptr && std::string_view(fine) == "1" ? 1 : 16;
  const std::string large(2 << 20, 'a');
  const TemporaryFile small_file("hi");
  const TemporaryFile large_file(large);
  struct Case {
    const char* what;
    int fd;
    std::optional<std::string> input;
    std::vector<std::string> more;
  } cases[] = {
      {"2 bytes from a file", small_file.fd(), {}, {}},
      {"2 bytes from a pipe", -1, "hi", {}},
      {"2 MiB from a file", large_file.fd(), {}, {}},
      {"2 MiB from a pipe", -1, large, {}},
      // Values too long to be kept inside their strings.
      {"a digipeater and -m of 20 bytes", -1, {}, {"-d", "DIGI", "-m", "twenty bytes of text"}},
  };
  LoopbackListener listener;
  auto run_at = [&](std::size_t limit, const Case& c) {
    if (c.fd >= 0) lseek(c.fd, 0, SEEK_SET);  // the descriptor's offset is shared with the child
    return run_tavrin(send_args(listener.port(), c.more),
                      {.input = c.input, .input_fd = c.fd, .address_space_limit = limit});
  };

  // In pages: the tool does not start at `low` and starts at `high`.
  std::size_t low = 0, high = (64 << 20) / kPage;
  ASSERT_TRUE(started(run_at(high * kPage, cases[0])));
  while (high - low > 1) {
    std::size_t middle = low + (high - low) / 2;
    (started(run_at(middle * kPage, cases[0])) ? high : low) = middle;
  }
  const std::size_t start = high * kPage;

  std::size_t sent = 0, refused = 0;
  for (std::size_t step = 0; step <= kSteps; step += stride) {
    const std::size_t limit = start + step * kPage;
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.what << ", limit " << limit / 1024 << " KiB");
      auto result = run_at(limit, c);
      EXPECT_EQ(result.signal, 0);
      EXPECT_EQ(result.out, "");
      if (result.status == 0) {
        EXPECT_EQ(result.err, "");
        ++sent;
      } else {
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "Error: Kind(OutOfMemory)\n");
        ++refused;
      }
    }
  }
  // The sweep reaches limits at which the short message gets through.
  EXPECT_GT(sent, 0u);
  std::printf("limits from %zu KiB to %zu KiB, every %zu KiB: %zu runs sent, %zu out of memory\n",
              start / 1024, start / 1024 + 1024, stride * kPage / 1024, sent, refused);
}
#endif

TEST(Output, WritesThatFailKeepTheStatus) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    bool engine;
    ProcessOptions options;
    int status;
  } cases[] = {
      {"help, output closed", {"--help"}, false, {.closed_descriptors = {1}}, 0},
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
}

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
  ASSERT_EQ(frame.size(), 36u + 1 + 2550 + 2);
  EXPECT_EQ(frame[4], 'V');
  EXPECT_EQ(static_cast<unsigned char>(frame[36]), 255);
  EXPECT_EQ(frame.substr(37 + 10 * 254, 10), std::string("D54\0\0\0\0\0\0\0", 10));
}

}  // namespace
