// SPDX-License-Identifier: MIT
// The command line through the built binary: the texts as they reach the
// streams, colour on a terminal, the program name of a link, and that a
// rejected command line neither reads standard input nor connects.

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/help_screen.h"
#include "support/loopback.h"
#include "support/process_runner.h"
#include "support/temporary_file.h"

namespace {

// Starts the built tool as a child process and compares its exit status, its output and the bytes
// it sends with fixed expectations. Most tests go through run_tavrin or run_process;
// run_on_terminal puts the child on a pseudo-terminal instead, for the cases where colour depends
// on one. Tests about sending open a LoopbackListener first, pass its port through send_args, and
// ask the listener afterwards what arrived. Whether standard input was read is judged from the
// offset of a file shared with the child.
struct TerminalResult {
  int status;
  std::string output;  // all three streams, line ends as the program wrote them
};

// Runs the tool with all three standard streams on a new pseudo-terminal.
TerminalResult run_on_terminal(std::vector<std::string> args, std::vector<std::string> environment) {
  // execve passes argv as given, so the program name has to be put in front as argv[0].
  args.insert(args.begin(), TAVRIN_BINARY);
  auto line = exec_line(TAVRIN_BINARY, std::move(args));
  // The argument and environment arrays are ready before the fork, which leaves the child nothing
  // to do but call execve.
  auto argv = exec_pointers(line.argv);
  auto envp = exec_pointers(environment);
  int master;
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) return {-1, "forkpty failed"};
  if (pid == 0) {
    execve(line.path.c_str(), argv.data(), envp.data());
    // _exit skips the exit handlers and stdio buffers inherited from the test process, which would
    // otherwise run or be flushed a second time. 127 is the shell's status for a command that
    // could not be run.
    _exit(127);
  }
  TerminalResult result{};
  char buffer[4096];
  // The output is drained before the child is waited for: a child that fills the terminal's buffer
  // blocks in write, and waiting first could then hang both sides.
  for (;;) {
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n > 0) {
      result.output.append(buffer, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EIO once the child has gone and the terminal is drained
    }
  }
  // Closing the master side hangs up the terminal, so it waits until the loop has seen the end of
  // the output; earlier, the child could be ended by SIGHUP.
  close(master);
  ProcessResult ended;
  wait_for_exit(pid, ended);
  result.status = ended.status;
  // The terminal turns each line feed into CR LF on output.
  for (std::size_t at; (at = result.output.find("\r\n")) != std::string::npos;)
    result.output.erase(at, 1);
  return result;
}

TEST(CliProcess, HelpAndVersionOnStandardOutput) {
  for (const char* flag : {"-h", "--help"}) {
    auto result = run_tavrin({flag});
    EXPECT_EQ(result.status, 0) << flag;
    EXPECT_EQ(result.out, kHelpScreen) << flag;
    EXPECT_EQ(result.err, "") << flag;
  }
  for (const char* flag : {"-V", "--version"}) {
    auto result = run_tavrin({flag});
    EXPECT_EQ(result.status, 0) << flag;
    EXPECT_EQ(result.out, kVersionScreen) << flag;
    EXPECT_EQ(result.err, "") << flag;
  }
}

TEST(CliProcess, ErrorOnStandardErrorWithStatusTwo) {
  // Two things are wrong here: --from is not accepted as short for --from-call, and --to-call is
  // absent. The unknown argument is the one reported, while the usage line still names every
  // required option.
  auto result = run_tavrin({"--ip", "10.0.0.1", "--port", "8000", "--from", "N0CALL"});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            "error: unexpected argument '--from' found\n\n"
            "  tip: a similar argument exists: '--from-call'\n\n"
            "Usage: tavrin --ip <IP> --port <PORT> --from-call <FROM_CALL> --to-call <TO_CALL>\n\n"
            "For more information, try '--help'.\n");
}

