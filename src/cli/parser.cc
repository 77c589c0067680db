// SPDX-License-Identifier: MIT
#include "cli/parser.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/texts.h"
#include "util/utf8.h"

namespace tavrin::command_line {

namespace {

constexpr std::string_view kEndOfOptions = "--";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// A word that begins with a dash and has more characters is always read as
// options (or is the end-of-options word); a dash alone is an ordinary word.
bool is_option_word(std::string_view word) { return word.size() >= 2 && word[0] == '-'; }
bool is_long_word(std::string_view word) { return word.size() > 2 && word.starts_with("--"); }

// The name of a long option word: after the two dashes, up to any "=".
std::string_view long_name(std::string_view word) {
  word.remove_prefix(2);
  return word.substr(0, word.find('='));
}

// Short names are ASCII, so a byte that begins a longer character never
// matches one.
std::optional<std::size_t> find_short_byte(std::span<const Option> options, char byte) {
  if (static_cast<unsigned char>(byte) >= 0x80) return std::nullopt;
  return find_short(options, byte);
}

// Whether the first option of an option word is one of the command's. The
// end-of-options word counts as one: it ends the options like any of them.
bool first_option_is_known(std::span<const Option> options, std::string_view word) {
  if (word == kEndOfOptions) return true;
  if (is_long_word(word)) return find_long(options, long_name(word)).has_value();
  return find_short_byte(options, word[1]).has_value();
}

// The character of a short option word at `pos`, for an error text.
std::string_view shown_character(std::string_view word, std::size_t pos) {
  const std::size_t length = utf8::sequence_length(word, pos);
  if (length == 0) return kReplacement;
  return word.substr(pos, length);
}

class Reader {
 public:
  Reader(std::span<const Option> options, const StoreValue& store)
      : options_(options), store_(store), occurred_(options.size()) {}

  std::optional<Report> read(std::span<const char* const> words) {
    for (std::size_t i = 1; i < words.size(); ++i)
      if (auto ended = take_word(words[i])) return ended;
    return finish();
  }

 private:
  // Set when the reading ends with this report.
  using Step = std::optional<Report>;

  // An occurrence whose values come in separate words; they are checked
  // once the occurrence is complete.
  struct Pending {
    std::size_t option;
    std::vector<std::string_view> values{};
  };

  Step take_word(std::string_view word) {
    if (after_end_of_options_) return stray(word);
    if (pending_ && pending_->values.size() < options_[pending_->option].max_values &&
        !is_option_word(word)) {
      pending_->values.push_back(word);
      return {};
    }
    if (!is_option_word(word)) return stray(word);
    // An option word, the end-of-options word included, completes the
    // occurrence before anything of it is looked at.
    if (pending_)
      if (auto ended = complete_pending(word)) return ended;
    if (word == kEndOfOptions) {
      after_end_of_options_ = true;
      return {};
    }
    return is_long_word(word) ? long_option(word) : short_options(word);
  }

  // `next` is the option word that ends the occurrence; none at the end.
  Step complete_pending(std::optional<std::string_view> next) {
    const Pending pending = std::move(*pending_);
    pending_.reset();
    if (pending.values.empty()) {
      // Left without a value. When the next word starts with an option the
      // command does not have, that option is the error, reported as the
      // word is read.
      if (!next || first_option_is_known(options_, *next))
        return report(Outcome::missing_value, pending.option);
      return {};
    }
    for (std::string_view value : pending.values)
      if (auto ended = take_value(pending.option, value)) return ended;
    return {};
  }

  Step long_option(std::string_view word) {
    const std::string_view name = long_name(word);
    const std::size_t equals = word.find('=');
    const auto index = find_long(options_, name);
    if (!index) {
      Report unknown = report(Outcome::unknown_long);
      unknown.shown = std::string(kLongPrefix) + utf8::lossy(name);
      if (utf8::is_valid(name)) unknown.suggestion = suggest_long(options_, name);
      if (unknown.suggestion) unknown.present.push_back(*unknown.suggestion);
      return unknown;
    }
    const Option& option = options_[*index];
    if (!takes_value(option)) {
      if (equals != std::string_view::npos) {
        Report unexpected = report(Outcome::unexpected_value, *index);
        unexpected.shown = utf8::lossy(word.substr(equals + 1));
        unexpected.present.push_back(*index);
        return unexpected;
      }
      return act(*index);
    }
    if (auto ended = occur(*index)) return ended;
    // An attached value is the whole occurrence, even for an option that
    // could take several values.
    if (equals != std::string_view::npos) return take_value(*index, word.substr(equals + 1));
    pending_ = Pending{*index};
    return {};
  }

