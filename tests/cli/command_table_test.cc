// SPDX-License-Identifier: MIT
// The option table: what table() makes of the rows, the value name that
// follows from the long name, and what the compile-time check refuses.

#include "cli/command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "confirm/command.h"

using namespace tavrin;
using namespace tavrin::command_line;

namespace {

// Checks the option table at three points: the order in which joined rows end up, the value name
// derived from a long name, and the verdict of is_well_formed on good and bad tables. The record
// here gives the rows of the last test something to store into, with one field each for a single
// value, a list and a flag. The joined table is confirm's own, whose stores are called directly,
// without the parser.
struct Record {
  std::string text;
  std::vector<std::string> list;
  bool set = false;
};

TEST(CommandTable, RowsJoinedThenHelpAndVersion) {
  std::vector<std::string> names;
  for (const Option& option : confirm::kCommand.options) names.emplace_back(option.long_name);
  // The order matters beyond the help screen: stores are picked by the same index as options.
  EXPECT_EQ(names, (std::vector<std::string>{"ip", "port", "from-call", "to-call", "message",
                                             "channel", "digis", "wait", "ack", "heard", "raw",
                                             "tries", "spacing", "deadline", "verbose", "help",
                                             "version"}));
  EXPECT_EQ(confirm::kCommand.declared().size(), confirm::kCommand.stores.size());
  // tavrin's rows keep their values in the record's `send`.
  confirm::ConfirmCli record;
  // Counted from 0 in the list above, 6 is digis and 14 is verbose; a row added before them shifts
  // these numbers. A flag's store is called with empty text.
  ASSERT_TRUE(confirm::kCommand.stores[6](record, "WIDE1-1"));
  ASSERT_TRUE(confirm::kCommand.stores[14](record, ""));
  EXPECT_EQ(record.send.digis, std::vector<std::string>{"WIDE1-1"});
  EXPECT_TRUE(record.verbose);
}

TEST(CommandTable, ValueNameFollowsFromTheLongName) {
  EXPECT_EQ(value_name_of(kCommand.options[2]), "FROM_CALL");
  // Letters become capitals, the dash an underscore, and digits stay. A value_name given in the
  // row, as below, wins over this.
  EXPECT_EQ(value_name_of(value<any_text, &Record::text>("x2-y", {}).option), "X2_Y");
  EXPECT_EQ(value_name_of(value<any_text, &Record::text>("x", {.value_name = "N"}).option), "N");
}

TEST(CommandTable, CheckRefusesWhatNoBuilderPrevents) {
  struct Case {
    const char* what;
    std::vector<Row<Record>> rows;
    bool well_formed;
  };
  // A bad table breaks one rule, so a wrong verdict points to that rule. "needs" is matched
  // against long names: "set" is found, "sett" is not.
  const std::vector<Case> cases = {
      {"distinct names",
       {value<any_text, &Record::text>('t', "text"), values<any_text, &Record::list>("list"),
        flag<&Record::set>('s', "set")},
       true},
      {"a long name taken twice",
       {value<any_text, &Record::text>("text"), flag<&Record::set>("text")}, false},
      {"the parser's --help", {flag<&Record::set>("help")}, false},
      {"the parser's -V", {flag<&Record::set>('V', "verbose")}, false},
      {"a short name taken twice",
       {value<any_text, &Record::text>('t', "text"), flag<&Record::set>('t', "toggle")}, false},
      {"a capital in a long name", {flag<&Record::set>("Set")}, false},
      {"an underscore in a long name", {flag<&Record::set>("set_all")}, false},
      {"a long name that starts with a dash", {flag<&Record::set>("-set")}, false},
      {"a dash as the short name", {flag<&Record::set>('-', "set")}, false},
      {"a value option without values",
       {value<any_text, &Record::text>("text", {.max_values = 0})}, false},
      {"an option that needs another",
       {value<any_text, &Record::text>("text", {.needs = "set"}), flag<&Record::set>("set")}, true},
      {"an option that needs one there is not",
       {value<any_text, &Record::text>("text", {.needs = "sett"}), flag<&Record::set>("set")}, false},
      {"an option that needs itself", {value<any_text, &Record::text>("text", {.needs = "text"})}, false},
  };
  for (const Case& c : cases) {
    std::vector<Option> options;
    for (const Row<Record>& row : c.rows) options.push_back(row.option);
    // The parser's own two options are added last, as in the joined table. Without them the rows
    // named "help" and 'V' would have nothing to clash with.
    options.push_back(kHelp);
    options.push_back(kVersion);
    EXPECT_EQ(is_well_formed(options), c.well_formed) << c.what;
  }
}

}  // namespace