TEST(CliProcess, LinkNameInUsageButNotInVersion) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("tavrin-link-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::filesystem::path link = dir / "uisend";
  // A link left behind by an earlier run would make create_symlink throw; removing a path that
  // does not exist is no error.
  std::filesystem::remove(link);
  std::filesystem::create_symlink(TAVRIN_BINARY, link);

  auto help = run_process(link.string(), {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("\nUsage: uisend [OPTIONS] --ip <IP>"), std::string::npos) << help.out;
  auto version = run_process(link.string(), {"--version"});
  EXPECT_EQ(version.out, kVersionScreen);
  // With no arguments the required options are missing, so this covers the name in an error's
  // usage line as well as in the help.
  auto error = run_process(link.string(), {});
  EXPECT_NE(error.err.find("\nUsage: uisend --ip <IP>"), std::string::npos) << error.err;

  std::filesystem::remove_all(dir);
}

TEST(CliProcess, ColourOnATerminalOnly) {
  const std::string coloured_usage = "\x1b[1m\x1b[4mUsage:\x1b[0m \x1b[1mtavrin\x1b[0m";
  // The list is the child's whole environment, so a NO_COLOR or CLICOLOR set where the tests run
  // cannot change the result.
  auto terminal = run_on_terminal({"--help"}, {"TERM=xterm"});
  EXPECT_EQ(terminal.status, 0);
  EXPECT_NE(terminal.output.find(coloured_usage), std::string::npos) << terminal.output;

  auto error = run_on_terminal({"-x"}, {"TERM=xterm"});
  EXPECT_EQ(error.status, 2);
  // rfind with position 0 can match only at the very start, so the result 0 means that the output
  // begins with this text.
  EXPECT_EQ(error.output.rfind("\x1b[1m\x1b[31merror:\x1b[0m unexpected argument '\x1b[33m-x\x1b[0m'", 0),
            0u)
      << error.output;

  struct Case {
    std::vector<std::string> environment;
  } plain[] = {{{"TERM=dumb"}}, {{"TERM=xterm", "NO_COLOR=1"}}, {{"TERM=xterm", "CLICOLOR=0"}}};
  // On a terminal, each of these settings alone is enough to turn colour off, and the help must
  // then equal the plain screen exactly.
  for (const auto& c : plain) {
    auto result = run_on_terminal({"--help"}, c.environment);
    EXPECT_EQ(result.output, kHelpScreen) << testing::PrintToString(c.environment);
  }
  // CI outweighs TERM=dumb, but only on a terminal: the next run sets CI too, without a terminal,
  // and stays plain.
  EXPECT_NE(run_on_terminal({"--help"}, {"TERM=dumb", "CI=true"}).output.find(coloured_usage),
            std::string::npos);

  auto pipe = run_tavrin({"--help"}, {.environment = {"TERM=xterm", "CLICOLOR=1", "CI=true"}});
  EXPECT_EQ(pipe.out, kHelpScreen);
  // CLICOLOR_FORCE brings colour even without a terminal, and NO_COLOR in turn overrides it.
  auto forced = run_tavrin({"--help"}, {.environment = {"CLICOLOR_FORCE=1"}});
  EXPECT_NE(forced.out.find(coloured_usage), std::string::npos);
  auto refused = run_tavrin({"--help"}, {.environment = {"CLICOLOR_FORCE=1", "NO_COLOR=1"}});
  EXPECT_EQ(refused.out, kHelpScreen);
}

std::string hex(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  // The bytes must be unsigned: where char is signed, 0xF0 would be negative and b >> 4 would
  // index before the table. As it is, 0xF0 gives 15 and 0, written "F0".
  for (unsigned char b : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

TEST(CliProcess, WorkedExampleFramesThroughTheBinary) {
  struct Case {
    std::vector<std::string> more;
    std::string frame;  // hexadecimal, typed in from the frame layout
  } cases[] = {
      {{},
       "00 00 00 00 4D 00 F0 00 "
       "41 42 43 00 00 00 00 00 00 00 "
       "58 59 5A 00 00 00 00 00 00 00 "
       "02 00 00 00 00 00 00 00 "
       "68 69"},
      {{"-c", "1", "-d", "DEF"},
       "01 00 00 00 56 00 F0 00 "
       "41 42 43 00 00 00 00 00 00 00 "
       "58 59 5A 00 00 00 00 00 00 00 "
       "0D 00 00 00 00 00 00 00 "
       "01 44 45 46 00 00 00 00 00 00 00 "
       "68 69"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.more));
    // A new listener for each case keeps the bytes of one frame from being joined to those of the
    // last.
    LoopbackListener listener;
    std::vector<std::string> more = {"-m", "hi"};
    more.insert(more.end(), c.more.begin(), c.more.end());
    auto result = run_tavrin(send_args(listener.port(), more));
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out + result.err, "");
    // The tool may exit before the listener has taken in the connection, so the bytes are compared
    // only after this wait succeeds.
    ASSERT_TRUE(listener.wait_for(1));
    EXPECT_EQ(hex(listener.received()), c.frame);
  }
}

// Runs the tool with the given descriptors as its standard streams and an
// empty environment; returns its exit status.
int run_on(const std::vector<std::string>& args, int in, int out, int err) {
  return run_tavrin(args, {.input_fd = in, .output_fd = out, .error_fd = err}).status;
}

struct StdinRun {
  int status;
  off_t offset;
};

// Standard input is a file whose offset the child shares with us, so what it
// read shows in the offset afterwards.
StdinRun run_with_stdin_file(const std::vector<std::string>& args) {
  TemporaryFile input("message from standard input\n");
  int null = open("/dev/null", O_WRONLY);
  // Members in a braced list are initialized from left to right, so the child has ended before the
  // offset is taken. In the other order the offset would show nothing of what it read.
  StdinRun run{run_on(args, input.fd(), null, null), input.offset()};
  close(null);
  return run;
}

TEST(CliProcess, RejectedCommandLineReadsNothingAndConnectsNowhere) {
  // Help and version belong here although they succeed with status 0: they too must finish without
  // touching standard input or the network.
  struct Case {
    std::vector<std::string> more;
    int status;
  } cases[] = {
      {{"-c", "256"}, 2},   {{"--bogus"}, 2},    {{"-d"}, 2},
      {{"-i", "::1"}, 2},   {{"extra"}, 2},      {{"-m", "\xFF"}, 2},
      {{"--help"}, 0},      {{"-V"}, 0},
  };
  for (const auto& c : cases) {
    LoopbackListener listener;
    auto run = run_with_stdin_file(send_args(listener.port(), c.more));
    EXPECT_EQ(run.status, c.status) << testing::PrintToString(c.more);
    EXPECT_EQ(run.offset, 0) << testing::PrintToString(c.more);
    // A connection could show up late, so its absence counts only after a wait; the short limit
    // keeps this bearable, as every case here runs it to the end.
    EXPECT_FALSE(listener.wait_for(1, 200)) << testing::PrintToString(c.more);
    EXPECT_EQ(listener.connections(), 0u);
  }
  // Accepted, the same command line reads standard input and sends.
  LoopbackListener listener;
  auto run = run_with_stdin_file(send_args(listener.port()));
  EXPECT_EQ(run.status, 0);
  // This also proves the method: the offset does move when the tool reads, so the zeros above are
  // not just a file whose offset is never shared.
  EXPECT_GT(run.offset, 0);
  EXPECT_TRUE(listener.wait_for(1));
}

}  // namespace
