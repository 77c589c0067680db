// SPDX-License-Identifier: MIT
#include "confirm/session.h"

namespace tavrin::confirm {

// Placeholder until the session is written.
int run(const ConfirmCli&) { return 1; }

}  // namespace tavrin::confirm
