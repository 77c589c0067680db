// SPDX-License-Identifier: MIT
#pragma once

// A regular file holding given bytes, for tests that read from a file or
// give one to a child as its standard input: already unlinked, its offset
// at the start, closed when it goes. A child shares the offset, so the
// offset afterwards tells how much the child read.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <string_view>

class TemporaryFile {
 public:
  explicit TemporaryFile(std::string_view content = {}) {
    char path[] = "/tmp/tavrin-test-XXXXXX";
    fd_ = mkostemp(path, O_CLOEXEC);
    EXPECT_GE(fd_, 0) << "mkostemp";
    if (fd_ < 0) return;
    unlink(path);
    while (!content.empty()) {
      ssize_t n = write(fd_, content.data(), content.size());
      EXPECT_GT(n, 0) << "write";
      if (n <= 0) break;
      content.remove_prefix(static_cast<std::size_t>(n));
    }
    lseek(fd_, 0, SEEK_SET);
  }
  ~TemporaryFile() {
    if (fd_ >= 0) close(fd_);
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  int fd() const { return fd_; }
  off_t offset() const { return lseek(fd_, 0, SEEK_CUR); }
  // Sets the file's size; what is added reads as zeros and takes no disk space.
  void resize(off_t size) const { EXPECT_EQ(ftruncate(fd_, size), 0) << "ftruncate"; }
  // A second descriptor of the same file, open with `flags`; the caller closes it.
  int reopen(int flags) const {
    int fd = open(("/proc/self/fd/" + std::to_string(fd_)).c_str(), flags | O_CLOEXEC);
    EXPECT_GE(fd, 0) << "reopen";
    return fd;
  }

 private:
  int fd_ = -1;
};
