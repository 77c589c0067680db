// SPDX-License-Identifier: MIT
#pragma once

// An environment for the parser with chosen variables and terminals, which
// records every question asked of it, in order. The command-line fuzz target
// uses it too.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cli/process_io.h"

struct FakeEnvironment {
  std::map<std::string, std::string> variables;
  std::set<int> terminals;
  // Each lookup: the variable's name, or "isatty N".
  mutable std::vector<std::string> asked;

  tavrin::command_line::Environment environment() const {
    return {[this](const char* name) -> std::optional<std::string> {
              asked.emplace_back(name);
              auto it = variables.find(name);
              if (it == variables.end()) return std::nullopt;
              return it->second;
            },
            [this](int fd) {
              asked.push_back("isatty " + std::to_string(fd));
              return terminals.contains(fd);
            }};
  }
};
