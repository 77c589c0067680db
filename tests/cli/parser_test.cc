// SPDX-License-Identifier: MIT
// The command-line parser in process: which words give which values, and
// the exact text, stream and status of help, version and every error.

#include "cli/parser.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "cli/command_words.h"
#include "support/fake_environment.h"
#include "support/help_screen.h"
#include "util/ip_address.h"

using namespace tavrin;

namespace {


// Runs command_line::parse_command_line in process and checks its result, which is either a Cli
// record or an Exit with text, stream and status. Words go in through parse; expect_exit and
// expect_errors examine the Exit side, record_of the Cli side. Expected errors are put together
// from a message and a usage line, so the tables hold only what differs. A FakeEnvironment
// supplies variables and terminals and logs each question asked of it; the default one has
// neither, which gives plain text. The colour tests near the end set up their own.
std::variant<Cli, command_line::Exit> parse(const Words& words, const FakeEnvironment& environment = {},
                                           const std::string& program = "tavrin") {
  std::vector<const char*> args{program.c_str()};
  for (const auto& word : words) args.push_back(word.c_str());
  return command_line::parse_command_line(args, environment.environment());
}

// Used for stray words, unknown short options, repeated options and invalid UTF-8, whatever came
// before them, and for an unknown long option when there is no suggestion and no option before it.
const std::string kGeneral =
    "Usage: tavrin [OPTIONS] --ip <IP> --port <PORT> --from-call <FROM_CALL> --to-call <TO_CALL>";
// Names the four required options whether or not they were typed. A case appends the other options
// that count as present, such as " --message <MESSAGE>".
const std::string kContext =
    "Usage: tavrin --ip <IP> --port <PORT> --from-call <FROM_CALL> --to-call <TO_CALL>";
// For missing and invalid values, whose errors carry no usage line.
const std::string kNoUsage;

// The whole error text: message, optional usage line, closing hint.
std::string error_text(const std::string& message, const std::string& usage) {
  // The blank line after the usage is added only together with it, so an empty usage leaves one
  // blank line between message and hint, not two.
  std::string out = "error: " + message + "\n\n";
  if (!usage.empty()) out += usage + "\n\n";
  return out + "For more information, try '--help'.\n";
}

// Fits only lines that give none of the four; a line that gives some of them needs its own shorter
// list.
const std::string kAllMissing =
    "the following required arguments were not provided:\n  --ip <IP>\n  --port <PORT>\n"
    "  --from-call <FROM_CALL>\n  --to-call <TO_CALL>";
const std::string kCallsignMessage =
    "Callsign must be 9 characters or less and can only contain alphanumeric characters and "
    "dashes";

// --- errors ---------------------------------------------------------------

struct ErrorCase {
  Words words;
  // What stands between "error: " and the usage line. A tip belongs to it, blank line included.
  std::string message;
  std::string usage;
};

// The parse of `words` ends the process with `text` on `fd` and `status`.
void expect_exit(const Words& words, int fd, int status, const std::string& text) {
  auto parsed = parse(words);
  auto* exit = std::get_if<command_line::Exit>(&parsed);
  // ASSERT leaves only this function, so after a line that parsed by mistake the remaining cases
  // of a table still run. The words in the message tell which case failed.
  ASSERT_NE(exit, nullptr) << shown(words);
  EXPECT_EQ(exit->fd, fd) << shown(words);
  EXPECT_EQ(exit->status, status) << shown(words);
  EXPECT_EQ(exit->text, text) << shown(words);
}

void expect_errors(const std::vector<ErrorCase>& cases) {
  // Parse errors go to standard error (2) and end with status 2, unlike help and version, which
  // use stream 1 and status 0.
  for (const auto& c : cases) expect_exit(c.words, 2, 2, error_text(c.message, c.usage));
}

// The usage line depends on what has been read. "--msg hi" alone gives the general form, but "-m
// hi --msg x" gives the context form with --message, because -m was already present. "--hel" gives
// the context form with --help, because the suggested option is counted too.
TEST(ParserErrors, EachKindWithItsMessageAndUsageLine) {
  // An unknown short option is quoted as one character, not one byte: "-zq" reports "-z", while
  // the two bytes C3 A9 are shown together. Bytes that are not UTF-8 are an error of their own in
  // a value: a lone FF, the overlong C0 80 and the encoded surrogate ED A0 80. In an option name
  // or a stray word they are only shown as U+FFFD (EF BF BD), and the error stays "unexpected
  // argument".
  expect_errors({
      // missing required: every missing option, in declaration order
      {{}, kAllMissing, kContext},
      {{"-m", "hi"}, kAllMissing, kContext + " --message <MESSAGE>"},
      {{"-t", "XYZ", "-i", "::1"},
       "the following required arguments were not provided:\n  --port <PORT>\n"
       "  --from-call <FROM_CALL>",
       kContext},
      // unknown long option, with and without a suggestion
      {{"--ip", "10.0.0.1", "--port", "8000", "--from", "N0CALL"},
       "unexpected argument '--from' found\n\n  tip: a similar argument exists: '--from-call'",
       kContext},
      {{"--msg", "hi"}, "unexpected argument '--msg' found", kGeneral},
      {{"-m", "hi", "--msg", "x"}, "unexpected argument '--msg' found",
       kContext + " --message <MESSAGE>"},
      {{"--zzz=5"}, "unexpected argument '--zzz' found", kGeneral},
      {{"--=5"}, "unexpected argument '--' found", kGeneral},
      {{"--hel"}, "unexpected argument '--hel' found\n\n  tip: a similar argument exists: '--help'",
       kContext + " --help"},
      // unknown short option: a dash and that character only
      {{"-x"}, "unexpected argument '-x' found", kGeneral},
      {{"-zq"}, "unexpected argument '-z' found", kGeneral},
      {{"-m", "hi", "-\xC3\xA9"}, "unexpected argument '-\xC3\xA9' found", kGeneral},
      // stray words
      {{"extra"}, "unexpected argument 'extra' found", kGeneral},
      {{"-"}, "unexpected argument '-' found", kGeneral},
      {{""}, "unexpected argument '' found", kGeneral},
      {with_required({"--", "x"}), "unexpected argument 'x' found", kGeneral},
      {{"--", "--ip"}, "unexpected argument '--ip' found", kGeneral},
      {{"--", "--"}, "unexpected argument '--' found", kGeneral},
      {{"-m", "hi", "there"}, "unexpected argument 'there' found", kGeneral},
      // missing value
      {{"-d"}, "a value is required for '--digis <DIGIS>...' but none was supplied", kNoUsage},
      {{"--message"}, "a value is required for '--message <MESSAGE>' but none was supplied", kNoUsage},
      // invalid value: the value as typed, the display form, the check's message
      {{"--port", "0"},
       "invalid value '0' for '--port <PORT>': Invalid port number: 0. Port must be greater than 0.",
       kNoUsage},
      {{"-c256"},
       "invalid value '256' for '--channel <CHANNEL>': Invalid channel: 256. Channel must be "
       "between 0 and 255.",
       kNoUsage},
      {{"--ip=localhost"},
       "invalid value 'localhost' for '--ip <IP>': Invalid IP address format: localhost", kNoUsage},
      {{"-d", "A,B"}, "invalid value 'A,B' for '--digis <DIGIS>...': " + kCallsignMessage, kNoUsage},
      {{"-f", "N0CALL-150"},
       "invalid value 'N0CALL-150' for '--from-call <FROM_CALL>': " + kCallsignMessage, kNoUsage},
      // repeated single-value option
      {with_required({"--ip", "10.0.0.2"}), "the argument '--ip <IP>' cannot be used multiple times",
       kGeneral},
      {{"-c", "7", "-c", "8"}, "the argument '--channel <CHANNEL>' cannot be used multiple times",
       kGeneral},
      {{"-m", "", "--message=x"},
       "the argument '--message <MESSAGE>' cannot be used multiple times", kGeneral},
      // a flag with "=" and text
      {{"--help=x"}, "unexpected value 'x' for '--help' found; no more were expected",
       kContext + " --help"},
      {{"-m", "hi", "--version=1"},
       "unexpected value '1' for '--version' found; no more were expected",
       kContext + " --message <MESSAGE> --version"},
      // invalid UTF-8 in a value, before any check
      {{"-m", "\xFF"}, "invalid UTF-8 was detected in one or more arguments", kGeneral},
      {{"--ip=\xC0\x80"}, "invalid UTF-8 was detected in one or more arguments", kGeneral},
      {{"-d", "A", "\xED\xA0\x80"}, "invalid UTF-8 was detected in one or more arguments",
       kGeneral},
      // option names that are not UTF-8: replaced, never suggested
      {{"-\xFF"}, "unexpected argument '-\xEF\xBF\xBD' found", kGeneral},
      {{"--fr\xFFom"}, "unexpected argument '--fr\xEF\xBF\xBDom' found", kGeneral},
      {{"extra\xFF"}, "unexpected argument 'extra\xEF\xBF\xBD' found", kGeneral},
  });
}

// Context usage lines: required options first, then the others in order of
// first occurrence, each once; a suggested option counts as present.
TEST(ParserErrors, ContextUsageOrder) {
  // In the first case -d comes first and its second use adds nothing, then -c, then -m, which the
  // suggestion names again without repeating it. In the second, --message is there only through
  // the suggestion. In the third, -f adds nothing, because it is already among the required
  // options.
  expect_errors({
      {{"-d", "A", "-c", "1", "-d", "B", "-m", "x", "--mesage", "x"},
       "unexpected argument '--mesage' found\n\n  tip: a similar argument exists: '--message'",
       kContext + " --digis <DIGIS>... --channel <CHANNEL> --message <MESSAGE>"},
      {{"-d", "A", "-c", "1", "--mesage", "x"},
       "unexpected argument '--mesage' found\n\n  tip: a similar argument exists: '--message'",
       kContext + " --digis <DIGIS>... --channel <CHANNEL> --message <MESSAGE>"},
      {{"-m", "x", "-f", "A", "--zz", "B"},
       "unexpected argument '--zz' found", kContext + " --message <MESSAGE>"},
  });
}

TEST(ParserErrors, SuggestionTiesGoToTheLaterDeclaredName) {
  // The order of the option table decides here: --port is declared after --ip, so "--ipor" is
  // answered with --port. Moving a row can therefore change a tip. The -p in the first case leaves
  // the usage line as it is, being a required option.
  expect_errors({
      {{"-p", "1", "--ipor"},
       "unexpected argument '--ipor' found\n\n  tip: a similar argument exists: '--port'", kContext},
      {{"--tcha"},
       "unexpected argument '--tcha' found\n\n  tip: a similar argument exists: '--channel'",
       kContext + " --channel <CHANNEL>"},
      {{"--es"}, "unexpected argument '--es' found\n\n  tip: a similar argument exists: '--version'",
       kContext + " --version"},
  });
}

// Which error wins when several words are wrong, and how a waiting option
// treats the word after it.
TEST(ParserErrors, OrderOfReading) {
  // A value is not checked at once but when the next option, "--" or the end of the line closes
  // its option. So "bad" is reported ahead of the --help, --zzz or second -i that follows it, yet
  // a stray word after it is reported first, since that word closes nothing.
  const std::string invalid_bad = "invalid value 'bad' for '--ip <IP>': Invalid IP address format: bad";
  const std::string message_missing =
      "a value is required for '--message <MESSAGE>' but none was supplied";
  // One -d takes up to seven separate words, so A to G are its values and H is a stray word. An
  // attached value, as in "-dA" or "--digis=A", ends the list at once, which makes the following B
  // stray. In a cluster the letters are read from the left: "-xh" fails at x before h can show the
  // help.
  expect_errors({
      {{"--ip", "bad", "--help"}, invalid_bad, kNoUsage},
      {{"--ip", "bad", "--", "x"}, invalid_bad, kNoUsage},
      {{"--ip", "bad", "--zzz"}, invalid_bad, kNoUsage},
      {{"-i", "bad", "-i", "x"}, invalid_bad, kNoUsage},
      {{"--ip", "bad"}, invalid_bad, kNoUsage},
      {{"-m", "-hello"}, message_missing, kNoUsage},
      {{"-m", "--help"}, message_missing, kNoUsage},
      {{"-m", "--", "x"}, message_missing, kNoUsage},
      {{"-m", "-i", "10.0.0.1"}, message_missing, kNoUsage},
      {{"-m", "--zzz"}, "unexpected argument '--zzz' found", kContext + " --message <MESSAGE>"},
      {{"-m", "-zq"}, "unexpected argument '-z' found", kGeneral},
      {{"-d", "A", "B", "C", "D", "E", "F", "G", "H"}, "unexpected argument 'H' found", kGeneral},
      {{"-dA", "B"}, "unexpected argument 'B' found", kGeneral},
      {{"--digis=A", "B"}, "unexpected argument 'B' found", kGeneral},
      // a stray word is met before the value in front of it is complete
      {{"-i", "bad", "extra"}, "unexpected argument 'extra' found", kGeneral},
      // values of earlier occurrences are checked before a repetition
      {{"-c", "x", "-c", "8"},
       "invalid value 'x' for '--channel <CHANNEL>': Invalid channel: x. Channel must be between 0 "
       "and 255.",
       kNoUsage},
      {{"-d", "A", "B!", "C", "-m"}, "invalid value 'B!' for '--digis <DIGIS>...': " + kCallsignMessage,
       kNoUsage},
      // a pending value is checked before the missing value after it
      {{"-c", "x", "-m"},
       "invalid value 'x' for '--channel <CHANNEL>': Invalid channel: x. Channel must be between 0 "
       "and 255.",
       kNoUsage},
      // the waiting option fails before the one after it repeats
      {with_required({"-i"}), "the argument '--ip <IP>' cannot be used multiple times", kGeneral},
      {{"-i", "-i"}, "a value is required for '--ip <IP>' but none was supplied", kNoUsage},
      // the missing value at the end comes before the missing required options
      {{"-m"}, message_missing, kNoUsage},
      {{"-xh"}, "unexpected argument '-x' found", kGeneral},
  });
}

// --- help and version -----------------------------------------------------


TEST(ParserHelp, HelpAndVersionActWhenRead) {
  // Help and version act as soon as they are read. The bad address after --help is never looked
  // at, and the rest of a short cluster is dropped: "-h=x" and "-hx" both show help, and "-Vh"
  // shows the version. The long form is stricter, since "--help=x" is an error.
  struct Case {
    Words words;
    std::string out;
  } cases[] = {
      {{"-h"}, kHelpScreen},
      {{"--help"}, kHelpScreen},
      {{"--help", "--ip", "bad"}, kHelpScreen},
      {{"-m", "hi", "--help", "--zzz"}, kHelpScreen},
      {{"-h=x"}, kHelpScreen},
      {{"-hx"}, kHelpScreen},
      {{"-hV"}, kHelpScreen},
      {with_required({"-c", "7", "-d", "A", "B", "-h"}), kHelpScreen},
      {{"-V"}, kVersionScreen},
      {{"--version"}, kVersionScreen},
      {{"-Vh"}, kVersionScreen},
      {{"-V=1"}, kVersionScreen},
  };
  for (const auto& c : cases) expect_exit(c.words, 1, 0, c.out);
}

TEST(ParserHelp, ProgramNameFromThePath) {
  // The name is the last component of the path, with a trailing "/" or "/." ignored. Where that
  // leaves no usable name (an empty path, "/", a final "..", or a last component that is not
  // UTF-8) it falls back to "tavrin". An invalid byte in a directory further up does not matter.
  struct Case {
    std::string path;
    std::string name;
  } cases[] = {
      {"/usr/local/bin/tavrin", "tavrin"},
      {"uisend", "uisend"},
      {"./bin/uisend", "uisend"},
      {"/opt/uisend/", "uisend"},
      {"/opt/uisend/.", "uisend"},
      {"/opt/\xC3\xBC/s\xC3\xA9nd", "s\xC3\xA9nd"},
      {"/opt/\xFF/ok", "ok"},
      {"/opt/bad\xFF", "tavrin"},
      {"", "tavrin"},
      {"/", "tavrin"},
      {"bin/..", "tavrin"},
  };
  for (const auto& c : cases) {
    auto help = parse({"--help"}, {}, c.path);
    // The leading newline ties the match to the start of a line. std::get throws if the parse gave
    // a Cli instead, which fails the test.
    EXPECT_NE(std::get<command_line::Exit>(help).text.find("\nUsage: " + c.name + " [OPTIONS] --ip"),
              std::string::npos)
        << c.path;
    // "--help=x" is a short way to an error with the context usage line, so the name is also
    // checked where no "[OPTIONS]" follows it.
    auto error = parse({"--help=x"}, {}, c.path);
    EXPECT_NE(std::get<command_line::Exit>(error).text.find("\nUsage: " + c.name + " --ip"), std::string::npos)
        << c.path;
    // The version screen does not use the program name, so it is the same for every path.
    auto version = parse({"--version"}, {}, c.path);
    EXPECT_EQ(std::get<command_line::Exit>(version).text, kVersionScreen) << c.path;
  }
  // No argument vector at all.
  auto parsed = command_line::parse_command_line({}, FakeEnvironment{}.environment());
  EXPECT_NE(std::get<command_line::Exit>(parsed).text.find("\nUsage: tavrin --ip"), std::string::npos);
}

// --- values ---------------------------------------------------------------

Cli record_of(const Words& words) {
  // Reports a failed parse with its text and then returns a default record, so that the caller can
  // go on. ADD_FAILURE is used because ASSERT macros need a function that returns void.
  auto parsed = parse(words);
  if (auto* exit = std::get_if<command_line::Exit>(&parsed)) {
    ADD_FAILURE() << shown(words) << "\n" << exit->text;
    return {};
  }
  return std::get<Cli>(std::move(parsed));
}

TEST(ParserValues, RequiredOptionsAndDefaults) {
  const Cli record = record_of(kRequired);
  EXPECT_EQ(record.ip, IpAddress::v4({10, 0, 0, 1}));
  EXPECT_EQ(record.port, 8000);
  EXPECT_EQ(record.from_call, "ABC");
  EXPECT_EQ(record.to_call, "XYZ");
  // An absent message is nullopt, which keeps it apart from "-m" with an empty value, where the
  // message is "".
  EXPECT_EQ(record.message, std::nullopt);
  EXPECT_EQ(record.channel, 0);
  EXPECT_TRUE(record.digis.empty());
}

TEST(ParserValues, LongShortAttachedAndSeparateFormsAgree) {
  // The other three required options; without them each address form would end in an error instead
  // of a record.
  const Words rest = {"-p", "1", "-f", "A", "-t", "B"};
  for (const Words& ip : std::vector<Words>{
           {"-i10.0.0.1"}, {"-i=10.0.0.1"}, {"-i", "10.0.0.1"}, {"--ip=10.0.0.1"}, {"--ip", "10.0.0.1"}}) {
    Words words = ip;
    words.insert(words.end(), rest.begin(), rest.end());
    EXPECT_EQ(record_of(words).ip, IpAddress::v4({10, 0, 0, 1})) << shown(words);
  }
  // Also covers the edges of the value checks: a leading plus sign is accepted, 255 is the highest
  // channel, lower case is kept, and a letter outside ASCII is allowed in a callsign.
  const Cli record = record_of({"--port=8000", "--from-call=n0call-15", "--to-call", "Ä",
                                        "--channel=+255", "--ip=::1"});
  EXPECT_EQ(record.port, 8000);
  EXPECT_EQ(record.from_call, "n0call-15");
  EXPECT_EQ(record.to_call, "Ä");
  EXPECT_EQ(record.channel, 255);
  EXPECT_EQ(record.ip.family, IpAddress::Family::V6);
}

TEST(ParserValues, Messages) {
  // One "=" after the option is a separator and is dropped, so "-m==x" gives "=x" and
  // "--message=a=b" keeps its second sign. Text that starts with a dash has to be attached, as in
  // "-m-hello"; a lone "-" is the exception and works as a separate word. Blanks and the final
  // newline are kept as typed.
  struct Case {
    Words words;
    std::string message;
  } cases[] = {
      {{"-m", "hi there"}, "hi there"},
      {{"-m", ""}, ""},
      {{"--message="}, ""},
      {{"--message=-hello"}, "-hello"},
      {{"-m-hello"}, "-hello"},
      {{"-m=x"}, "x"},
      {{"-m==x"}, "=x"},
      {{"--message=a=b"}, "a=b"},
      {{"-m", "-"}, "-"},
      {{"--message=--"}, "--"},
      {{"-m", "  \xE2\x82\xAC  \n"}, "  \xE2\x82\xAC  \n"},
  };
  for (const auto& c : cases) EXPECT_EQ(record_of(with_required(c.words)).message, c.message) << shown(c.words);
}

TEST(ParserValues, DigipeatersAddUpAcrossOccurrences) {
  using List = std::vector<std::string>;
  // The limit of seven holds for one occurrence and not for the total: three values and then seven
  // more give ten. Another option or "--" ends the list, and a later -d continues it. An empty
  // word is a value as well, so "-d" with "" gives a list of one empty callsign, not an empty
  // list.
  struct Case {
    Words words;
    List digis;
  } cases[] = {
      {{"-d", "A", "B", "C", "D", "E", "F", "G"}, {"A", "B", "C", "D", "E", "F", "G"}},
      {{"-d", "A", "B", "C", "-d", "D", "E", "F", "G", "H", "I", "J"},
       {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"}},
      {{"-dA", "-d", "B", "C"}, {"A", "B", "C"}},
      {{"--digis=A", "-d=B", "--digis", "C"}, {"A", "B", "C"}},
      {{"-d", "A", "B", "C", "D", "E", "F", "G", "-d", "H"}, {"A", "B", "C", "D", "E", "F", "G", "H"}},
      {{"-d", "A", "-m", "hi", "-d", "B"}, {"A", "B"}},
      {{"-d", "A", "--"}, {"A"}},
      {{"-d", ""}, {""}},
  };
  for (const auto& c : cases) EXPECT_EQ(record_of(with_required(c.words)).digis, c.digis) << shown(c.words);
}

TEST(ParserValues, OptionsInAnyOrder) {
  // -d stands in the middle on purpose: the -m after it must end its list, so that only DEF is
  // stored.
  const Cli record =
      record_of({"-c", "7", "-t", "XYZ", "-d", "DEF", "-m", "hi", "-f", "ABC", "-p", "+8000", "-i",
                 "127.0.0.1"});
  EXPECT_EQ(record.channel, 7);
  EXPECT_EQ(record.port, 8000);
  EXPECT_EQ(record.message, "hi");
  EXPECT_EQ(record.digis, std::vector<std::string>{"DEF"});
}

// --- colour ---------------------------------------------------------------

TEST(ParserColour, SuccessAndVersionAskNothingOfTheEnvironment) {
  // Colour is forced and both streams are terminals, so any question would find an answer; the log
  // must stay empty all the same.
  const FakeEnvironment environment{.variables = {{"CLICOLOR_FORCE", "1"}}, .terminals = {1, 2}};
  EXPECT_TRUE(std::holds_alternative<Cli>(parse(with_required({"-m", "hi"}), environment)));
  parse({"--version"}, environment);
  // Covers both parses above, since they share one environment and its log.
  EXPECT_EQ(environment.asked, std::vector<std::string>{});
}

// The rules in their order; each asks only as far as the rule that decides.
TEST(ParserColour, DecisionRulesInOrder) {
  using Variables = std::map<std::string, std::string>;
  using Asked = std::vector<std::string>;
  // The questions asked when no variable decides before the terminal check. The stream is 2
  // because the test provokes an error.
  const Asked up_to_tty = {"NO_COLOR", "CLICOLOR_FORCE", "CLICOLOR", "isatty 2"};
  auto then = [&](Asked more) {
    Asked all = up_to_tty;
    all.insert(all.end(), more.begin(), more.end());
    return all;
  };
  // A non-empty NO_COLOR turns colour off before anything else is read; an empty one counts as
  // unset. A non-empty CLICOLOR_FORCE turns it on even without a terminal and before CLICOLOR=0 is
  // seen. After that, CLICOLOR=0 or the lack of a terminal turns it off.
  struct Case {
    Variables variables;
    bool terminal;
    bool colour;
    // Shows which rule decided. On a terminal, TERM is asked next, and a value other than "dumb"
    // is enough, even an empty one. If TERM is "dumb", a CLICOLOR that is set, even to nothing,
    // gives colour without asking for CI; otherwise the mere presence of CI decides.
    Asked asked;
  } cases[] = {
      {{{"NO_COLOR", "1"}, {"CLICOLOR_FORCE", "1"}}, true, false, {"NO_COLOR"}},
      {{{"NO_COLOR", ""}, {"TERM", "xterm"}}, true, true, then({"TERM"})},
      {{{"CLICOLOR_FORCE", "1"}}, false, true, {"NO_COLOR", "CLICOLOR_FORCE"}},
      {{{"CLICOLOR_FORCE", "1"}, {"CLICOLOR", "0"}}, false, true, {"NO_COLOR", "CLICOLOR_FORCE"}},
      {{{"CLICOLOR_FORCE", ""}, {"TERM", "xterm"}}, false, false, up_to_tty},
      {{{"CLICOLOR", "0"}, {"TERM", "xterm"}}, true, false, {"NO_COLOR", "CLICOLOR_FORCE", "CLICOLOR"}},
      {{{"TERM", "xterm"}}, false, false, up_to_tty},
      {{{"TERM", "xterm"}}, true, true, then({"TERM"})},
      {{{"TERM", ""}}, true, true, then({"TERM"})},
      {{{"TERM", "dumb"}}, true, false, then({"TERM", "CI"})},
      {{}, true, false, then({"TERM", "CI"})},
      {{{"TERM", "dumb"}, {"CLICOLOR", "1"}}, true, true, then({"TERM"})},
      {{{"TERM", "dumb"}, {"CLICOLOR", ""}}, true, true, then({"TERM"})},
      {{{"TERM", "dumb"}, {"CI", ""}}, true, true, then({"TERM", "CI"})},
      {{{"CI", "true"}}, false, false, up_to_tty},
      {{{"CLICOLOR", "1"}}, false, false, up_to_tty},
  };
  for (const auto& c : cases) {
    // Made anew for each case, because the log would otherwise carry over the questions of the one
    // before.
    FakeEnvironment environment{.variables = c.variables};
    if (c.terminal) environment.terminals = {2};
    SCOPED_TRACE(testing::PrintToString(c.variables) + (c.terminal ? " on a terminal" : ""));
    auto parsed = parse({"-x"}, environment);
    const std::string& text = std::get<command_line::Exit>(parsed).text;
    // "-x" brings no escape character of its own, so a single one in the text proves that colour
    // is on.
    EXPECT_EQ(text.find('\x1b') != std::string::npos, c.colour);
    EXPECT_EQ(environment.asked, c.asked);
  }
}

TEST(ParserColour, EachStreamDecidesForItself) {
  // Only standard error is a terminal. Help goes to stream 1, so its last question is "isatty 1"
  // and it stays plain; the error goes to stream 2, passes that check and is decided by TERM.
  const FakeEnvironment environment{.variables = {{"TERM", "xterm"}}, .terminals = {2}};
  auto help = parse({"-h"}, environment);
  EXPECT_EQ(std::get<command_line::Exit>(help).text, kHelpScreen);
  EXPECT_EQ(environment.asked.back(), "isatty 1");
  auto error = parse({"-x"}, environment);
  EXPECT_NE(std::get<command_line::Exit>(error).text.find('\x1b'), std::string::npos);
  EXPECT_EQ(environment.asked.back(), "TERM");
}

// Terminal sequences for bold, underline, red, green and yellow; N resets them all. Being macros
// for literals, they join with the strings beside them, so B "x" N is one literal.
#define B "\x1b[1m"
#define U "\x1b[4m"
#define R "\x1b[31m"
#define G "\x1b[32m"
#define Y "\x1b[33m"
#define N "\x1b[0m"

// The help screen in colour: its headings bold and underlined, the program
// name and every option name bold, all else as on the plain screen.
std::string coloured_help_screen() {
  std::string screen;
  for (std::size_t at = 0; at < kHelpScreen.size();) {
    // A dash starts an option name only after a space, so the one inside "from-call" is left
    // alone. The test for at > 0 comes first because at - 1 would wrap at the start.
    const bool option_name = at > 0 && kHelpScreen[at - 1] == ' ' && kHelpScreen[at] == '-';
    if (!option_name) {
      screen += kHelpScreen[at++];
      continue;
    }
    // In "-i, --ip <IP>" the comma ends the first name and the space the second, so the
    // punctuation and the value name stay plain.
    const std::size_t end = kHelpScreen.find_first_of(" ,\n", at);
    screen += B + kHelpScreen.substr(at, end - at) + N;
    at = end;
  }
  // Done after the walk, on the finished copy. find takes the first match; if a heading were gone
  // from the screen, replace would throw and fail the test.
  for (auto [plain, styled] : {std::pair{"Usage: tavrin", B U "Usage:" N " " B "tavrin" N},
                               std::pair{"Options:", B U "Options:" N}})
    screen.replace(screen.find(plain), std::string_view(plain).size(), styled);
  return screen;
}

TEST(ParserColour, ColouredBytes) {
  const FakeEnvironment environment{.variables = {{"CLICOLOR_FORCE", "1"}}};
  const std::string usage_prefix = B U "Usage:" N " " B "tavrin" N;
  // Starts with a space so that it can follow either the program name or " [OPTIONS]".
  const std::string required =
      " " B "--ip" N " <IP> " B "--port" N " <PORT> " B "--from-call" N " <FROM_CALL> " B "--to-call" N
      " <TO_CALL>";
  const std::string hint = "For more information, try '" B "--help" N "'.\n";
  // What was typed wrongly is yellow, what would be right is green: in "--from x" the unknown name
  // is yellow and the suggested --from-call green. An invalid value is yellow, while the option it
  // was meant for is bold. The version screen is the same with and without colour.
  struct Case {
    Words words;
    std::string text;
  } cases[] = {
      {{"-h"}, coloured_help_screen()},
      {{"-V"}, kVersionScreen},
      {{"-m", "hi"},
       B R "error:" N " the following required arguments were not provided:\n"
           "  " G "--ip <IP>" N "\n  " G "--port <PORT>" N "\n  " G "--from-call <FROM_CALL>" N
           "\n  " G "--to-call <TO_CALL>" N "\n\n" +
           usage_prefix + required + " " B "--message" N " <MESSAGE>\n\n" + hint},
      {{"--from", "x"},
       B R "error:" N " unexpected argument '" Y "--from" N "' found\n\n"
           "  " G "tip:" N " a similar argument exists: '" G "--from-call" N "'\n\n" +
           usage_prefix + required + "\n\n" + hint},
      {{"-x"}, B R "error:" N " unexpected argument '" Y "-x" N "' found\n\n" + usage_prefix +
                   " [OPTIONS]" + required + "\n\n" + hint},
      {{"-m"}, B R "error:" N " a value is required for '" Y "--message <MESSAGE>" N
               "' but none was supplied\n\n" + hint},
      {{"-p", "0"}, B R "error:" N " invalid value '" Y "0" N "' for '" B "--port <PORT>" N
                    "': Invalid port number: 0. Port must be greater than 0.\n\n" + hint},
      {{"-c", "1", "-c", "2"}, B R "error:" N " the argument '" Y "--channel <CHANNEL>" N
                               "' cannot be used multiple times\n\n" + usage_prefix + " [OPTIONS]" +
                               required + "\n\n" + hint},
      {{"--version=x"}, B R "error:" N " unexpected value '" Y "x" N "' for '" B "--version" N
                        "' found; no more were expected\n\n" + usage_prefix + required +
                        " " B "--version" N "\n\n" + hint},
      {{"-m", "\xFF"}, B R "error:" N " invalid UTF-8 was detected in one or more arguments\n\n" +
                       usage_prefix + " [OPTIONS]" + required + "\n\n" + hint},
  };
  for (const auto& c : cases) {
    auto parsed = parse(c.words, environment);
    EXPECT_EQ(std::get<command_line::Exit>(parsed).text, c.text) << shown(c.words);
  }
}

TEST(ParserColour, WithoutColourEveryEscapeSequenceIsRemoved) {
  // Covers several shapes of sequence: "ESC [" up to its final letter, "ESC ]" up to a BEL or "ESC
  // \", "ESC 7" and "ESC ( B". A lone ESC at the end is dropped, and before a letter outside ASCII
  // only the ESC goes. Some literals are split because a hex escape takes every hex digit after
  // it: written in one piece, "\x07bad" would read b, a and d as part of the number.
  struct Case {
    std::string value, shown;
  } cases[] = {
      {"\x1b[31mbad\x1b[0m", "bad"},
      {"\x1b]0;title\x07" "bad", "bad"},
      {"\x1b]0;title\x1b\\bad", "bad"},
      {"a\x1b" "7b\x1b(Bc", "abc"},
      {"bad\x1b", "bad"},
      {"\x1b\xC3\xA4", "\xC3\xA4"},
  };
  for (const auto& c : cases) {
    // The value appears twice, once quoted and once in the message of the check, and both places
    // must be free of sequences.
    const std::string expected = error_text(
        "invalid value '" + c.shown + "' for '--ip <IP>': Invalid IP address format: " + c.shown,
        kNoUsage);
    EXPECT_EQ(std::get<command_line::Exit>(parse({"--ip", c.value})).text, expected) << shown({c.value});
  }
  // With colour the user's text is written as typed.
  const FakeEnvironment coloured{.variables = {{"CLICOLOR_FORCE", "1"}}};
  EXPECT_NE(std::get<command_line::Exit>(parse({"--ip", "\x1b[31mbad"}, coloured)).text.find("\x1b[31mbad"),
            std::string::npos);
}

#undef B
#undef U
#undef R
#undef G
#undef Y
#undef N

}  // namespace
