// The process entry: prepares the standard descriptors and SIGPIPE, parses
// the command line, runs, and reports the one failure.

#include <csignal>
#include <span>
#include <variant>

#include "cli/parser.h"
#include "process.h"
#include "run.h"

namespace {

int finish(const cli::Exit& exit) {
  write_all(exit.fd, exit.text);
  return exit.status;
}

}  // namespace

int main(int argc, char** argv) {
  if (!fill_standard_descriptors()) return 1;
  std::signal(SIGPIPE, SIG_IGN);

  const cli::Environment environment = cli::Environment::of_process();
  auto parsed = cli::parse_command_line(
      std::span<const char* const>(argv, static_cast<std::size_t>(argc)), environment);
  if (auto* exit = std::get_if<cli::Exit>(&parsed)) return finish(*exit);
  auto cli = take_cli(std::get<cli::Values>(std::move(parsed)));
  if (!cli) return finish(cli::missing_argument(cli.error(), environment));

  if (auto result = run(*cli); !result) {
    std::string line = "Error: ";
    line += render_error(result.error());
    line += '\n';
    write_all(2, line);
    return 1;
  }
  return 0;
}
