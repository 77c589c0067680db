// SPDX-License-Identifier: MIT
// The process entry of tavrin-confirm.

#include <span>
#include <variant>

#include "confirm/command.h"
#include "confirm/session.h"
#include "process.h"

int main(int argc, char** argv) {
  using namespace tavrin;
  if (!fill_standard_descriptors()) return 1;
  auto parsed = confirm::parse_command_line(
      std::span<const char* const>(argv, static_cast<std::size_t>(argc)),
      command_line::Environment::of_process());
  if (auto* exit = std::get_if<command_line::Exit>(&parsed)) {
    write_all(exit->fd, exit->text);
    return exit->status;
  }
  return confirm::run(std::get<confirm::ConfirmCli>(parsed));
}
