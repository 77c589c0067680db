// SPDX-License-Identifier: MIT
// The exit-status table: the README's and the manual page's are the table's,
// and the beacon unit restarts only after a status that the table says a
// unit may retry.

#include "confirm/statuses.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "confirm/session.h"

using namespace tavrin::confirm;

namespace {

std::string source_file(const std::string& path) {
  std::ifstream in(std::string(TAVRIN_SOURCE_DIR) + "/" + path);
  EXPECT_TRUE(in) << path;
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The lines between the line `begin` and the line `end`.
std::string between(const std::string& text, const std::string& begin, const std::string& end) {
  const std::size_t from = text.find(begin + "\n");
  const std::size_t to = text.find("\n" + end + "\n", from);
  if (from == std::string::npos || to == std::string::npos) {
    ADD_FAILURE() << "no block between \"" << begin << "\" and \"" << end << "\"";
    return "";
  }
  return text.substr(from + begin.size() + 1, to + 1 - from - begin.size() - 1);
}

TEST(StatusTable, TablesAreTheTables) {
  EXPECT_EQ(between(source_file("README.md"), "<!-- exit statuses: made from src/confirm/statuses.h -->",
                    "<!-- end of the exit statuses -->"),
            readme_status_table());
  EXPECT_EQ(between(source_file("man/tavrin-confirm.1.in"),
                    ".\\\" exit statuses: made from src/confirm/statuses.h",
                    ".\\\" end of the exit statuses"),
            manual_status_list());
}

TEST(StatusTable, EveryStatusOnce) {
  std::set<int> seen;
  for (const ExitStatus& row : kExitStatuses) EXPECT_TRUE(seen.insert(row.status).second) << row.status;
  for (int status : {kNoReport, kNoAck, kRejected, kNotRepeated, kChanged})
    EXPECT_TRUE(seen.contains(status)) << status;
}

// Restarted on failure except where the frame may have gone out (or a retry
// cannot mend it): every status the table does not let a unit retry, and
// flock's 66, 73 and 75.
TEST(StatusTable, BeaconUnitRestartsOnlyWhatMayBeRetried) {
  const std::string unit = source_file("examples/tavrin-beacon.service");
  EXPECT_NE(unit.find("\nRestart=on-failure\n"), std::string::npos);
  const std::string key = "\nRestartPreventExitStatus=";
  const std::size_t at = unit.find(key);
  ASSERT_NE(at, std::string::npos);
  std::istringstream line(unit.substr(at + key.size(), unit.find('\n', at + 1) - at - key.size()));
  std::set<int> prevented;
  for (int status; line >> status;) prevented.insert(status);
  std::set<int> expected = {66, 73, 75};
  for (const ExitStatus& row : kExitStatuses)
    if (!row.retry && row.status != 0) expected.insert(row.status);
  EXPECT_EQ(prevented, expected);
  // Nothing around tavrin-confirm gives a status of its own that systemd
  // would retry, such as timeout's 124.
  EXPECT_EQ(unit.find(" timeout "), std::string::npos);
}

}  // namespace
