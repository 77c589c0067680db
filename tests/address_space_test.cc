// SPDX-License-Identifier: MIT
// The built tool under an address-space limit: too little memory for the
// message, and every limit from the tightest at which it starts.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/loopback.h"
#include "support/process_runner.h"
#include "support/temporary_file.h"

namespace {

// Why this build's tool cannot run under an address-space limit; nullptr
// where it can.
constexpr const char* kNoAddressSpaceLimit =
#if defined(TAVRIN_SANITIZED)
    "an address-space limit does not hold the sanitizers' shadow memory";
#elif defined(TAVRIN_EMULATOR_ARGV)
    "an address-space limit does not hold qemu-user, which reserves the guest's address space itself";
#else
    nullptr;
#endif

TEST(StandardInput, TooLittleMemoryForTheMessage) {
  if (kNoAddressSpaceLimit) GTEST_SKIP() << kNoAddressSpaceLimit;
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
  if (kNoAddressSpaceLimit) GTEST_SKIP() << kNoAddressSpaceLimit;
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

}  // namespace
