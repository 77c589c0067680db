// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "util/ip_address.h"

// An address's text form (tavrin::to_fixed_text) as a string.
inline std::string to_text(const tavrin::IpAddress& address) {
  return std::string(tavrin::to_fixed_text(address).view());
}
