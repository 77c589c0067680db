// SPDX-License-Identifier: MIT
// The engine's rule table: the lists of the README and the manual page are
// the table's, and the rules find what of a frame breaks them.

#include "confirm/engine_rules.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

using namespace tavrin;
using namespace tavrin::confirm;

namespace {

// The lines between the line `begin` and the line `end` of a source file.
std::string block(const std::string& path, const std::string& begin, const std::string& end) {
  // The path is resolved against the source tree the build names, so the working directory does
  // not matter.
  std::ifstream in(std::string(TAVRIN_SOURCE_DIR) + "/" + path);
  // This cannot be an ASSERT, which returns no value. On a file that did not open, the loop ends
  // at once and the failure below is reported too.
  EXPECT_TRUE(in) << path;
  std::string line, out;
  bool inside = false;
  while (std::getline(in, line)) {
    // The end is tested before the line is added and the beginning after, so neither marker gets
    // into the result: begin, a, b, end gives "a\nb\n".
    if (line == end && inside) return out;
    if (inside) out += line + "\n";
    if (line == begin) inside = true;
  }
  ADD_FAILURE() << path << " has no block between \"" << begin << "\" and \"" << end << "\"";
  return out;
}

TEST(EngineRules, ListsAreTheTables) {
  EXPECT_EQ(block("README.md", "<!-- engine rules: made from src/confirm/engine_rules.cc -->",
                  "<!-- end of the engine rules -->"),
            readme_rule_list());
  EXPECT_EQ(block("man/tavrin-confirm.1.in", ".\\\" engine rules: made from src/confirm/engine_rules.cc",
                  ".\\\" end of the engine rules"),
            manual_rule_list());
}

TEST(EngineRules, ClausesOfWhatBreaksThem) {
  struct Case {
    const char* from;
    std::vector<std::string> digis;
    std::string message;
    std::size_t data_length;
    std::string dropping, closing;
  };
  // The data length is given apart from the message, and 2122 and 2123 stand on either side of the
  // limit. An empty clause means that no rule is broken.
  const Case cases[] = {
      {"N0CALL", {}, "hi", 2, "", ""},
      {"n0call", {}, "hi", 2, "source \"n0call\" has lower case letters", ""},
      {"N0CALLX-1", {}, "hi", 2, "source \"N0CALLX-1\" has more than 6 characters before its SSID", ""},
      {"N0CALL", {"WIDE2-16"}, "hi", 2, "digipeater \"WIDE2-16\" has an SSID other than 0 to 15", ""},
      {"N0CALL", {"WIDE2-"}, "hi", 2, "digipeater \"WIDE2-\" has an SSID other than 0 to 15", ""},
      {"N0CALL", {}, "hi", 2122, "", ""},
      {"N0CALL", {}, "hi", 2123, "",
       "not sent: the frame has 2123 bytes of data, more than 2122, and Direwolf closes the "
       "connection on such a frame"},
  };
  for (const Case& c : cases) {
    Cli cli;
    cli.from_call = c.from;
    cli.to_call = "APZTAV";
    cli.digis = c.digis;
    const Sent sent{cli, c.message, c.data_length};
    // No broken rule is an empty optional, which value_or turns into the table's empty string.
    EXPECT_EQ(dropping_rule(sent).value_or(""), c.dropping) << c.from;
    EXPECT_EQ(refusing_rule(sent).value_or(""), c.closing) << c.from;
  }
}

}  // namespace
