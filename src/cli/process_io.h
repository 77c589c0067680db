// SPDX-License-Identifier: MIT
#pragma once

// What the command line exchanges with the process: the environment that the
// colour decision asks, and the text and status of an exit that the process
// entry acts on.

#include <functional>
#include <optional>
#include <string>

namespace tavrin::command_line {

// What to print on which descriptor, and the status to exit with.
struct Exit {
  int fd;
  std::string text;
  int status;
};

// What the colour decision reads, asked only when a text is printed.
struct Environment {
  std::function<std::optional<std::string>(const char* name)> variable;
  std::function<bool(int fd)> is_terminal;

  static Environment of_process();
};

}  // namespace tavrin::command_line
