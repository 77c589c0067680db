#include "frame_buffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// Blocks from this size on are mapped by the buffer itself rather than
// malloc'd: the kernel can then back them with huge pages, which take one
// page fault per 2 MiB instead of one per 4 KiB, and give them back at the
// end just as cheaply. At this size a mapping holds at least one huge page.
constexpr std::size_t kHugePage = 2 << 20;
constexpr std::size_t kMapFrom = 2 * kHugePage;
// Prefaulting a piece that takes longer than this with huge pages costs
// more than small pages would.
constexpr auto kSlowHugePages = std::chrono::microseconds(1000);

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

void* map_anonymous(std::size_t size) noexcept {
  void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return block == MAP_FAILED ? nullptr : block;
}

// A fresh mapping of `size` bytes (a multiple of the page size) that starts
// on a huge-page boundary when the address space allows it, since only
// aligned 2 MiB ranges can take huge pages.
void* map_aligned(std::size_t size) noexcept {
  std::size_t slack = kHugePage - page_size();
  if (size <= SIZE_MAX - slack) {
    if (auto* block = static_cast<std::uint8_t*>(map_anonymous(size + slack))) {
      auto address = reinterpret_cast<std::uintptr_t>(block);
      std::size_t head = (kHugePage - address % kHugePage) % kHugePage;
      if (head != 0) munmap(block, head);
      if (slack - head != 0) munmap(block + head + size, slack - head);
      return block + head;
    }
  }
  return map_anonymous(size);
}

bool ask_for_huge_pages(void* block, std::size_t size) noexcept {
#ifdef MADV_HUGEPAGE
  return madvise(block, size, MADV_HUGEPAGE) == 0;
#else
  (void)block;
  (void)size;
  return false;
#endif
}

// The mapping at `block` of `size` bytes grown to `grown` bytes, in place if
// the addresses after it are free, else moved (by its page tables, not by
// copying) to a fresh aligned range. Null when the memory cannot be had;
// the old mapping is then untouched.
void* remap(void* block, std::size_t size, std::size_t grown) noexcept {
  void* moved = mremap(block, size, grown, 0);
  if (moved != MAP_FAILED) return moved;
  if (void* target = map_aligned(grown)) {
    moved = mremap(block, size, grown, MREMAP_MAYMOVE | MREMAP_FIXED, target);
    if (moved != MAP_FAILED) return moved;
    munmap(target, grown);
  }
  moved = mremap(block, size, grown, MREMAP_MAYMOVE);
  return moved == MAP_FAILED ? nullptr : moved;
}

}  // namespace

FrameBuffer::FrameBuffer(FrameBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      capacity_(std::exchange(other.capacity_, 0)),
      begin_(std::exchange(other.begin_, 0)),
      end_(std::exchange(other.end_, 0)),
      mapped_(std::exchange(other.mapped_, false)),
      huge_(std::exchange(other.huge_, false)) {}

FrameBuffer& FrameBuffer::operator=(FrameBuffer&& other) noexcept {
  if (this != &other) {
    release();
    data_ = std::exchange(other.data_, nullptr);
    capacity_ = std::exchange(other.capacity_, 0);
    begin_ = std::exchange(other.begin_, 0);
    end_ = std::exchange(other.end_, 0);
    mapped_ = std::exchange(other.mapped_, false);
    huge_ = std::exchange(other.huge_, false);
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
  void* block = mapped_ ? remap(data_, capacity_, length) : map_aligned(length);
  if (block == nullptr) return false;
  if (!mapped_) {
    huge_ = ask_for_huge_pages(block, length);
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

// Huge pages pay only where the kernel hands them out quickly. Under some
// hypervisors the free 2 MiB blocks have been given back to the host, and
// faulting each in again costs milliseconds, far more than its 512 small
// pages; so each prefault is timed, and a slow one turns huge pages off for
// the rest of the mapping (the pages already in place stay).
void FrameBuffer::prefault(std::size_t count) noexcept {
#ifdef MADV_POPULATE_WRITE
  if (!mapped_) return;
  count = std::min(count, spare());
  std::size_t page = page_size();
  std::size_t first = end_ & ~(page - 1);
  std::size_t last = (end_ + count) & ~(page - 1);  // whole pages only
  if (last <= first) return;
  auto start = std::chrono::steady_clock::now();
  madvise(data_ + first, last - first, MADV_POPULATE_WRITE);
#ifdef MADV_NOHUGEPAGE
  if (huge_ && std::chrono::steady_clock::now() - start > kSlowHugePages) {
    madvise(data_, capacity_, MADV_NOHUGEPAGE);
    huge_ = false;
  }
#endif
#else
  (void)count;
#endif
}

std::uint8_t* FrameBuffer::prepend(std::size_t count) noexcept {
  begin_ -= count;
  return data();
}
