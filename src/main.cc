// SPDX-License-Identifier: MIT
// The process entry: prepares the standard descriptors, SIGPIPE and running
// out of memory, parses the command line, runs, and reports the one failure.

#include <span>
#include <variant>

#include "cli/parser.h"
#include "process.h"
#include "run.h"

int main(int argc, char** argv) {
  using namespace tavrin;
  if (!start_process()) return 1;

  auto parsed = command_line::parse_command_line(
      std::span<const char* const>(argv, static_cast<std::size_t>(argc)),
      command_line::Environment::of_process());
  if (auto* exit = std::get_if<command_line::Exit>(&parsed)) {
    write_all(exit->fd, exit->text);
    return exit->status;
  }
  const Cli& options = std::get<Cli>(parsed);

  if (auto result = run(options); !result) return report_failure(result.error());
  return 0;
}
