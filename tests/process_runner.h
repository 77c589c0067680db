#pragma once

// Runs a program as a child process with given arguments, environment and
// standard input, and collects what it wrote and how it ended.

#include <optional>
#include <string>
#include <vector>

struct ProcessOptions {
  std::optional<std::string> input;       // fed through a pipe; absent: /dev/null
  std::vector<std::string> environment;   // NAME=VALUE; the child gets only these
  std::vector<int> closed_descriptors;    // closed in the child before exec
  std::string program_name;               // argv[0]; empty: the program path
};

struct ProcessResult {
  int status = -1;   // exit status, or -1 when ended by a signal
  int signal = 0;    // the signal that ended it, if any
  std::string out;
  std::string err;
};

ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                          const ProcessOptions& options = {});

// The built tool, as the test programs were told at build time.
inline ProcessResult run_tavrin(const std::vector<std::string>& args,
                                const ProcessOptions& options = {}) {
  return run_process(TAVRIN_BINARY, args, options);
}
