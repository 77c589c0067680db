// SPDX-License-Identifier: MIT
// The process entry: prepares the standard descriptors and SIGPIPE, parses
// the command line, runs, and reports the one failure.

#include <unistd.h>

#include <csignal>
#include <new>
#include <span>
#include <string>
#include <variant>

#include "cli/parser.h"
#include "process.h"
#include "run.h"

namespace {

int finish(const tavrin::command_line::Exit& exit) {
  tavrin::write_all(exit.fd, exit.text);
  return exit.status;
}

// Prints the failure and gives the status. The line is built without the
// heap: the failure may be that there is none left.
int report(const tavrin::RunError& error) {
  tavrin::ErrorLine line;
  line += "Error: ";
  tavrin::render_error(error, line);
  line += '\n';
  tavrin::write_all(2, line.view());
  return 1;
}

// The command line's values and texts are strings, and a string that cannot
// get its memory throws. Throwing needs memory of its own, and without it
// the process would abort; so while the command line is read, running out
// of memory ends the process with the report a run would give.
[[noreturn]] void out_of_memory_while_parsing() { _exit(report(tavrin::out_of_memory())); }

}  // namespace

int main(int argc, char** argv) {
  using namespace tavrin;
  if (!fill_standard_descriptors()) return 1;
  std::signal(SIGPIPE, SIG_IGN);

  std::set_new_handler(out_of_memory_while_parsing);
  auto parsed = command_line::parse_command_line(
      std::span<const char* const>(argv, static_cast<std::size_t>(argc)),
      command_line::Environment::of_process());
  std::set_new_handler(nullptr);
  if (auto* exit = std::get_if<command_line::Exit>(&parsed)) return finish(*exit);
  const Cli& options = std::get<Cli>(parsed);

  // From here on every failure, running out of memory included, is a value.
  if (auto result = run(options); !result) return report(result.error());
  return 0;
}
