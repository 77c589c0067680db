// SPDX-License-Identifier: MIT
#pragma once

// Runs a program as a child process with given arguments, environment and
// standard streams, and collects what it wrote and how it ended: started,
// pumped until its outputs close, then waited for.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/loopback.h"
#include "support/ip_text.h"

// A signal for the running child, `after_ms` milliseconds after its start.
struct TimedSignal {
  int after_ms;
  int signal;
};

struct ProcessOptions {
  std::optional<std::string> input;       // fed through a pipe; absent: /dev/null
  std::vector<std::string> environment;   // NAME=VALUE; the child gets only these
  std::vector<int> closed_descriptors;    // closed in the child before exec
  std::string program_name;               // argv[0]; empty: the program path
  int input_fd = -1;                      // the child's standard input, in place of `input`
  int output_fd = -1;                     // its standard output, in place of a collected pipe
  int error_fd = -1;                      // its standard error, in place of a collected pipe
  bool output_reader_gone = false;        // standard output a pipe that nobody reads
  bool error_reader_gone = false;         // standard error a pipe that nobody reads
  std::size_t address_space_limit = 0;    // RLIMIT_AS of the child in bytes; 0: none
  std::vector<TimedSignal> signals;       // in order of after_ms; sent while the child runs
};

struct ProcessResult {
  int status = -1;   // exit status, or -1 when ended by a signal
  int signal = 0;    // the signal that ended it, if any
  std::string out;
  std::string err;
  int signals_sent = 0;  // how many of ProcessOptions::signals reached the child
};

// A started child, with our ends of its pipes (-1 where there is none).
struct Child {
  pid_t pid = -1;
  std::chrono::steady_clock::time_point started;
  int input = -1;
  int output = -1;
  int error = -1;
};

// The pointers execve takes, ending in a null pointer; valid while `strings` lives.
std::vector<char*> exec_pointers(std::vector<std::string>& strings);

Child start_process(const std::string& program, const std::vector<std::string>& args,
                    const ProcessOptions& options);
// Feeds the input, sends the timed signals and collects both outputs, together
// so that neither side blocks on a full pipe, until every pipe is closed.
void pump(Child& child, const ProcessOptions& options, ProcessResult& result);
// Waits for the child to end and notes how it ended.
void wait_for_exit(pid_t pid, ProcessResult& result);

ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                          const ProcessOptions& options = {});

// What to execve for `program` with `argv` (argv[0] first). In a cross build
// the test programs run under the target's emulator, which cannot start a
// target program by itself, so the program runs under that emulator too,
// keeping argv[0] (TAVRIN_EMULATOR_ARGV, its words as string literals
// separated by commas, set by tests/CMakeLists.txt).
struct ExecLine {
  std::string path;
  std::vector<std::string> argv;
};
ExecLine exec_line(const std::string& program, std::vector<std::string> argv);

// The arguments of a send from ABC to XYZ through the engine at `port` of
// the IPv4 loopback address, followed by `more`.
inline std::vector<std::string> send_args(std::uint16_t port, std::vector<std::string> more = {}) {
  std::vector<std::string> args = {"-i", to_text(loopback_ip()), "-p", std::to_string(port),
                                   "-f", "ABC", "-t", "XYZ"};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// The built tool, as the test programs were told at build time.
inline ProcessResult run_tavrin(const std::vector<std::string>& args,
                                const ProcessOptions& options = {}) {
  return run_process(TAVRIN_BINARY, args, options);
}
