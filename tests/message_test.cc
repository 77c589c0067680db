// SPDX-License-Identifier: MIT
#include "message.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "support/error_text.h"
#include "support/temporary_file.h"

using namespace tavrin;

namespace {

// Checks how a message is taken from an option's text or from a descriptor: what is trimmed, how
// long it may be and which input is refused. from_option passes a text and descriptor -1, while
// from_pipe and from_file pass no text and a descriptor to read. Those two share one signature, so
// the larger tests loop over both and expect the same result from each. Failures are compared by
// their rendered text, through error_text.
TEST(Trim, RemovesOnlyTrailingWhiteSpace) {
  struct Case {
    std::string text, trimmed;
  } cases[] = {
      {"hi", "hi"},
      {"hi\n", "hi"},
      {"hi\r\n", "hi"},
      {"  hi \t\v\f\r\n ", "  hi"},
      {"a\nb\n", "a\nb"},
      {"hi\u00A0\u3000", "hi"},
      {"hi\u0085\u1680\u2000\u2005\u200A\u2028\u2029\u202F\u205F", "hi"},
      {"hi\u200B", "hi\u200B"},    // zero width space is not White_Space
      {"hi\uFEFF", "hi\uFEFF"},
      {"hi\x1C\x1D\x1E\x1F", "hi\x1C\x1D\x1E\x1F"},
      {"hi\u2000x", "hi\u2000x"},
      {" \n\u3000", ""},
      {"", ""},
      {"\u00C4 ", "\u00C4"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(std::string_view(c.text).substr(0, trimmed_length(c.text)), c.trimmed) << c.text;
}

std::expected<FrameBuffer, RunError> from_option(const std::string& text) {
  return acquire_message(text, 36, -1);
}

TEST(MessageOption, LimitIs255BytesAfterTrimming) {
  EXPECT_EQ(from_option(std::string(255, 'a'))->size(), 255u);
  EXPECT_EQ(from_option(std::string(255, 'a') + " \t\n\n")->size(), 255u);
  // The second text is 128 characters of two bytes each, so 256 bytes: it is refused only if the
  // limit counts bytes.
  for (const std::string& text : {std::string(256, 'a'), [] {
                                    std::string s;
                                    for (int i = 0; i < 128; ++i) s += "\u00E9";
                                    return s;
                                  }()}) {
    auto refused = from_option(text);
    ASSERT_FALSE(refused) << testing::PrintToString(text.substr(0, 2)) << "...";
    EXPECT_EQ(error_text(refused.error()), "\"Message must be 255 bytes or less\"");
  }
}

TEST(MessageOption, KeepsLeadingSpaceAndLeavesRoomForTheHeader) {
  auto message = from_option("  hi  ");
  ASSERT_TRUE(message);
  EXPECT_EQ(message->text(), "  hi");
  EXPECT_EQ(message->headroom(), 36u);
  // A text of nothing but white space gives an empty message, not an error.
  EXPECT_EQ(from_option(" \n")->size(), 0u);
}

TEST(MessageOption, LeavesStandardInputUnread) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "waiting", 7), 7);
  auto message = acquire_message(std::string("m"), 36, fds[0]);
  ASSERT_TRUE(message);
  char buffer[8];
  // The write end is still open, so this read gets all 7 bytes only if acquire_message took none;
  // had it taken them all, the read would block.
  EXPECT_EQ(read(fds[0], buffer, sizeof buffer), 7);
  close(fds[0]);
  close(fds[1]);
}

