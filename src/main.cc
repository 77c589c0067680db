// SPDX-License-Identifier: MIT
// The process entry: prepares the standard descriptors and SIGPIPE, parses
// the command line, runs, and reports the one failure.

#include <csignal>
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

}  // namespace

int main(int argc, char** argv) {
  using namespace tavrin;
  if (!fill_standard_descriptors()) return 1;
  std::signal(SIGPIPE, SIG_IGN);

  auto parsed = command_line::parse_command_line(
      std::span<const char* const>(argv, static_cast<std::size_t>(argc)),
      command_line::Environment::of_process());
  if (auto* exit = std::get_if<command_line::Exit>(&parsed)) return finish(*exit);
  const Cli& options = std::get<Cli>(parsed);

  if (auto result = run(options); !result) {
    std::string line = "Error: ";
    line += render_error(result.error());
    line += '\n';
    write_all(2, line);
    return 1;
  }
  return 0;
}
