// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace tavrin {

// The one block of memory a frame is built in. Its content is [begin, end);
// the bytes before begin are free room, so that a message read in place can
// later be given its header without being moved. A small block is malloc'd;
// a large one is a mapping of its own, grown by remapping its pages rather
// than by copying them. Move-only.
class FrameBuffer {
 public:
  explicit FrameBuffer(std::size_t headroom = 0) noexcept : begin_(headroom), end_(headroom) {}
  FrameBuffer(FrameBuffer&& other) noexcept;
  FrameBuffer& operator=(FrameBuffer&& other) noexcept;
  FrameBuffer(const FrameBuffer&) = delete;
  FrameBuffer& operator=(const FrameBuffer&) = delete;
  ~FrameBuffer();

  // Makes room for at least `size` content bytes; false when the memory
  // cannot be had (the buffer is then unchanged).
  [[nodiscard]] bool reserve(std::size_t size) noexcept;
  // Like reserve, but grows geometrically so that repeated appends are cheap.
  [[nodiscard]] bool grow_to(std::size_t size) noexcept;

  [[nodiscard]] bool append(std::string_view bytes) noexcept;

  std::uint8_t* data() noexcept { return data_ ? data_ + begin_ : nullptr; }
  const std::uint8_t* data() const noexcept { return data_ ? data_ + begin_ : nullptr; }
  std::size_t size() const noexcept { return end_ - begin_; }
  // Content bytes the block holds without growing: the content and the
  // spare room after it; 0 before the first growth, when the block does not
  // even hold its headroom.
  std::size_t capacity() const noexcept { return capacity_ > begin_ ? capacity_ - begin_ : 0; }
  // Room after the content that reserve or grow_to has already made.
  std::size_t spare() const noexcept { return capacity_ > end_ ? capacity_ - end_ : 0; }
  std::size_t headroom() const noexcept { return begin_; }

  // Backs the next `count` bytes of the spare room with memory in one call
  // rather than a page fault per page, where the buffer is a mapping. A hint
  // (kernels before 5.14 ignore it): the content never changes.
  void prefault(std::size_t count) noexcept;
  // Shrinks the content, or takes in bytes written into the spare room.
  void resize(std::size_t size) noexcept { end_ = begin_ + size; }
  // Extends the content to the front by `count` bytes of the headroom and
  // returns where they start; nullptr, the buffer unchanged, when count is
  // more than headroom() or the headroom has no memory yet (before the first
  // reserve, grow_to or append).
  [[nodiscard]] std::uint8_t* prepend(std::size_t count) noexcept;

  std::span<const std::uint8_t> bytes() const noexcept { return {data(), size()}; }
  std::string_view text() const noexcept {
    return {reinterpret_cast<const char*>(data()), size()};
  }

 private:
  void release() noexcept;

  std::uint8_t* data_ = nullptr;
  std::size_t capacity_ = 0;  // bytes allocated, headroom included
  std::size_t begin_;
  std::size_t end_;
  bool mapped_ = false;  // data_ is a mapping of capacity_ bytes, else malloc'd
};

}  // namespace tavrin
