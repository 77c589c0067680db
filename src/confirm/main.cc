// SPDX-License-Identifier: MIT
// The process entry of tavrin-confirm: as tavrin's, with the session's
// statuses and its one line.

#include <span>
#include <string>
#include <variant>

#include "confirm/command.h"
#include "confirm/session.h"
#include "process.h"

// Runs one confirmation from the command line to an exit status. Parsing yields either a finished
// Exit or the options for a run, and a run's outcome goes back into the same variant, so both
// cases end in the one write and return below.
int main(int argc, char** argv) {
  using namespace tavrin;
  if (!start_process()) return 1;

  const auto environment = command_line::Environment::of_process();
  auto parsed = confirm::parse_command_line(
      std::span<const char* const>(argv, static_cast<std::size_t>(argc)), environment);
  const command_line::Exit* exit = std::get_if<command_line::Exit>(&parsed);
  if (exit == nullptr) {
    const auto& options = std::get<confirm::ConfirmCli>(parsed);
    // Spacing matters only when --ack may send again; the warning goes to stderr and the run
    // continues.
    if (options.ack && options.spacing < confirm::kLeastSpacing)
      write_all(2, "Warning: sends " + std::to_string(options.spacing) +
                       " s apart (--spacing): digipeaters drop a repeat heard within " +
                       std::to_string(confirm::kLeastSpacing) + " s\n");
    auto ended = confirm::run(std::get<confirm::ConfirmCli>(parsed), environment);
    if (!ended) return report_failure(ended.error());
    // This replaces the options held in `parsed`, so `options` must not be used from here on.
    parsed = std::move(*ended);
    exit = &std::get<command_line::Exit>(parsed);
  }
  write_all(exit->fd, exit->text);
  return exit->status;
}
