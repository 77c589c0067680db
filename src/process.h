// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

namespace tavrin {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is not open.
// False when one could not be filled.
bool fill_standard_descriptors();

// Writes all of `text` to the descriptor, repeating on EINTR and partial
// writes; a failure is ignored, as there is nowhere left to report it.
void write_all(int fd, std::string_view text);

}  // namespace tavrin
