// SPDX-License-Identifier: MIT
#include "util/frame_buffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace tavrin {

namespace {

// Blocks from this size on are mapped by the buffer itself rather than
// malloc'd, so that the pages of the next piece to be read can be faulted in
// with one call (prefault) and the block grown by remapping its pages.
constexpr std::size_t kMapFrom = 4 << 20;

std::size_t page_size() noexcept {
  static const std::size_t size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return size;
}

// `size` rounded up to a multiple of `unit` (a power of two); 0 when that
// does not fit a size_t.
std::size_t round_up(std::size_t size, std::size_t unit) noexcept {
  if (size > SIZE_MAX - (unit - 1)) return 0;
  return (size + unit - 1) & ~(unit - 1);
}

}  // namespace

FrameBuffer::FrameBuffer(FrameBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      capacity_(std::exchange(other.capacity_, 0)),
      begin_(std::exchange(other.begin_, 0)),
      end_(std::exchange(other.end_, 0)),
      mapped_(std::exchange(other.mapped_, false)) {}

FrameBuffer& FrameBuffer::operator=(FrameBuffer&& other) noexcept {
  if (this != &other) {
    release();
    data_ = std::exchange(other.data_, nullptr);
    capacity_ = std::exchange(other.capacity_, 0);
    begin_ = std::exchange(other.begin_, 0);
    end_ = std::exchange(other.end_, 0);
    mapped_ = std::exchange(other.mapped_, false);
  }
  return *this;
}

FrameBuffer::~FrameBuffer() { release(); }

void FrameBuffer::release() noexcept {
  if (mapped_)
    munmap(data_, capacity_);
  else
    std::free(data_);
}

bool FrameBuffer::reserve(std::size_t size) noexcept {
  if (size > SIZE_MAX - begin_) return false;
  std::size_t needed = begin_ + size;
  if (needed <= capacity_) return true;
  if (needed < kMapFrom) {
    void* grown = std::realloc(data_, needed);
    if (grown == nullptr) return false;
    data_ = static_cast<std::uint8_t*>(grown);
    capacity_ = needed;
    return true;
  }
  std::size_t length = round_up(needed, page_size());
  if (length == 0) return false;
  void* block = mapped_ ? mremap(data_, capacity_, length, MREMAP_MAYMOVE)
                        : mmap(nullptr, length, PROT_READ | PROT_WRITE,
                               MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) return false;
  if (!mapped_) {
    if (data_ != nullptr) std::memcpy(block, data_, end_);
    std::free(data_);
    mapped_ = true;
  }
  data_ = static_cast<std::uint8_t*>(block);
  capacity_ = length;
  return true;
}

bool FrameBuffer::grow_to(std::size_t size) noexcept {
  if (size > SIZE_MAX - begin_) return false;
  if (begin_ + size <= capacity_) return true;
  // Half again the current size: pages past the content are never touched,
  // so the slack costs address space, not memory.
  std::size_t current = capacity();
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

void FrameBuffer::prefault(std::size_t count) noexcept {
#ifdef MADV_POPULATE_WRITE
  if (!mapped_) return;
  count = std::min(count, spare());
  std::size_t page = page_size();
  std::size_t first = end_ & ~(page - 1);
  std::size_t last = (end_ + count) & ~(page - 1);  // whole pages only
  if (last > first) madvise(data_ + first, last - first, MADV_POPULATE_WRITE);
#else
  (void)count;
#endif
}

std::uint8_t* FrameBuffer::prepend(std::size_t count) noexcept {
  if (count > begin_ || capacity_ < begin_) return nullptr;
  begin_ -= count;
  return data();
}

}  // namespace tavrin
