// SPDX-License-Identifier: MIT
#include "cli/colour.h"

#include <unistd.h>

#include <cstdlib>

namespace tavrin::command_line {

// Decides whether text for a descriptor is coloured. use_colour reads variables and terminal state
// through the Environment's two callbacks, which of_process ties to the running process.
Environment Environment::of_process() {
  return {[](const char* name) -> std::optional<std::string> {
            const char* value = std::getenv(name);
            if (value == nullptr) return std::nullopt;
            // Copied, since a later change to the environment may overwrite what getenv points to.
            return std::string(value);
          },
          [](int fd) { return isatty(fd) == 1; }};
}
namespace {

bool set_and_not_empty(const Environment& environment, const char* name) {
  auto value = environment.variable(name);
  return value && !value->empty();
}

}  // namespace

bool use_colour(int fd, const Environment& environment) {
  if (set_and_not_empty(environment, "NO_COLOR")) return false;
  if (set_and_not_empty(environment, "CLICOLOR_FORCE")) return true;
  const auto clicolor = environment.variable("CLICOLOR");
  if (clicolor && *clicolor == "0") return false;
  if (!environment.is_terminal(fd)) return false;
  // An empty TERM counts as set and not "dumb".
  if (auto term = environment.variable("TERM"); term && *term != "dumb") return true;
  // Reached on a terminal whose TERM is unset or "dumb"; an empty CLICOLOR is enough here.
  if (clicolor) return true;
  return environment.variable("CI").has_value();
}

}  // namespace tavrin::command_line
