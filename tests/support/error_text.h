// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "util/run_error.h"

// The line a failure renders to (tavrin::render_error), as a string.
inline std::string error_text(const tavrin::RunError& error) {
  tavrin::ErrorLine line;
  tavrin::render_error(error, line);
  return std::string(line.view());
}
