/*
 * Runs a program to its end in a forked child and collects its output, its error text and the way
 * it ended. run_process makes the pipes, has exec_line put the command line together, and forks.
 * One poll loop in the parent then feeds the input, drains both outputs and sends the timed
 * signals. The child is reaped only after the parent's three pipe ends are closed, since a child
 * stuck on a full pipe would never exit.
 */
#include "process_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>

namespace {

// Close-on-exec keeps the pipe ends out of the program; the copies dup2 makes on 0, 1 and 2 do not
// carry the flag. Without it the child would hold the write end of its own input and never see the
// end of it.
void make_pipe(int fds[2]) {
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
}

}  // namespace

ExecLine exec_line(const std::string& program, std::vector<std::string> argv) {
#ifdef TAVRIN_EMULATOR
  // qemu-user: EMULATOR [OPTIONS] -0 ARGV0 PROGRAM ARGS...; -0 passes argv[0]
  // on, which some tests set on purpose.
  std::vector<std::string> line = {TAVRIN_EMULATOR, "-0", argv.empty() ? program : argv.front(), program};
  if (!argv.empty()) line.insert(line.end(), argv.begin() + 1, argv.end());
  // The path is taken before the vector is moved; a braced list is evaluated from left to right.
  return {line.front(), std::move(line)};
#else
  return {program, std::move(argv)};
#endif
}

ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                          const ProcessOptions& options) {
  // A child that leaves its input unread must not end the test by SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
  int in[2], out[2], err[2];
  make_pipe(in);
  make_pipe(out);
  make_pipe(err);
  // With the read end closed before the fork no reader is left in either process, so the child's
  // writes fail. The -1 keeps the descriptor out of the poll loop.
  if (options.output_reader_gone) {
    close(out[0]);
    out[0] = -1;
  }
  if (options.error_reader_gone) {
    close(err[0]);
    err[0] = -1;
  }

  std::vector<std::string> argv_strings;
  argv_strings.push_back(options.program_name.empty() ? program : options.program_name);
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  ExecLine line = exec_line(program, std::move(argv_strings));
  std::vector<char*> argv;
  // The pointers refer to the strings in line.argv, which must stay unchanged until execve.
  for (auto& s : line.argv) argv.push_back(s.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_strings = options.environment;
  std::vector<char*> envp;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);

  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    if (options.input_fd >= 0) {
      dup2(options.input_fd, 0);
    } else if (options.input) {
      dup2(in[0], 0);
    } else {
      int null = open("/dev/null", O_RDONLY);
      dup2(null, 0);
    }
    dup2(out[1], 1);
    dup2(err[1], 2);
    // An ignored signal stays ignored across execve, so the parent's SIG_IGN has to be undone
    // here.
    signal(SIGPIPE, SIG_DFL);
    if (options.address_space_limit > 0) {
      rlimit limit{options.address_space_limit, options.address_space_limit};
      setrlimit(RLIMIT_AS, &limit);
    }
    // Done after the dup2 calls, so the list can name 0, 1 or 2.
    for (int fd : options.closed_descriptors) close(fd);
    execve(line.path.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  // As long as the parent held the write ends of the outputs, reading them would never reach the
  // end.
  close(in[0]);
  close(out[1]);
  close(err[1]);

  // Feed the input and drain both outputs together, so that neither side
  // blocks on a full pipe.
  ProcessResult result;
  const auto start = std::chrono::steady_clock::now();
  std::size_t next_signal = 0;
  std::string_view pending =
      options.input && options.input_fd < 0 ? std::string_view(*options.input) : "";
  int in_fd = in[1];
  if (pending.empty()) {
    close(in_fd);
    in_fd = -1;
  } else {
    // poll promises only some room. A blocking write of a long input could wait for the child
    // while the child waits for its output to be read.
    fcntl(in_fd, F_SETFL, O_NONBLOCK);
  }
  int out_fd = out[0], err_fd = err[0];
  char buffer[65536];
  while (out_fd >= 0 || err_fd >= 0 || in_fd >= 0) {
    int timeout = -1;
    if (next_signal < options.signals.size()) {
      auto due = start + std::chrono::milliseconds(options.signals[next_signal].after_ms);
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          due - std::chrono::steady_clock::now());
      // Signals go out in list order: with delays of 50 and then 10 ms, the second follows right
      // after the first. Whole milliseconds are counted, so 0.6 ms left becomes 0 and counts as
      // due.
      if (left.count() <= 0) {
        if (kill(pid, options.signals[next_signal++].signal) == 0) ++result.signals_sent;
        continue;
      }
      timeout = static_cast<int>(left.count());
    }
    pollfd fds[3] = {{in_fd, POLLOUT, 0}, {out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    if (poll(fds, 3, timeout) < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("poll");
    }
    if (in_fd >= 0 && fds[0].revents) {
      ssize_t n = write(in_fd, pending.data(), pending.size());
      if (n > 0) pending.remove_prefix(static_cast<std::size_t>(n));
      // A child that closed its input makes write fail with EPIPE; the rest is dropped and the
      // loop goes on with the outputs.
      if (n < 0 && errno != EAGAIN && errno != EINTR) pending = {};
      if (pending.empty()) {
        close(in_fd);
        in_fd = -1;
      }
    }
    for (int i = 1; i < 3; ++i) {
      int& fd = i == 1 ? out_fd : err_fd;
      if (fd < 0 || !fds[i].revents) continue;
      ssize_t n = read(fd, buffer, sizeof buffer);
      if (n > 0) {
        (i == 1 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fd);
        fd = -1;
      }
    }
  }
  int status;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}
