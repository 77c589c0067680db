// SPDX-License-Identifier: MIT
// The process entry: prepares the standard descriptors and SIGPIPE, parses
// the command line, runs, and reports the one failure.

#include <new>
#include <span>
#include <variant>

#include "cli/parser.h"
#include "process.h"
#include "run.h"

int main(int argc, char** argv) {
  using namespace tavrin;
  if (!start_process()) return 1;

  // While the command line is read, running out of memory ends the process
  // with the report a run would give (its values and texts are strings).
  std::set_new_handler(exit_out_of_memory);
  auto parsed = command_line::parse_command_line(
      std::span<const char* const>(argv, static_cast<std::size_t>(argc)),
      command_line::Environment::of_process());
  std::set_new_handler(nullptr);
  if (auto* exit = std::get_if<command_line::Exit>(&parsed)) {
    write_all(exit->fd, exit->text);
    return exit->status;
  }
  const Cli& options = std::get<Cli>(parsed);

  // From here on every failure, running out of memory included, is a value.
  if (auto result = run(options); !result) return report_failure(result.error());
  return 0;
}
