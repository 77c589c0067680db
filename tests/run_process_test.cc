// SPDX-License-Identifier: MIT
// The real binary against a loopback listener: what arrives, what is
// printed, how it exits.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/frame_bytes.h"
#include "support/loopback.h"
#include "support/process_runner.h"

namespace {

// Runs the built program as a child and checks its exit status, both its outputs and the bytes
// that reach a loopback listener. Each table case gets a listener of its own, so the first
// finished connection is that case's frame. A delivery must print nothing and exit with 0, while a
// failure prints one error line and exits with 1. Failures found in the message must also leave
// the listener without a connection.
TEST(RunProcess, DeliversTheFrameSilently) {
  // The length 13 is one byte, a field of ten bytes and the two of "hi". The explicit 10 keeps the
  // zero bytes, at the first of which the literal would otherwise end.
  const std::string via_def = frame_header(1, 'V', 13) + '\x01' + std::string("DEF\0\0\0\0\0\0\0", 10) + "hi";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::optional<std::string> input;
    std::string frame;
  } cases[] = {
      {"message option", {"-m", "hi"}, std::nullopt, frame_header(0, 'M', 2) + "hi"},
      {"channel and path", {"-c", "1", "-d", "DEF", "-m", "hi"}, std::nullopt, via_def},
      {"standard input", {}, "hi\n", frame_header(0, 'M', 2) + "hi"},
      {"empty standard input", {}, std::nullopt, frame_header(0, 'M', 0)},
      {"option over input", {"-m", "hi"}, "ignored", frame_header(0, 'M', 2) + "hi"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LoopbackListener listener;
    auto result = run_tavrin(send_args(listener.port(), c.args), {.input = c.input});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    // The program can exit before the listener's thread has read everything, so the bytes are
    // compared only once the connection has ended.
    ASSERT_TRUE(listener.wait_for(1));
    EXPECT_EQ(listener.received(), c.frame);
  }
}

TEST(RunProcess, FailuresBeforeDeliveryMakeNoConnection) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::optional<std::string> input;
    std::string err;
  } cases[] = {
      {"message too long", {"-m", std::string(256, 'a')}, std::nullopt,
       "Error: \"Message must be 255 bytes or less\"\n"},
      {"input not UTF-8", {}, "bad \xFF",
       "Error: Error { kind: InvalidData, message: \"stream did not contain valid UTF-8\" }\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LoopbackListener listener;
    auto result = run_tavrin(send_args(listener.port(), c.args), {.input = c.input});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.err);
    // Waits the full 200 ms for a connection that must not come. The count below also catches one
    // that was accepted but has not ended.
    EXPECT_FALSE(listener.wait_for(1, 200));
    EXPECT_EQ(listener.connections(), 0u);
  }
}

TEST(RunProcess, TooLongMessageWinsOverAMissingEngine) {
  // Nothing listens on this port, so a connection attempt would give the error of the
  // NothingListening test; the length error shows that the message is checked first.
  auto result = run_tavrin(send_args(unused_port(), {"-m", std::string(300, 'a')}));
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "Error: \"Message must be 255 bytes or less\"\n");
}

TEST(RunProcess, NothingListening) {
  auto result = run_tavrin(send_args(unused_port(), {"-m", "hi"}));
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            "Error: Os { code: 111, kind: ConnectionRefused, message: \"Connection refused\" }\n");
}

}  // namespace
