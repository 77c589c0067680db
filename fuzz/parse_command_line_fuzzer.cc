// SPDX-License-Identifier: MIT
// The command-line parser on any argument vector and any colour setting.
// Every outcome is exactly one of: values (all required ones present, each
// one passing its check), the help screen or the version line (standard
// output, status 0), or an error (standard error, status 2, "error: " first
// and the --help hint last). Colour appears exactly when the rules of the
// environment say so, and removing it gives the text of a plain run.
//
// Input: two bytes choosing the environment, then the argument vector with
// NUL between the words, the program path first.

#include <optional>
#include <variant>
#include <vector>

#include "cli/parser.h"
#include "cli/validators.h"
#include "fuzz_check.h"
#include "support/fake_environment.h"
#include "support/help_screen.h"
#include "support/ip_text.h"
#include "util/utf8.h"

using namespace tavrin;

namespace {

// Whether text for `fd` should carry colour, rule by rule.
bool colour_expected(const FakeEnvironment& env, int fd) {
  auto value = [&](const char* name) -> const std::string* {
    auto it = env.variables.find(name);
    return it == env.variables.end() ? nullptr : &it->second;
  };
  if (auto* v = value("NO_COLOR"); v && !v->empty()) return false;
  if (auto* v = value("CLICOLOR_FORCE"); v && !v->empty()) return true;
  if (auto* v = value("CLICOLOR"); v && *v == "0") return false;
  if (!env.terminals.contains(fd)) return false;
  if (auto* v = value("TERM"); v && *v != "dumb") return true;
  if (value("CLICOLOR")) return true;
  if (value("CI")) return true;
  return false;
}

FakeEnvironment environment_from(std::uint8_t a, std::uint8_t b) {
  FakeEnvironment env;
  const char* four[] = {nullptr, "0", "1", ""};
  if (a & 1) env.variables["NO_COLOR"] = (a & 2) ? "" : "1";
  if (a & 4) env.variables["CLICOLOR_FORCE"] = (a & 8) ? "" : "1";
  if (const char* v = four[(a >> 4) & 3]) env.variables["CLICOLOR"] = v;
  const char* terms[] = {nullptr, "dumb", "xterm-256color", ""};
  if (const char* v = terms[(a >> 6) & 3]) env.variables["TERM"] = v;
  if (b & 1) env.variables["CI"] = (b & 2) ? "" : "true";
  if (b & 4) env.terminals.insert(1);
  if (b & 8) env.terminals.insert(2);
  return env;
}

// The text without its select-graphic-rendition sequences.
std::string without_colour(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
      std::size_t end = text.find('m', i + 2);
      if (end != std::string_view::npos &&
          text.substr(i + 2, end - i - 2).find_first_not_of("0123456789;") == std::string_view::npos) {
        i = end;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// The help screen around the program name, which the input chooses.
const std::string kHelpStart = kHelpScreen.substr(0, kHelpScreen.find("Usage: ") + 7);
const std::string kHelpEnd = kHelpScreen.substr(kHelpScreen.find(" [OPTIONS] --ip"));
constexpr std::string_view kErrorEnd = "\n\nFor more information, try '--help'.\n";

// Without colour a text holds no escape byte at all. With colour, words
// with escape bytes of their own are quoted as typed, which leaves the
// colour of a text unknowable from its bytes.
void check_exit(const command_line::Exit& exit, const FakeEnvironment& env, const std::string& about,
                bool own_escapes) {
  if (!colour_expected(env, exit.fd))
    CHECK(exit.text.find('\x1b') == std::string::npos, about + "\n" + exit.text);
  std::string plain = without_colour(exit.text);
  if (!own_escapes) CHECK(plain.find('\x1b') == std::string::npos, about + "\n" + exit.text);
  bool coloured = plain != exit.text;
  if (exit.status == 0) {
    CHECK(exit.fd == 1, about);
    if (plain == kVersionScreen) {
      CHECK(!coloured, about);
      return;
    }
    CHECK(plain.starts_with(kHelpStart) && plain.ends_with(kHelpEnd), about + "\n" + plain);
    if (!own_escapes) CHECK(coloured == colour_expected(env, 1), about + "\n" + exit.text);
    return;
  }
  CHECK(exit.status == 2, about);
  CHECK(exit.fd == 2, about);
  CHECK(plain.starts_with("error: ") && plain.ends_with(kErrorEnd), about + "\n" + plain);
  if (!own_escapes) CHECK(coloured == colour_expected(env, 2), about + "\n" + exit.text);
}

void check_record(const Cli& record, const std::string& about) {
  CHECK(record.port != 0, about);
  auto ip = command_line::parse_ip_address(to_text(record.ip));
  CHECK(ip && *ip == record.ip, about);
  std::vector<const std::string*> callsigns = {&record.from_call, &record.to_call};
  for (const std::string& digi : record.digis) callsigns.push_back(&digi);
  for (const std::string* callsign : callsigns) CHECK(command_line::parse_callsign(*callsign), *callsign);
  if (record.message) CHECK(utf8::is_valid(*record.message), *record.message);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const FakeEnvironment env = environment_from(data[0], data[1]);
  const std::vector<std::string> words = fuzz::split_at_nul(fuzz::as_text(data + 2, size - 2));
  std::vector<const char*> argv;
  std::string about;
  for (const std::string& word : words) {
    argv.push_back(word.c_str());
    about += word;
    about += ' ';
  }

  auto outcome = command_line::parse_command_line(argv, env.environment());
  const FakeEnvironment plain_env;
  auto plain = command_line::parse_command_line(argv, plain_env.environment());
  CHECK(outcome.index() == plain.index(), about);

  if (words.size() > 1) {
    const std::string& first = words[1];
    if (first == "-h" || first == "--help" || first == "-V" || first == "--version") {
      auto* exit = std::get_if<command_line::Exit>(&outcome);
      CHECK(exit && exit->status == 0, about);
      CHECK((without_colour(exit->text) == kVersionScreen) == (first == "-V" || first == "--version"),
            about);
    }
  }

  if (auto* record = std::get_if<Cli>(&outcome)) {
    check_record(*record, about);
    CHECK(*record == std::get<Cli>(plain), about);
    return 0;
  }
  const auto& exit = std::get<command_line::Exit>(outcome);
  const bool own_escapes = about.find('\x1b') != std::string::npos;
  check_exit(exit, env, about, own_escapes);
  const auto& plain_exit = std::get<command_line::Exit>(plain);
  CHECK(plain_exit.status == exit.status && plain_exit.fd == exit.fd, about);
  CHECK(plain_exit.text.find('\x1b') == std::string::npos, about + "\n" + plain_exit.text);
  if (!own_escapes)
    CHECK(plain_exit.text == without_colour(exit.text), about + "\n" + plain_exit.text);
  return 0;
}
