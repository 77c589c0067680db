// SPDX-License-Identifier: MIT
// The block a frame is built in: content and headroom kept while it grows,
// from malloc'd memory into a mapping of its own, and sizes it cannot have.

#include "util/frame_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

using namespace tavrin;

namespace {

// About `size` bytes that differ from one place to the next, so that a
// misplaced piece shows.
std::string numbered_lines(std::size_t size) {
  std::string text;
  for (unsigned line = 0; text.size() < size; ++line) text += std::to_string(line) + " de N0CALL\n";
  text.resize(size);
  return text;
}

TEST(FrameBuffer, KeepsContentAndHeadroomWhileGrowingIntoAMapping) {
  FrameBuffer buffer(47);
  const std::string piece = numbered_lines(300001);
  std::string expected;
  while (expected.size() < (12u << 20)) {
    ASSERT_TRUE(buffer.append(piece));
    expected += piece;
    buffer.prefault(1 << 20);  // a hint only: the content must not change
    ASSERT_EQ(buffer.size(), expected.size());
  }
  EXPECT_TRUE(buffer.text() == expected);
  EXPECT_EQ(buffer.headroom(), 47u);
  ASSERT_NE(buffer.prepend(47), nullptr);
  EXPECT_EQ(buffer.size(), expected.size() + 47);

  FrameBuffer moved = std::move(buffer);
  EXPECT_EQ(moved.text().substr(47, 16), expected.substr(0, 16));
  EXPECT_EQ(buffer.size(), 0u);
}

TEST(FrameBuffer, RefusesSizesBeyondTheAddressSpace) {
  FrameBuffer buffer(36);
  EXPECT_FALSE(buffer.reserve(SIZE_MAX - 10));
  EXPECT_FALSE(buffer.grow_to(SIZE_MAX));
  EXPECT_TRUE(buffer.append("still usable"));
  EXPECT_EQ(buffer.text(), "still usable");
}

// Each growth is by half again the content room the block has; before the
// first there is none, whatever the headroom.
TEST(FrameBuffer, GrowsByHalfAgainFromTheFirstGrowthOn) {
  FrameBuffer buffer(47);
  EXPECT_EQ(buffer.capacity(), 0u);
  ASSERT_TRUE(buffer.grow_to(100));
  EXPECT_EQ(buffer.capacity(), 100u);
  ASSERT_TRUE(buffer.grow_to(101));
  EXPECT_EQ(buffer.capacity(), 150u);
  ASSERT_TRUE(buffer.grow_to(400));  // beyond half again: just what was asked
  EXPECT_EQ(buffer.capacity(), 400u);
  EXPECT_EQ(buffer.headroom(), 47u);
}

TEST(FrameBuffer, PrependTakesOnlyHeadroomThatIsThere) {
  FrameBuffer unallocated(36);  // before its first growth the headroom has no memory
  EXPECT_EQ(unallocated.prepend(36), nullptr);
  EXPECT_EQ(unallocated.size(), 0u);
  EXPECT_EQ(unallocated.headroom(), 36u);

  FrameBuffer buffer(4);
  ASSERT_TRUE(buffer.append("hi"));
  ASSERT_EQ(buffer.prepend(5), nullptr);
  EXPECT_EQ(buffer.headroom(), 4u);
  EXPECT_EQ(buffer.text(), "hi");
  std::uint8_t* front = buffer.prepend(4);
  ASSERT_NE(front, nullptr);
  std::memcpy(front, "say ", 4);
  EXPECT_EQ(buffer.text(), "say hi");
  EXPECT_EQ(buffer.prepend(1), nullptr);
  EXPECT_EQ(buffer.text(), "say hi");
}

}  // namespace
