// SPDX-License-Identifier: MIT
#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <new>

namespace tavrin {

namespace {

// Which of descriptors 0..2 are closed, by poll, or by fcntl where poll
// itself cannot run.
bool find_closed(bool closed[3]) {
  pollfd fds[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  int result;
  do {
    result = poll(fds, 3, 0);
  } while (result < 0 && errno == EINTR);
  if (result >= 0) {
    for (int fd = 0; fd < 3; ++fd) closed[fd] = (fds[fd].revents & POLLNVAL) != 0;
    return true;
  }
  if (errno != EINVAL && errno != EAGAIN && errno != ENOMEM) return false;
  for (int fd = 0; fd < 3; ++fd) closed[fd] = fcntl(fd, F_GETFD) < 0 && errno == EBADF;
  return true;
}

}  // namespace

bool fill_standard_descriptors() {
  bool closed[3];
  if (!find_closed(closed)) return false;
  for (int fd = 0; fd < 3; ++fd) {
    if (!closed[fd]) continue;
    // open takes the lowest free number, which is this one.
    if (open("/dev/null", O_RDWR) != fd) return false;
  }
  return true;
}

bool start_process() {
  if (!fill_standard_descriptors()) return false;
  std::signal(SIGPIPE, SIG_IGN);
  std::set_new_handler(exit_out_of_memory);
  return true;
}

int report_failure(const RunError& error) {
  ErrorLine line;
  line += "Error: ";
  render_error(error, line);
  line += '\n';
  write_all(2, line.view());
  return 1;
}

void exit_out_of_memory() { _exit(report_failure(out_of_memory())); }

void write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t written = write(fd, text.data(), text.size());
    if (written > 0) {
      text.remove_prefix(static_cast<std::size_t>(written));
    } else if (written == 0 || errno != EINTR) {
      return;
    }
  }
}

}  // namespace tavrin
