// SPDX-License-Identifier: MIT
// tavrin-confirm's command line: its own options, their defaults and errors
// under its own name, and tavrin's options read as tavrin reads them.

#include "confirm/command.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "cli/parser.h"
#include "cli/command_words.h"
#include "support/fake_environment.h"
#include "support/help_screen.h"

using namespace tavrin;

namespace {

using command_line::Exit;

// Runs a parser on a list of words as if they had come from a shell: the program name goes first,
// the words follow, and the environment is a fake one. Both parsers under test pass through here,
// so a difference between their results comes from the parsers and not from how they were called.
// The result is whatever variant the given parser returns.
template <class Parse>
auto parse_with(Parse parse, const Words& words, const std::string& program) {
  // The pointers borrow from `program` and `words`, which the caller keeps alive until the parse
  // returns. Nothing is appended after the last word, so the parser has to go by the vector's
  // size.
  std::vector<const char*> args{program.c_str()};
  for (const auto& word : words) args.push_back(word.c_str());
  // The fake is a temporary that lives to the end of this full expression, so it outlasts the
  // parse and the environment may refer to it.
  return parse(args, FakeEnvironment{}.environment());
}

// The program name is a parameter because the help test passes a path and the version test a
// different name.
std::variant<confirm::ConfirmCli, Exit> parse(const Words& words,
                                              const std::string& program = "tavrin-confirm") {
  return parse_with(confirm::parse_command_line, words, program);
}

std::variant<Cli, Exit> parse_as_tavrin(const Words& words, const std::string& program) {
  // The name is overloaded: it is called here with two arguments and in a test below with three.
  // An overloaded name cannot be deduced as a template argument, so the lambda selects the
  // overload by calling it.
  return parse_with(
      [](auto args, const auto& environment) { return command_line::parse_command_line(args, environment); },
      words, program);
}

// The usage line of errors that depend on no particular context, such as a repeated or an unknown
// option.
const std::string kGeneral =
    "Usage: tavrin-confirm [OPTIONS] --ip <IP> --port <PORT> --from-call <FROM_CALL> --to-call "
    "<TO_CALL>";
// The usage line of errors that show the options concerned. It ends after the required ones, so
// that a case can append its own, such as " --heard".
const std::string kContext =
    "Usage: tavrin-confirm --ip <IP> --port <PORT> --from-call <FROM_CALL> --to-call <TO_CALL>";

// Builds the whole text of an error. Without a usage line, "x" gives "error: x", an empty line and
// the closing hint; with one, the usage and another empty line stand between them.
std::string error_text(const std::string& message, const std::string& usage = "") {
  std::string out = "error: " + message + "\n\n";
  if (!usage.empty()) out += usage + "\n\n";
  return out + "For more information, try '--help'.\n";
}

TEST(ConfirmCommand, DefaultsAndOwnOptions) {
  confirm::ConfirmCli defaults;
  // Asserted first because the std::get on the next line throws if the required options alone do
  // not parse. What tavrin makes of them becomes the expected `send`; the other fields keep the
  // initial values of ConfirmCli, so the empty case checks that the parser's defaults agree with
  // the struct's.
  ASSERT_TRUE(std::holds_alternative<Cli>(parse_as_tavrin(kRequired, "tavrin")));
  defaults.send = std::get<Cli>(parse_as_tavrin(kRequired, "tavrin"));
  struct Case {
    Words words;
    // A plain function pointer suffices, as the lambdas capture nothing. A case states just what
    // differs from the defaults.
    void (*change)(confirm::ConfirmCli&);
  };
  // The values include both ends of a range, 1 and 86400 for the wait and 100 for the tries. Cases
  // that set tries or spacing also give --ack, without which those options are an error.
  const std::vector<Case> cases = {
      {{}, [](confirm::ConfirmCli&) {}},
      {{"-w", "5"}, [](confirm::ConfirmCli& c) { c.wait = 5; }},
      {{"--wait=86400"}, [](confirm::ConfirmCli& c) { c.wait = 86400; }},
      {{"-w1"}, [](confirm::ConfirmCli& c) { c.wait = 1; }},
      {{"--ack"}, [](confirm::ConfirmCli& c) { c.ack = true; }},
      {{"--heard"}, [](confirm::ConfirmCli& c) { c.heard = true; }},
      {{"--raw"}, [](confirm::ConfirmCli& c) { c.raw = true; }},
      {{"--ack", "--tries", "100"}, [](confirm::ConfirmCli& c) { c.ack = true, c.tries = 100; }},
      {{"--spacing=5", "--ack"}, [](confirm::ConfirmCli& c) { c.ack = true, c.spacing = 5; }},
      {{"--deadline", "60"}, [](confirm::ConfirmCli& c) { c.deadline = 60; }},
      {{"--verbose"}, [](confirm::ConfirmCli& c) { c.verbose = true; }},
      // A flag in a word of short options leaves the rest to the others.
      {{"-vw", "7"}, [](confirm::ConfirmCli& c) { c.verbose = true, c.wait = 7; }},
      {{"-vc1"}, [](confirm::ConfirmCli& c) { c.verbose = true, c.send.channel = 1; }},
      // Own options before, among and after tavrin's.
      {{"--ack", "-d", "A", "B", "--tries=2", "-m", "x"},
       [](confirm::ConfirmCli& c) {
         // The list after -d takes A and B and has to stop at --tries=2, although that option is
         // not one of tavrin's.
         c.ack = true, c.tries = 2, c.send.digis = {"A", "B"}, c.send.message = "x";
       }},
  };
  for (const auto& c : cases) {
    confirm::ConfirmCli expected = defaults;
    c.change(expected);
    auto parsed = parse(with_required(c.words));
    ASSERT_TRUE(std::holds_alternative<confirm::ConfirmCli>(parsed)) << shown(c.words);
    // The whole struct is compared, so an option that also disturbed another field fails here.
    EXPECT_EQ(std::get<confirm::ConfirmCli>(parsed), expected) << shown(c.words);
  }
}

TEST(ConfirmCommand, OwnErrorsUnderItsOwnName) {
  const std::string wait = "Wait must be between 1 and 86400 seconds.";
  const std::string tries = "Tries must be between 1 and 100.";
  struct Case {
    Words words;
    std::string text;
  };
  // The numbers lie just outside the ranges: 0 and 86401, 0 and 101. A usage line built on
  // kContext repeats the given options in the order of the words and puts the missing one last:
  // -v, --spacing 60, --tries=1 ends in "--verbose --spacing <SPACING> --tries <TRIES> --ack".
  const std::vector<Case> cases = {
      {{"-w", "0"}, error_text("invalid value '0' for '--wait <WAIT>': Invalid wait: 0. " + wait)},
      {{"--wait=86401"},
       error_text("invalid value '86401' for '--wait <WAIT>': Invalid wait: 86401. " + wait)},
      {{"-w", "1.5"}, error_text("invalid value '1.5' for '--wait <WAIT>': Invalid wait: 1.5. " + wait)},
      {{"--tries", "0"}, error_text("invalid value '0' for '--tries <TRIES>': Invalid tries: 0. " + tries)},
      {{"--tries", "101"},
       error_text("invalid value '101' for '--tries <TRIES>': Invalid tries: 101. " + tries)},
      {{"--deadline", "0"},
       error_text("invalid value '0' for '--deadline <DEADLINE>': Invalid deadline: 0. Deadline "
                  "must be between 1 and 86400 seconds.")},
      {{"--ack", "--spacing=x"},
       error_text("invalid value 'x' for '--spacing <SPACING>': Invalid spacing: x. Spacing must "
                  "be between 1 and 86400 seconds.")},
      {{"-w"}, error_text("a value is required for '--wait <WAIT>' but none was supplied")},
      {{"--tries", "--ack"}, error_text("a value is required for '--tries <TRIES>' but none was supplied")},
      {{"--ack", "--ack"}, error_text("the argument '--ack' cannot be used multiple times", kGeneral)},
      {{"-v", "--verbose"}, error_text("the argument '--verbose' cannot be used multiple times", kGeneral)},
      {{"--heard=yes"},
       error_text("unexpected value 'yes' for '--heard' found; no more were expected", kContext + " --heard")},
      {{"--tri", "2"},
       "error: unexpected argument '--tri' found\n\n  tip: a similar argument exists: '--tries'\n\n" +
           kContext + " --tries <TRIES>\n\nFor more information, try '--help'.\n"},
      // What only --ack uses needs it, as a required option is needed.
      {{"--tries", "2"},
       error_text("the following required arguments were not provided:\n  --ack",
                  kContext + " --tries <TRIES> --ack")},
      {{"-v", "--spacing", "60", "--tries=1"},
       error_text("the following required arguments were not provided:\n  --ack",
                  kContext + " --verbose --spacing <SPACING> --tries <TRIES> --ack")},
      // No short name: -a is no option.
      {{"-a"}, error_text("unexpected argument '-a' found", kGeneral)},
  };
  for (const auto& c : cases) {
    auto parsed = parse(with_required(c.words));
    ASSERT_TRUE(std::holds_alternative<Exit>(parsed)) << shown(c.words);
    const Exit& exit = std::get<Exit>(parsed);
    // Status 2 and descriptor 2, standard error, hold for every case in the table, so a case
    // carries just its text.
    EXPECT_EQ(exit.status, 2) << shown(c.words);
    EXPECT_EQ(exit.fd, 2) << shown(c.words);
    EXPECT_EQ(exit.text, c.text) << shown(c.words);
  }
  // Missing required options, with the program's name as the fallback.
  auto parsed = command_line::parse_command_line(confirm::kCommand, {},
                                                 FakeEnvironment{}.environment());
  EXPECT_EQ(std::get<Exit>(parsed).text,
            error_text("the following required arguments were not provided:\n  --ip <IP>\n  --port "
                       "<PORT>\n  --from-call <FROM_CALL>\n  --to-call <TO_CALL>",
                       kContext));
}

TEST(ConfirmCommand, HelpAndVersion) {
  // tavrin's screen under the program's about line and name, its own
  // options between tavrin's and help.
  std::string help = kHelpScreen;
  // The screen is expected to open with this line, whose length decides how much is replaced. It
  // must stay equal to tavrin's about line.
  const std::string about = "Command-line arguments parser\n";
  help.replace(0, about.size(), "Sends one frame and waits for the engine to report it transmitted\n");
  const std::string usage = "Usage: tavrin ";
  // If the searched text is missing, find gives npos and replace or insert throws, so a changed
  // help screen fails the test instead of passing unedited.
  help.replace(help.find(usage), usage.size(), "Usage: tavrin-confirm ");
  help.insert(help.find("  -h, --help"),
              "  -w, --wait <WAIT>            Seconds of each wait for a report [default: 30]\n"
              "      --ack                    Wait for the ack of an APRS message\n"
              "      --heard                  Wait until a digipeater repeats the frame\n"
              "      --raw                    Send the frame as a raw AX.25 frame (AGWPE K)\n"
              "      --tries <TRIES>          Sends at most, with --ack [default: 3]\n"
              "      --spacing <SPACING>      Seconds of each wait for an ack, with --ack [default: 30]\n"
              "      --deadline <DEADLINE>    Seconds the whole run may take\n"
              "  -v, --verbose                Print a line once the frame is transmitted\n");
  // None of the required options is given: help is answered before they are asked for, also after
  // another option. The usage shows the program without its directory.
  for (const Words& words : {Words{"-h"}, Words{"--ack", "--help"}}) {
    auto parsed = parse(words, "/usr/bin/tavrin-confirm");
    EXPECT_EQ(std::get<Exit>(parsed).text, help) << shown(words);
    EXPECT_EQ(std::get<Exit>(parsed).status, 0);
  }
  // The version line names the command, whatever the program name.
  auto version = parse({"-v", "-V"}, "confirm-link");
  EXPECT_EQ(std::get<Exit>(version).text, "tavrin-confirm " TAVRIN_VERSION "\n");
}

// Each of tavrin's options, with values of several kinds, and a few word
// sets of tavrin's errors: tavrin-confirm gives what tavrin gives, the same
// values in `send` or the same text. The options come from tavrin's table,
// so one added there is checked here too.
TEST(ConfirmCommand, ReadsTavrinsOptionsAsTavrinDoes) {
  // These sets are used as they stand, without the required options, so both programs must also
  // agree on which error comes first.
  std::vector<Words> word_sets = {
      {},
      {"-m", "hi"},
      {"-d", "A", "B", "C", "D", "E", "F", "G", "H"},
      {"--from", "N0CALL"},
      {"-x"},
      {"--", "more"},
      {"-m", "-hello"},
      {"-m", "\xff"},
      {"--help=x"},
  };
  for (const command_line::Option& option : command_line::kCommand.declared()) {
    const std::string name = "--" + std::string(option.long_name);
    // A flag has no value to vary, so one set with the flag alone is enough.
    if (!command_line::takes_value(option)) {
      word_sets.push_back(with_required({name}));
      continue;
    }
    // Nine values in two forms make 18 word sets for an option. Most options accept some values
    // and refuse others, so both the parsed fields and the error texts get compared.
    for (const char* value : {"", "0", "7", "N0CALL-1", "10.0.0.2", "::1", "a,b", "x y", "-"}) {
      word_sets.push_back(with_required({name + "=" + value}));
      // The value in a word of its own, after the short form or, for an
      // option with none, the long one.
      const std::string alone = option.short_name == command_line::kNoShortName
                                    ? name
                                    : std::string{'-', option.short_name};
      word_sets.push_back(with_required({alone, value}));
    }
  }
  // Both parsers get the same name, as the usage lines in the error texts would differ otherwise.
  const std::string program = "/usr/bin/some-name";
  for (const Words& words : word_sets) {
    auto tavrin = parse_as_tavrin(words, program);
    auto confirm = parse(words, program);
    // In both variants the parsed options come first and Exit second, so equal indexes mean that
    // both parsed or both ended. The assertion has to come before the std::get calls below, which
    // throw on the wrong alternative.
    ASSERT_EQ(tavrin.index(), confirm.index()) << shown(words);
    if (auto* cli = std::get_if<Cli>(&tavrin)) {
      EXPECT_EQ(std::get<confirm::ConfirmCli>(confirm).send, *cli) << shown(words);
      continue;
    }
    EXPECT_EQ(std::get<Exit>(confirm).text, std::get<Exit>(tavrin).text) << shown(words);
    EXPECT_EQ(std::get<Exit>(confirm).status, std::get<Exit>(tavrin).status) << shown(words);
  }
}

}  // namespace
