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
constexpr auto kCommand = command_line::table<Record>(
    {.name = "prog", .version = "1", .about = "About"},
    std::to_array({command_line::value<command_line::any_text, &Record::ip>('i', "ip", {.required = true}),
                   command_line::value<command_line::any_text, &Record::pid>("pid"),
                   command_line::flag<&Record::verbose>('v', "verbose")}));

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

}  // namespace
