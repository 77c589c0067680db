// SPDX-License-Identifier: MIT
#pragma once

// The engines' rules for a client's frame, in one table: what breaks each,
// and what each engine that was probed does then, a column per engine. The
// code below, and the rule lists of the manual page and the README, come
// from it (tests/confirm/engine_rules_test.cc holds the two lists to it).
// Also which engine answers 'R' (its version) as it does, and what the
// engine's answers to 'G' (its radio ports) and 'y' (frames queued on a
// port) say.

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

// The engines told apart by their answer to 'R'.
enum class Engine : std::uint8_t { direwolf, qtsoundmodem, linbpq, unknown };
inline constexpr Engine kKnownEngines[] = {Engine::direwolf, Engine::qtsoundmodem, Engine::linbpq};

// The engine that answered 'R' with `data` (its version, two u32
// little-endian), and the version as it reads. Direwolf 1.6 and 1.7 answer
// alike.
struct EngineId {
  Engine engine = Engine::unknown;
  std::string version;  // "2005.127"; "" when the answer is no version
};
EngineId identify(std::string_view version_data);
std::string_view engine_name(Engine engine);  // "Direwolf"; "the engine" when unknown
// The versions proved against, as the engine's maker numbers them ("1.6",
// "1.7"); none when unknown.
std::vector<std::string_view> engine_versions(Engine engine);

// What the engine's answers and reports look like.
struct EngineForms {
  bool answers_queue;       // it answers 'y'
  unsigned length_more;     // its 'T' text's Len= counts this many bytes more than the info
  bool reports_by_setting;  // it sends 'T' only when a setting of its own says so
};
EngineForms forms_of(Engine engine);

// What an engine does with a frame that breaks a rule.
enum class Effect : std::uint8_t {
  keeps,     // sends it as it is
  drops,     // sends nothing, and tells only its own console
  ignores,   // sends nothing and tells nobody: not sent, said at once
  changes,   // sends a changed copy: a field cut or rewritten
  closes,    // closes the client's connection and sends nothing
  dies,      // the engine's process ends
  unproved,  // not probed on this engine
};
// Whether the frame is not sent at all: the engine would close, die on it,
// or ignore it.
bool not_sent(Effect effect);

// How one engine treats a rule: its effect, and the versions it was proved
// on against the real engine (tests/direwolf/, checks/engines/).
struct Treatment {
  Effect effect;
  std::string_view versions;  // "1.6 1.7"; "" when unproved
  std::string_view does;      // for the lists: what it does, "drops the frame"
  // The one version with this effect, where the others send the frame as
  // it is; "" when every version proved has it.
  std::string_view only_on = "";
  // A change that the engine's report does not show: it reports the frame
  // as it was given, and sends the changed copy.
  bool unreported = false;
};

struct RadioPorts;

// The frame sent, as the rules see it: the options and the message bytes,
// and the engine with the ports it named when it is known.
struct Sent {
  const Cli& cli;
  std::string_view message;
  std::size_t data_length;  // the AGWPE data length field
  Engine engine = Engine::direwolf;
  const RadioPorts* ports = nullptr;  // its answer to 'G', when it gave one
  bool raw = false;  // sent as a raw AX.25 frame ('K'), its path in it
};

struct EngineRule {
  std::string_view id;
  std::string_view breaks;  // for the lists: the frames that break it
  Treatment direwolf;
  Treatment qtsoundmodem;
  Treatment linbpq;
  // The clause naming what of this frame breaks the rule, as "source
  // \"n0call\" has lower case letters"; none when it keeps it.
  std::optional<std::string> (*broken)(const Sent& sent);
  // A changing rule's change, applied to `frame`, with the clause that
  // names it ("the path cut to its first 8 digipeaters"); null otherwise.
  std::string (*change)(const Sent& sent, ExpectedFrame& frame);
};

extern const std::array<EngineRule, 16> kEngineRules;

// The engine's treatment of a rule. An engine not known gets what every
// known engine keeps: a frame that any of them dies on or closes the
// connection for is not sent to it, and it is held to a drop or a change
// only where all of them agree.
Treatment treatment(const EngineRule& rule, Engine engine);

// The rules the frame breaks, in the table's order.
std::vector<const EngineRule*> broken_rules(const Sent& sent);

// The first rule broken that the engine drops the frame for, as its clause.
std::optional<std::string> dropping_rule(const Sent& sent);
// The first rule broken for which the frame is not sent (not_sent), as the
// text that says so: "not sent: the frame has 2123 bytes of data, more than
// 2122, and Direwolf closes the connection on such a frame".
std::optional<std::string> refusing_rule(const Sent& sent);

// The frame as sent, and the copies the engine's changing rules make of
// it, with the clauses of the changes: one for each version of the engine
// whose rules change it, and none when no rule does. The versions of one
// engine answer R alike, so a report of any copy is the engine's.
ExpectedFrame frame_as_sent(const Sent& sent);
struct ChangedFrame {
  ExpectedFrame frame;
  std::string changes;  // the clauses, joined
  // Every change is one the engine's report does not show: a report of the
  // frame as sent is a report of this copy.
  bool reported_as_sent = false;

  friend bool operator==(const ChangedFrame&, const ChangedFrame&) = default;
};
std::vector<ChangedFrame> frames_as_changed(const Sent& sent);

// The rule tables of the README, one per engine, and the manual page's
// list, made from the table.
std::string readme_rule_list();
std::string manual_rule_list();

// The 'G' answer, "N;Port1 DESC;Port2 DESC;...;" and a NUL, or with the
// bare number, "N;1 DESC;...". A port is the engine's when an entry names it
// and does not call it invalid.
struct RadioPorts {
  bool has(std::uint8_t channel) const;
  std::size_t count() const;

  std::string data;
};
std::optional<RadioPorts> parse_radio_ports(std::string_view data);

// The 'y' answer: the frames still queued, u32 little-endian.
std::optional<std::uint32_t> parse_queued(std::string_view data);

}  // namespace tavrin::confirm
