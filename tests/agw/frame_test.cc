// SPDX-License-Identifier: MIT
#include "agw/frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/error_text.h"

using namespace tavrin;

namespace {

// Builds frames with agw::build_unproto_frame and checks the bytes, whole for two worked examples
// and by offset elsewhere. The helper puts the message in a FrameBuffer, hands the buffer over by
// move and copies the finished bytes into a vector that a test can compare or index. A refused
// build fails the test and gives an empty vector. The last two tests go around the helper, because
// they need the refusals themselves: a path too long for its count byte and data too long for the
// 32-bit length.
std::vector<std::uint8_t> frame(std::uint8_t channel, std::string_view from, std::string_view to,
                                const std::vector<std::string>& digis, std::string_view message,
                                std::size_t headroom = 0) {
  FrameBuffer buffer(headroom);
  EXPECT_TRUE(buffer.append(message));
  auto built = agw::build_unproto_frame(channel, from, to, digis, std::move(buffer));
  EXPECT_TRUE(built.has_value());
  if (!built) return {};
  auto bytes = built->bytes();
  return {bytes.begin(), bytes.end()};
}

// The 10-byte slot a callsign takes in a frame. Texts here have at most 9 bytes, so resize pads
// with at least one zero and cuts nothing.
std::vector<std::uint8_t> field(std::string_view text) {
  std::vector<std::uint8_t> out(text.begin(), text.end());
  out.resize(10, 0);
  return out;
}

TEST(Frame, PlainFormMatchesWorkedExample) {
  std::vector<std::uint8_t> expected = {
      0x00, 0x00, 0x00, 0x00, 0x4D, 0x00, 0xF0, 0x00,                    //
      0x41, 0x42, 0x43, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,        //
      0x58, 0x59, 0x5A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,        //
      0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x68, 0x69};
  EXPECT_EQ(frame(0, "ABC", "XYZ", {}, "hi"), expected);
}

TEST(Frame, DigipeaterFormMatchesWorkedExample) {
  // The length 0x0D is 13: the count byte, one 10-byte slot and the 2 bytes of "hi". Byte 4 is
  // 0x56 here and 0x4D without digipeaters.
  std::vector<std::uint8_t> expected = {
      0x01, 0x00, 0x00, 0x00, 0x56, 0x00, 0xF0, 0x00,                    //
      0x41, 0x42, 0x43, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,        //
      0x58, 0x59, 0x5A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,        //
      0x0D, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,                    //
      0x01, 0x44, 0x45, 0x46, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  //
      0x68, 0x69};
  EXPECT_EQ(frame(1, "ABC", "XYZ", {"DEF"}, "hi"), expected);
}

TEST(Frame, InPlaceAndCopiedMessagesGiveTheSameBytes) {
  std::vector<std::string> digis = {"P", "Q"};
  auto copied = frame(3, "ABC", "XYZ", digis, "hello", 0);
  // For two digipeaters the message starts at 36 + 1 + 2 * 10 = 57; headroom must not change the
  // bytes.
  auto in_place = frame(3, "ABC", "XYZ", digis, "hello", agw::frame_prefix_size(digis.size()));
  EXPECT_EQ(copied, in_place);
}

TEST(Frame, EmptyMessages) {
  auto plain = frame(0, "ABC", "XYZ", {}, "");
  ASSERT_EQ(plain.size(), 36u);
  EXPECT_EQ(plain[28], 0);
  auto via = frame(0, "ABC", "XYZ", {"DEF"}, "");
  ASSERT_EQ(via.size(), 47u);
  // The path counts as data even when the message is empty: 1 count byte + 10 = 11, and 36 + 11 =
  // 47 in all.
  EXPECT_EQ(via[28], 11);
}

TEST(Frame, CallsignFields) {
  struct Case {
    std::string_view callsign;
    std::vector<std::uint8_t> slot;
  } cases[] = {
      {"N0CALL-15", field("N0CALL-15")},  // 9 bytes fill 0..8, byte 9 stays zero
      {"N0CALL-150", field("N0CALL-15")}, // cut to 9 bytes
      {"n0call", field("n0call")},        // case kept
      {"", field("")},
      {std::string_view{}, field("")},    // no text at all: a null pointer
      {"ABC-1", field("ABC-1")},          // no SSID parsing
  };
  for (const auto& c : cases) {
    auto bytes = frame(0, c.callsign, "XYZ", {}, "");
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 8, bytes.begin() + 18), c.slot) << c.callsign;
    bytes = frame(0, "ABC", c.callsign, {}, "");
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 18, bytes.begin() + 28), c.slot) << c.callsign;
  }
}

TEST(Frame, ChannelAndReservedBytes) {
  auto bytes = frame(255, "ABC", "XYZ", {}, "x");
  EXPECT_EQ(bytes[0], 0xFF);
  for (int i : {1, 2, 3, 5, 7, 32, 33, 34, 35}) EXPECT_EQ(bytes[i], 0) << i;
}

TEST(Frame, DigipeatersKeepTheirOrder) {
  auto bytes = frame(0, "ABC", "XYZ", {"P", "Q", "R"}, "m");
  // Header, count byte, three slots, message: the slots start at 37, 47 and 57, and the message at
  // 67.
  ASSERT_EQ(bytes.size(), 36u + 1 + 30 + 1);
  EXPECT_EQ(bytes[28], 32);
  EXPECT_EQ(bytes[36], 3);
  EXPECT_EQ(bytes[37], 'P');
  EXPECT_EQ(bytes[47], 'Q');
  EXPECT_EQ(bytes[57], 'R');
  EXPECT_EQ(bytes[67], 'm');
}

TEST(Frame, LengthCountsBytesNotCharacters) {
  auto bytes = frame(0, "ABC", "XYZ", {}, "\u00C4\u20AC");  // 2 characters, 5 bytes
  EXPECT_EQ(bytes[28], 5);
  EXPECT_EQ(bytes.size(), 41u);
}

TEST(Frame, PathLongerThanTheCountByteIsRefused) {
  EXPECT_TRUE(agw::check_path_length(255));
  // 256 is the first count that a single byte cannot hold; it would wrap to 0.
  auto refused = agw::check_path_length(256);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text, "Digipeater path must be 255 callsigns or less");

  std::vector<std::string> digis(256, "D");
  auto built = agw::build_unproto_frame(0, "A", "B", digis, FrameBuffer());
  ASSERT_FALSE(built);
  EXPECT_EQ(error_text(built.error()), "\"Digipeater path must be 255 callsigns or less\"");
}

TEST(Frame, DataLongerThanTheLengthFieldIsRefused) {
  // Only sizes are passed, so the 4 GiB limit is tested without a message that long.
  EXPECT_EQ(agw::data_length(0, 0xFFFF'FFFFull), 0xFFFF'FFFFu);
  EXPECT_EQ(agw::data_length(1, 0xFFFF'FFFFull - 11), 0xFFFF'FFFFu);
  // Both cases are one byte over: with one digipeater, 0xFFFFFFFF - 10 + 11 is 0x100000000, which
  // a 32-bit sum would wrap to 0.
  for (auto [digis, size] : {std::pair{0, 0x1'0000'0000ull}, {1, 0xFFFF'FFFFull - 10}}) {
    auto refused = agw::data_length(digis, size);
    ASSERT_FALSE(refused) << digis << " digipeaters, " << size << " bytes";
    EXPECT_EQ(refused.error().text, "Frame data must be 4294967295 bytes or less");
  }
}

}  // namespace
