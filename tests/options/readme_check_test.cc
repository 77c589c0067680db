// SPDX-License-Identifier: MIT
// The README's check of the option text, on a small command whose options
// have a short name or only a long one.

#include "readme_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/texts.h"

using namespace tavrin;

namespace {

struct Record {
  std::string ip, pid;
  bool verbose = false;
};
// The options cover the three kinds the check must tell apart: a value with a short name, a value
// with only a long one, and a flag. Only `ip` is required, so `--pid <PID>` appears in the help
// screen's option list and not in its usage line.
constexpr auto kCommand = command_line::table<Record>(
    {.name = "prog", .version = "1", .about = "About"},
    std::to_array({command_line::value<command_line::any_text, &Record::ip>('i', "ip", {.required = true}),
                   command_line::value<command_line::any_text, &Record::pid>("pid"),
                   command_line::flag<&Record::verbose>('v', "verbose")}));

// The help screen ends with its own newline, so the closing fence can follow it directly. The
// `--pid` item under ## Next is a decoy: if the check read past the Usage section, the case that
// lists only `-i` would collect `-i --pid` and pass.
std::string readme(const std::string& list) {
  return "# prog\n\n## Usage\n\n```text\n" + command_line::help_screen(kCommand, "prog", false) +
         "```\n\n" + list + "\n## Next\n\n- `--pid`: not under Usage\n";
}

TEST(ReadmeCheck, NamesEachValueOptionByItsShortestForm) {
  struct Case {
    std::string list;
    std::string error;  // empty: the check passes
  };
  const std::string rest = ", not each option that takes a value once, in the order of the help "
                           "screen: -i --pid";
  // The second case passes with both options in one item, so names are collected from the list in
  // order, not one per item. Wrong order, a repeat and a flag each fail, and the error shows the
  // names as they were found.
  const std::vector<Case> cases = {
      {"- `-i`: the address.\n- `--pid`: the process.\n", ""},
      {"- `-i`, `--pid`: both.\n", ""},
      {"- `-i`: the address.\n", "the list under ## Usage describes -i" + rest},
      {"- `--pid`: the process.\n- `-i`: the address.\n",
       "the list under ## Usage describes --pid -i" + rest},
      {"- `-i`: the address.\n- `--pid`: the process.\n- `-i`: again.\n",
       "the list under ## Usage describes -i --pid -i" + rest},
      // A flag is no item of the list.
      {"- `-i`: the address.\n- `--pid`: the process.\n- `-v`: more.\n",
       "the list under ## Usage describes -i --pid -v" + rest},
  };
  for (const Case& c : cases) {
    auto checked = option_files::check_readme(kCommand, readme(c.list));
    EXPECT_EQ(checked ? std::string() : checked.error(), c.error) << c.list;
  }
}

TEST(ReadmeCheck, UsageBlockIsTheHelpScreen) {
  std::string text = readme("- `-i`: the address.\n- `--pid`: the process.\n");
  text.replace(text.find("--pid <PID>"), 11, "--pid <ID> ");
  auto checked = option_files::check_readme(kCommand, text);
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error(),
            "line 12: the ```text block under ## Usage is not the help screen (prog --help), "
            "which has\n        --pid <PID>  ");
  EXPECT_FALSE(option_files::check_readme(kCommand, "# prog\n"));
}

// A program that takes every option of kCommand and its own: its section's
// list has an item for each of its own.
struct Extended {
  std::string ip, wait;
  bool ack = false;
};
// The first array holds the option shared with kCommand, the second the program's own. Only the
// latter need an item: the passing lists below leave out `-i`.
constexpr auto kExtended = command_line::table<Extended>(
    {.name = "prog-more", .version = "1", .about = "About"},
    std::to_array({command_line::value<command_line::any_text, &Extended::ip>('i', "ip")}),
    std::to_array({command_line::value<command_line::any_text, &Extended::wait>('w', "wait"),
                   command_line::flag<&Extended::ack>("ack")}));

TEST(ReadmeCheck, OwnOptionsEachStartAnItem) {
  struct Case {
    std::string list;
    std::string error;  // empty: the check passes
  };
  const std::string missing = "the list under ## More has no item for ";
  // Either form of a name may start an item, and flags count here. In the third case `--ack`
  // stands mid-item, so it is still missing; in the fourth nothing starts an item, so both are
  // named and the hint uses the first.
  const std::vector<Case> cases = {
      {"- `-w`, `--wait WAIT`: how long;\n- `--ack`: an ack.\n", ""},
      {"- `--wait`: how long;\n- `--ack`: an ack.\n", ""},
      {"- `-w`: how long, and `--ack` for an ack.\n",
       missing + "--ack, an option of prog-more: start an item with it, as \"- `--ack`: ...\""},
      {"Options: `-w` and `--ack`.\n",
       missing + "--wait --ack, an option of prog-more: start an item with it, as \"- `--wait`: ...\""},
  };
  for (const Case& c : cases) {
    // The `--ack` item under ## Next must not count, or the last two cases would not report
    // `--ack`.
    const std::string text = "# prog\n\n## More\n\n" + c.list + "\n## Next\n\n- `--ack`: not here\n";
    auto checked = option_files::check_own_options(kExtended, kCommand, "## More", text);
    EXPECT_EQ(checked ? std::string() : checked.error(), c.error) << c.list;
  }
  // A missing section is a failure, not an empty list.
  EXPECT_FALSE(option_files::check_own_options(kExtended, kCommand, "## More", "# prog\n"));
}

}  // namespace
