// SPDX-License-Identifier: MIT
#include "support/process_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string_view>

namespace {

// Runs a program in a child process, in three steps that run_process joins: start_process forks,
// pump moves the data and wait_for_exit reaps the child. The Child object carries the process id,
// the start time and the parent's pipe ends from one step to the next, with -1 for an end that is
// absent or closed. Reaping comes last because a child blocked on a full pipe would not exit.
// Pipes are made close-on-exec, so the program keeps only the copies on its standard descriptors.
void make_pipe(int fds[2]) {
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
}

// The -1 makes a second call do nothing, and poll skips a negative descriptor.
void close_fd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// In the child, between fork and exec.
[[noreturn]] void become(const std::string& program, char** argv, char** envp,
                         const ProcessOptions& options, int in, int out, int err) {
  // A given descriptor wins over a text to feed, and with neither the child reads /dev/null.
  if (options.input_fd >= 0) {
    dup2(options.input_fd, 0);
  } else if (in >= 0) {
    dup2(in, 0);
  } else {
    dup2(open("/dev/null", O_RDONLY), 0);
  }
  // When the caller gives output_fd no pipe was made, and out is -1.
  dup2(options.output_fd >= 0 ? options.output_fd : out, 1);
  dup2(options.error_fd >= 0 ? options.error_fd : err, 2);
  signal(SIGPIPE, SIG_DFL);
  if (options.address_space_limit > 0) {
    // Set after the fork, so the limit holds for the child and not for the test process.
    rlimit limit{options.address_space_limit, options.address_space_limit};
    setrlimit(RLIMIT_AS, &limit);
  }
  for (int fd : options.closed_descriptors) close(fd);
  execve(program.c_str(), argv, envp);
  // Reached only if execve failed. _exit leaves the parent's exit handlers and copied stdio
  // buffers alone; the caller sees status 127.
  _exit(127);
}

}  // namespace

// The result borrows the strings' own storage, so they must outlive it and stay unchanged. execve
// finds the end of the list by the null pointer.
std::vector<char*> exec_pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

ExecLine exec_line(const std::string& program, std::vector<std::string> argv) {
#ifdef TAVRIN_EMULATOR_ARGV
  // qemu-user: EMULATOR [OPTIONS] -0 ARGV0 PROGRAM ARGS...; -0 passes argv[0]
  // on, which some tests set on purpose.
  std::vector<std::string> line = {TAVRIN_EMULATOR_ARGV, "-0",
                                   argv.empty() ? program : argv.front(), program};
  // Skips the first argument, which has already been passed after -0.
  if (!argv.empty()) line.insert(line.end(), argv.begin() + 1, argv.end());
  return {line.front(), std::move(line)};
#else
  return {program, std::move(argv)};
#endif
}

Child start_process(const std::string& program, const std::vector<std::string>& args,
                    const ProcessOptions& options) {
  // A child that leaves its input unread must not end the test by SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
  // Pipes that are not needed stay at -1, which become, close_fd and pump take as absent.
  int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
  if (options.input && options.input_fd < 0) make_pipe(in);
  if (options.output_fd < 0) make_pipe(out);
  if (options.error_fd < 0) make_pipe(err);
  if (options.output_reader_gone) close_fd(out[0]);
  if (options.error_reader_gone) close_fd(err[0]);

  std::vector<std::string> argv_strings;
  argv_strings.push_back(options.program_name.empty() ? program : options.program_name);
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  ExecLine line = exec_line(program, std::move(argv_strings));
  auto argv = exec_pointers(line.argv);
  // Copied because execve wants pointers to non-const characters. All of this is built before the
  // fork, and the child works on its own copy of the memory.
  std::vector<std::string> env_strings = options.environment;
  auto envp = exec_pointers(env_strings);

  Child child;
  child.pid = fork();
  if (child.pid < 0) throw std::runtime_error("fork");
  if (child.pid == 0) become(line.path, argv.data(), envp.data(), options, in[0], out[1], err[1]);
  // The delays of the timed signals count from here.
  child.started = std::chrono::steady_clock::now();
  // The parent gives up the child's ends; with its own copy of a write end open, it would never
  // see the end of that output.
  close_fd(in[0]);
  close_fd(out[1]);
  close_fd(err[1]);
  child.input = in[1];
  child.output = out[0];
  child.error = err[0];
  return child;
}

void pump(Child& child, const ProcessOptions& options, ProcessResult& result) {
  std::size_t next_signal = 0;
  // start_process makes an input pipe only when options.input is set, so the text exists here
  // provided pump gets the same options.
  std::string_view pending = child.input >= 0 ? std::string_view(*options.input) : "";
  if (pending.empty()) {
    close_fd(child.input);
  } else {
    fcntl(child.input, F_SETFL, O_NONBLOCK);
  }
  char buffer[65536];
  // Runs until all three ends are closed; signals not yet due by then are not sent.
  while (child.output >= 0 || child.error >= 0 || child.input >= 0) {
    int timeout = -1;
    if (next_signal < options.signals.size()) {
      auto due = child.started + std::chrono::milliseconds(options.signals[next_signal].after_ms);
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          due - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        if (kill(child.pid, options.signals[next_signal++].signal) == 0) ++result.signals_sent;
        // Starts over to look at the next signal, which may be due as well.
        continue;
      }
      timeout = static_cast<int>(left.count());
    }
    pollfd fds[3] = {{child.input, POLLOUT, 0}, {child.output, POLLIN, 0}, {child.error, POLLIN, 0}};
    if (poll(fds, 3, timeout) < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("poll");
    }
    if (child.input >= 0 && fds[0].revents) {
      // A write may take only part: if 65536 of 100000 bytes fit, 34464 stay pending and the pipe
      // stays open for the next round.
      ssize_t n = write(child.input, pending.data(), pending.size());
      if (n > 0) pending.remove_prefix(static_cast<std::size_t>(n));
      if (n < 0 && errno != EAGAIN && errno != EINTR) pending = {};
      if (pending.empty()) close_fd(child.input);
    }
    for (int i = 1; i < 3; ++i) {
      int& fd = i == 1 ? child.output : child.error;
      // Any event leads to a read, a hang-up too, so output left in the pipe is still collected
      // before read returns 0.
      if (fd < 0 || !fds[i].revents) continue;
      ssize_t n = read(fd, buffer, sizeof buffer);
      if (n > 0) {
        (i == 1 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close_fd(fd);
      }
    }
  }
}

void wait_for_exit(pid_t pid, ProcessResult& result) {
  int status;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Just one of these applies, so a child ended by a signal keeps the initial status of -1.
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
}

ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                          const ProcessOptions& options) {
  ProcessResult result;
  Child child = start_process(program, args, options);
  pump(child, options, result);
  wait_for_exit(child.pid, result);
  return result;
}
