// SPDX-License-Identifier: MIT
#pragma once

// The engine's rules for a client's frame, in one table: what breaks each,
// and what the engine does then. The code below, and the rule lists of the
// manual page and the README, come from it (tests/confirm/engine_rules_test.cc
// holds the two lists to it). Also what the engine's answers to 'G' (its
// radio ports) and 'y' (frames queued on a port) say.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "run.h"

namespace tavrin::confirm {

// The frame as the engine would put it on the air.
struct ExpectedFrame {
  std::uint8_t channel = 0;
  std::string source;
  std::string destination;
  std::vector<std::string> via;
  std::string info;

  friend bool operator==(const ExpectedFrame&, const ExpectedFrame&) = default;
};

// What the engine does with a frame that breaks a rule.
enum class Effect : std::uint8_t {
  drops,    // sends nothing, and tells only its own console
  changes,  // sends a changed copy: a field cut or rewritten
  closes,   // closes the client's connection and sends nothing
};

// How one engine treats a rule: its effect, and the versions it was proved
// on against the real engine (tests/direwolf/).
struct Treatment {
  Effect effect;
  std::string_view versions;  // "1.6"
  std::string_view does;      // for the lists: what it does, "drops the frame"
};

// The frame sent, as the rules see it: the options and the message bytes.
struct Sent {
  const Cli& cli;
  std::string_view message;
  std::size_t data_length;  // the AGWPE data length field
};

struct EngineRule {
  std::string_view id;
  std::string_view breaks;  // for the lists: the frames that break it
  Treatment direwolf;
  // The clause naming what of this frame breaks the rule, as "source
  // \"n0call\" has lower case letters"; none when it keeps it.
  std::optional<std::string> (*broken)(const Sent& sent);
  // A changing rule's change, applied to `frame`, with the clause that
  // names it ("the path cut to its first 8 digipeaters"); null otherwise.
  std::string (*change)(const Sent& sent, ExpectedFrame& frame);
};

extern const std::array<EngineRule, 10> kEngineRules;

// The rules the frame breaks, in the table's order.
std::vector<const EngineRule*> broken_rules(const Sent& sent);

// The first rule broken that the engine drops the frame for, as its clause.
std::optional<std::string> dropping_rule(const Sent& sent);
// The rule broken that the engine closes the connection for, as its clause.
std::optional<std::string> closing_rule(const Sent& sent);

// The frame as sent, and as the engine's changing rules make it, with the
// clauses of the changes ("" when none applies).
ExpectedFrame frame_as_sent(const Sent& sent);
struct ChangedFrame {
  ExpectedFrame frame;
  std::string changes;  // the clauses, joined
};
ChangedFrame frame_as_changed(const Sent& sent);

// The rule lists of the README and of the manual page, made from the table.
std::string readme_rule_list();
std::string manual_rule_list();

// The 'G' answer, "N;Port1 DESC;Port2 DESC;...;" and a NUL. A port is the
// engine's when an entry names it and does not call it invalid.
struct RadioPorts {
  bool has(std::uint8_t channel) const;
  std::size_t count() const;

  std::string data;
};
std::optional<RadioPorts> parse_radio_ports(std::string_view data);

// The 'y' answer: the frames still queued, u32 little-endian.
std::optional<std::uint32_t> parse_queued(std::string_view data);

}  // namespace tavrin::confirm
