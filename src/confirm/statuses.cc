// SPDX-License-Identifier: MIT
#include "confirm/statuses.h"

namespace tavrin::confirm {

// Renders kExitStatuses as a Markdown table and as a man-page list, one entry per row in the
// table's order, so a row changed there changes both texts.
std::string readme_status_table() {
  std::string out = "| status | what is known of the frame | a unit may retry it |\n|---|---|---|\n";
  for (const ExitStatus& row : kExitStatuses)
    out += "| " + std::to_string(row.status) + " | " + std::string(row.known) + " | " +
           (row.retry ? "yes" : "no") + " |\n";
  return out;
}

std::string manual_status_list() {
  std::string out;
  for (const ExitStatus& row : kExitStatuses) {
    out += ".TP\n.B " + std::to_string(row.status) + "\n";
    for (char c : row.known) {
      // roff reads a backslash as the start of an escape and may print a bare hyphen
      // typographically, so --ack goes out as \-\-ack.
      if (c == '-' || c == '\\') out += '\\';
      out += c;
    }
    out += std::string(".\nA unit may retry it: ") + (row.retry ? "yes" : "no") + ".\n";
  }
  return out;
}

}  // namespace tavrin::confirm
