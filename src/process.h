// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

#include "util/run_error.h"

namespace tavrin {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is not open.
// False when one could not be filled.
bool fill_standard_descriptors();

// Fills the standard descriptors, then ignores SIGPIPE, so that a closed
// connection shows up as an error of send, and makes exit_out_of_memory the
// new-handler for the whole process: the one policy of both programs, which
// build their values and texts in strings and vectors. False when a
// descriptor could not be filled.
bool start_process();

// Prints "Error: " and the failure's rendering on standard error; gives the
// exit status of a run-time failure, 1. The line is built without the heap:
// the failure may be that there is none left.
int report_failure(const RunError& error);

// The new-handler. Strings that cannot get their memory throw; throwing
// needs memory of its own, and without it the process would abort. So
// running out of memory, wherever it happens, ends the process with the
// report a run gives for it, "Error: " and the out-of-memory line, status 1.
[[noreturn]] void exit_out_of_memory();

// Writes all of `text` to the descriptor, repeating on EINTR and partial
// writes; a failure is ignored, as there is nowhere left to report it.
void write_all(int fd, std::string_view text);

}  // namespace tavrin