// The message read from a pipe fed with `input` by another thread.
std::expected<FrameBuffer, RunError> from_pipe(const std::string& input) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  // A pipe holds far less than the megabytes some tests send, so writing has to go on while
  // acquire_message reads. Writing it all first would block for good.
  std::thread writer([&] {
    for (std::size_t done = 0; done < input.size();) {
      ssize_t n = write(fds[1], input.data() + done, input.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    // The reader sees the end of its input only once the write end is closed.
    close(fds[1]);
  });
  // A headroom other than the 36 used elsewhere shows that the value asked for is the one that is
  // kept.
  auto message = acquire_message(std::nullopt, 47, fds[0]);
  // The thread uses fds and input by reference, so it must end before this function returns.
  writer.join();
  close(fds[0]);
  return message;
}

TEST(MessageInput, ReadsToTheEndAndTrims) {
  EXPECT_EQ(from_pipe("line one\nline two\r\n")->text(), "line one\nline two");
  EXPECT_EQ(from_pipe("")->size(), 0u);
  std::string large(3 * 1024 * 1024 + 17, 'x');
  auto message = from_pipe(large + "\n");
  ASSERT_TRUE(message);
  EXPECT_EQ(message->text(), large);
  EXPECT_EQ(message->headroom(), 47u);
}

// Valid text of about `size` bytes, ASCII and wider characters mixed, that
// differs from one place to the next so that a misplaced piece shows, and
// ends in no white space.
std::string mixed_text(std::size_t size) {
  std::string text;
  for (unsigned line = 0; text.size() < size; ++line)
    text += std::to_string(line) + " de \u00C4\u00D6\u00DC \u20AC \U0001F4E1\n";
  // The cut can fall inside a character. If it leaves the euro sign as E2 82, the loop drops 82
  // and the next step drops E2. A complete wide character at the end goes the same way, so the
  // text stays valid but may be a few bytes short of size.
  text.resize(size);
  while (!text.empty() && (text.back() & 0xC0) == 0x80) text.pop_back();
  if (!text.empty() && (text.back() & 0x80) != 0) text.pop_back();
  while (!text.empty() && (text.back() == ' ' || text.back() == '\n')) text.pop_back();
  return text;
}

std::expected<FrameBuffer, RunError> from_file(const std::string& text) {
  // The file object lives until the result has been made, so its descriptor stays open for the
  // whole read.
  TemporaryFile file(text);
  return acquire_message(std::nullopt, 36, file.fd());
}

// Small inputs stay in malloc'd memory; large ones are mapped, and a pipe's
// buffer is moved from one to the other and remapped as it grows.
TEST(MessageInput, ReadsFilesAndPipesWholeAtEverySize) {
  for (std::size_t size : {std::size_t{100000}, std::size_t{9} << 20}) {
    const std::string text = mixed_text(size);
    for (auto* read : {&from_file, &from_pipe}) {
      SCOPED_TRACE(read == &from_file ? "file" : "pipe");
      auto message = read(text + "\n");
      ASSERT_TRUE(message) << size;
      // Compared inside EXPECT_TRUE so that a mismatch prints the size and not megabytes of text.
      EXPECT_TRUE(message->text() == text) << size;
    }
  }
}

// Each piece is checked as it arrives: a bad byte in a late piece, or a
// character cut off at the very end, is still found.
TEST(MessageInput, FindsInvalidTextInAnyPiece) {
  const std::string text = mixed_text(5 << 20);
  // E2 82 are the first two bytes of a three-byte character, so only the end of the input shows
  // that it is incomplete.
  std::string late = text, cut = text + "\xE2\x82";
  // C0 occurs nowhere in valid UTF-8, so it is wrong whatever byte it replaces.
  late[text.size() - 100] = '\xC0';
  for (const std::string& input : {late, cut}) {
    SCOPED_TRACE(input.ends_with("\xE2\x82") ? "cut off at the end" : "bad byte late");
    for (auto* read : {&from_file, &from_pipe}) {
      SCOPED_TRACE(read == &from_file ? "file" : "pipe");
      auto message = read(input);
      ASSERT_FALSE(message);
      EXPECT_EQ(error_text(message.error()),
                "Error { kind: InvalidData, message: \"stream did not contain valid UTF-8\" }");
    }
  }
}

TEST(MessageInput, ClosedOrWriteOnlyInputIsEmpty) {
  // Reading a descriptor that is not open, or is open only for writing, fails with EBADF. That
  // counts as no input, unlike the directory's error in the Failures test.
  EXPECT_EQ(acquire_message(std::nullopt, 36, 1000)->size(), 0u);
  int fd = open("/dev/null", O_WRONLY);
  EXPECT_EQ(acquire_message(std::nullopt, 36, fd)->size(), 0u);
  close(fd);
}

TEST(MessageInput, Failures) {
  auto invalid = from_pipe("ok\xFF");
  ASSERT_FALSE(invalid);
  EXPECT_EQ(error_text(invalid.error()),
            "Error { kind: InvalidData, message: \"stream did not contain valid UTF-8\" }");

  // A directory can be opened for reading, but read on it fails with EISDIR, which is 21 on Linux.
  int dir = open("/", O_RDONLY | O_DIRECTORY);
  auto directory = acquire_message(std::nullopt, 36, dir);
  // Closed before the assertion, which would leave the test at once if it failed.
  close(dir);
  ASSERT_FALSE(directory);
  EXPECT_EQ(error_text(directory.error()),
            "Os { code: 21, kind: IsADirectory, message: \"Is a directory\" }");
}

}  // namespace
