#include "util/frame_buffer.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace tavrin {

FrameBuffer::FrameBuffer(FrameBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      capacity_(std::exchange(other.capacity_, 0)),
      begin_(std::exchange(other.begin_, 0)),
      end_(std::exchange(other.end_, 0)) {}

FrameBuffer& FrameBuffer::operator=(FrameBuffer&& other) noexcept {
  if (this != &other) {
    std::free(data_);
    data_ = std::exchange(other.data_, nullptr);
    capacity_ = std::exchange(other.capacity_, 0);
    begin_ = std::exchange(other.begin_, 0);
    end_ = std::exchange(other.end_, 0);
  }
  return *this;
}

FrameBuffer::~FrameBuffer() { std::free(data_); }

bool FrameBuffer::reserve(std::size_t size) noexcept {
  if (size > SIZE_MAX - begin_) return false;
  std::size_t needed = begin_ + size;
  if (needed <= capacity_) return true;
  void* grown = std::realloc(data_, needed);
  if (grown == nullptr) return false;
  data_ = static_cast<std::uint8_t*>(grown);
  capacity_ = needed;
  return true;
}

bool FrameBuffer::grow_to(std::size_t size) noexcept {
  if (begin_ + size <= capacity_) return true;
  // Half again the current size: pages past the content are never touched,
  // so the slack costs address space, not memory.
  std::size_t current = capacity_ - begin_;
  std::size_t target = current + current / 2;
  if (target < size || target < current) target = size;
  return reserve(target) || reserve(size);
}

bool FrameBuffer::append(std::string_view bytes) noexcept {
  if (bytes.size() > SIZE_MAX - size() || !grow_to(size() + bytes.size())) return false;
  if (!bytes.empty()) std::memcpy(data_ + end_, bytes.data(), bytes.size());
  end_ += bytes.size();
  return true;
}

std::uint8_t* FrameBuffer::prepend(std::size_t count) noexcept {
  begin_ -= count;
  return data();
}

}  // namespace tavrin