  Step short_options(std::string_view word) {
    for (std::size_t pos = 1; pos < word.size(); ++pos) {
      const auto index = find_short_byte(options_, word[pos]);
      if (!index) {
        Report unknown = report(Outcome::unknown_short);
        unknown.shown = '-';
        unknown.shown += shown_character(word, pos);
        return unknown;
      }
      if (!takes_value(options_[*index])) {
        // A plain flag leaves the rest of the word to the options after it.
        if (auto ended = act(*index)) return ended;
        continue;
      }
      if (auto ended = occur(*index)) return ended;
      std::string_view rest = word.substr(pos + 1);
      if (rest.empty()) {
        pending_ = Pending{*index};
        return {};
      }
      if (rest.front() == '=') rest.remove_prefix(1);
      return take_value(*index, rest);
    }
    return {};
  }

  // help and version end the reading; a plain flag occurs and is set.
  Step act(std::size_t index) {
    switch (options_[index].action) {
      case Action::help:
        return report(Outcome::help);
      case Action::version:
        return report(Outcome::version);
      case Action::flag:
      case Action::value:
        break;
    }
    if (auto ended = occur(index)) return ended;
    return take_value(index, {});
  }

  Step occur(std::size_t index) {
    if (occurred_[index]) {
      if (!options_[index].repeatable) return report(Outcome::repeated, index);
      return {};
    }
    occurred_[index] = true;
    order_.push_back(index);
    return {};
  }

  // The raw bytes must be UTF-8 before the check sees them.
  Step take_value(std::size_t index, std::string_view raw) {
    if (!utf8::is_valid(raw)) return report(Outcome::invalid_utf8);
    auto stored = store_(index, raw);
    if (stored) return {};
    Report invalid = report(Outcome::invalid_value, index);
    invalid.shown = std::string(raw);
    invalid.cause = std::move(stored.error());
    return invalid;
  }

  Step stray(std::string_view word) {
    Report unexpected = report(Outcome::stray_word);
    unexpected.shown = utf8::lossy(word);
    return unexpected;
  }

  Step finish() {
    if (pending_)
      if (auto ended = complete_pending(std::nullopt)) return ended;
    // Defaults go through their option's check like typed values.
    for (std::size_t i = 0; i < options_.size(); ++i) {
      if (occurred_[i] || options_[i].default_value.empty()) continue;
      if (auto ended = take_value(i, options_[i].default_value)) return ended;
    }
    Report missing = report(Outcome::missing_required);
    for (std::size_t i = 0; i < options_.size(); ++i)
      if (options_[i].required && !occurred_[i]) missing.missing.push_back(i);
    // An option given without the one it needs: that one is missing, as a
    // required option would be.
    for (std::size_t i = 0; i < options_.size() && missing.missing.empty(); ++i) {
      if (!occurred_[i] || options_[i].needs.empty()) continue;
      const std::size_t needed = *find_long(options_, options_[i].needs);
      if (!occurred_[needed]) missing.missing.push_back(needed);
    }
    // Every required option occurred, and an occurrence stores its checked
    // value or ends the reading: each required field of the record is set.
    if (missing.missing.empty()) return {};
    missing.present.insert(missing.present.end(), missing.missing.begin(), missing.missing.end());
    return missing;
  }

  Report report(Outcome outcome, std::size_t option = 0) const {
    Report out;
    out.outcome = outcome;
    out.option = option;
    out.present = order_;
    return out;
  }

  std::span<const Option> options_;
  const StoreValue& store_;  // each value goes to its field as it passes its check
  std::optional<Pending> pending_;
  bool after_end_of_options_ = false;
  std::vector<bool> occurred_;
  std::vector<std::size_t> order_;  // first occurrences
};

}  // namespace

std::optional<Report> read_words(const Command& command, std::span<const char* const> args,
                                 const StoreValue& store) {
  return Reader(command.options, store).read(args);
}

Exit report_exit(const Command& command, const Report& report, std::span<const char* const> args,
                 const Environment& environment) {
  const std::string program = program_name(args.empty() ? nullptr : args[0], command.name);
  return render(command, report, program, environment);
}

std::variant<Cli, Exit> parse_command_line(std::span<const char* const> args,
                                           const Environment& environment) {
  return parse_command_line(kCommand, args, environment);
}

}  // namespace tavrin::command_line
