// SPDX-License-Identifier: MIT
#include "confirm/engine_rules.h"

#include <algorithm>
#include <charconv>

#include "agw/frame.h"

namespace tavrin::confirm {

namespace {

// Direwolf's limits: a callsign of at most 6 letters and digits with an SSID
// of 0 to 15; at most 8 digipeaters; the frame's text, "SRC>DST,PATH:info",
// in a buffer of 512 bytes (1.6); at most 2048 bytes of info (1.7); radio
// channels 0 to 5; and at most 2122 bytes of data in a client's frame.
constexpr std::size_t kMaxBase = 6;
constexpr unsigned kMaxSsid = 15;
constexpr std::size_t kMaxPath = 8;
// Counts the text's prefix as well as the message: "N0CALL>APRS:" takes 12 bytes, which leaves 499
// for the message. kMaxInfo, in contrast, limits the message alone.
constexpr std::size_t kMaxText = 511;
constexpr std::size_t kMaxInfo = 2048;
constexpr unsigned kHighestChannel = 5;
constexpr std::size_t kMaxData = 2122;
// LinBPQ closes the connection on more than 400 bytes of data. QtSoundModem
// sends a message of up to 500 bytes, cuts one of 501 to 522 to its first
// 500, and dies on more data (measured with 'M' frames).
constexpr std::size_t kMaxSmallData = 400;
constexpr std::size_t kMaxModemInfo = 500;
// With kMaxModemInfo this makes three ranges: up to 500 bytes go out whole, 501 to 522 are cut to
// 500, and from 523 the process ends. The rules "modem_info" and "modem_crash" each test one of
// the two borders.
constexpr std::size_t kMaxModemAlive = 522;

// LinBPQ's buffer holds an AX.25 frame of at most 334 bytes: its
// addresses, control, PID and info.
constexpr std::size_t kMaxBufferedFrame = 334;

// A treatment no probe proved.
constexpr Treatment kUnproved{Effect::unproved, "", "not proved"};

// Compares ASCII codes directly, so the answer does not depend on the locale, and a byte above 127
// is simply not a letter, even where char is signed.
bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_upper_or_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'); }

// The first callsign of the frame for which `bad` holds, as its clause.
template <class Bad>
std::optional<std::string> first_callsign(const Sent& sent, std::string_view what, Bad bad) {
  // A raw frame's addresses are the engine's to send as they are.
  if (sent.raw) return std::nullopt;
  // Builds the words that follow "not sent: " in refusing_rule(), such as: source "n0call" has
  // lower case letters. So it has no capital at its start and no full stop.
  auto clause = [&](std::string_view role, std::string_view call) {
    return std::string(role) + " \"" + std::string(call) + "\" " + std::string(what);
  };
  // Source, destination and digipeaters are tried in that order, and only the first bad one is
  // named, even if several break the same rule.
  if (bad(sent.cli.from_call)) return clause("source", sent.cli.from_call);
  if (bad(sent.cli.to_call)) return clause("destination", sent.cli.to_call);
  for (const std::string& digi : sent.cli.digis)
    if (bad(digi)) return clause("digipeater", digi);
  return std::nullopt;
}

// Without a dash, find() gives npos and substr() then takes the whole callsign, so "N0CALL" and
// "N0CALL-7" have the same base.
std::string_view base_of(std::string_view call) { return call.substr(0, call.find('-')); }

// The message up to its first NUL, as the engine copies it into the text.
std::string_view before_nul(std::string_view message) {
  // min() turns the npos of a message without a NUL into its size, so such a message comes back
  // whole.
  return message.substr(0, std::min(message.find('\0'), message.size()));
}

// The bytes of the text before the info: "SRC>DST,DIGI,...:".
std::size_t text_prefix_size(const Sent& sent) {
  // The two ones are the '>' and the ':'. For N0CALL to APRS that is 6 + 1 + 4 + 1 = 12; a path of
  // WIDE1-1 adds its comma and 7 bytes, 20 in all. The lengths are those of the callsigns as
  // given, SSID and dash included.
  std::size_t size = sent.cli.from_call.size() + 1 + sent.cli.to_call.size() + 1;
  for (const std::string& digi : sent.cli.digis) size += 1 + digi.size();
  return size;
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Whether `info` holds "<0xHH>" at `at`.
bool hex_escape_at(std::string_view info, std::size_t at) {
  // The size is tested first, as the indexes reach up to at + 5. `at` must not be past the end of
  // `info`, or the unsigned subtraction would wrap and let the reads through.
  return info.size() - at >= 6 && info.substr(at, 3) == "<0x" && is_hex(info[at + 3]) &&
         is_hex(info[at + 4]) && info[at + 5] == '>';
}
std::size_t hex_escapes(std::string_view info) {
  std::size_t count = 0;
  // A match moves `at` on by 5 and the loop by one more, so the six characters of "<0x41>" count
  // once. The "hex_escape" rule steps in the same way when it replaces them, which keeps its count
  // in line with its work.
  for (std::size_t at = 0; at < info.size(); ++at)
    if (hex_escape_at(info, at)) ++count, at += 5;
  return count;
}

std::string bytes(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

}  // namespace

// The order of the rules is part of their meaning. dropping_rule() and refusing_rule() report the
// first rule broken, and frames_as_changed() applies the changes from top to bottom, each to the
// result of those before. A rule that has Effect::changes for some engine needs a `change`
// function, as it is called without a test for null; the others have nullptr. The array's size
// must match the entries: one too high would leave empty rules at the end, which the loops still
// visit.
const std::array<EngineRule, 16> kEngineRules = {{
    {.id = "lower_case",
     .breaks = "a callsign with lower case letters (n0call)",
     .direwolf = {Effect::drops, "1.6 1.7", "drops the frame"},
     .qtsoundmodem = {Effect::keeps, "0.0.0.74", "sends it as it is, in address bytes no station reads as that callsign"},
     .linbpq = {Effect::keeps, "6.0.25.23", "sends it as it is, in address bytes no station reads as that callsign"},
     .broken = [](const Sent& sent) {
       return first_callsign(sent, "has lower case letters", [](std::string_view call) {
         return std::any_of(call.begin(), call.end(), is_lower);
       });
     },
     .change = nullptr},
    {.id = "callsign_characters",
     .breaks = "a callsign with characters other than A to Z and 0 to 9 before its SSID",
     .direwolf = {Effect::drops, "1.6", "drops the frame"},
     .qtsoundmodem = kUnproved,
     .linbpq = kUnproved,
     .broken = [](const Sent& sent) {
       return first_callsign(sent, "has characters other than letters and digits before its SSID",
                             [](std::string_view call) {
                               const std::string_view base = base_of(call);
                               // Lower case letters pass here because the rule "lower_case" covers
                               // them, so n0call breaks one rule and not two. What follows the
                               // dash is left to the rule "ssid".
                               return !std::all_of(base.begin(), base.end(), [](char c) {
                                 return is_upper_or_digit(c) || is_lower(c);
                               });
                             });
     },
     .change = nullptr},
    {.id = "callsign_base",
     .breaks = "a callsign base longer than 6 characters (N0CALL7)",
     .direwolf = {Effect::drops, "1.6 1.7", "drops the frame"},
     .qtsoundmodem = kUnproved,
     .linbpq = kUnproved,
     .broken = [](const Sent& sent) {
       return first_callsign(sent, "has more than 6 characters before its SSID",
                             [](std::string_view call) { return base_of(call).size() > kMaxBase; });
     },
     .change = nullptr},
    {.id = "ssid",
     .breaks = "an SSID above 15 or not a number (N0CALL-16, N0CALL-A)",
     .direwolf = {Effect::drops, "1.6 1.7", "drops the frame"},
     .qtsoundmodem = kUnproved,
     .linbpq = kUnproved,
     .broken = [](const Sent& sent) {
       return first_callsign(sent, "has an SSID other than 0 to 15", [](std::string_view call) {
         const std::size_t dash = call.find('-');
         // A callsign without a dash has no SSID to judge, and passes.
         if (dash == std::string_view::npos) return false;
         const std::string_view ssid = call.substr(dash + 1);
         unsigned value = 0;
         const auto [end, error] = std::from_chars(ssid.data(), ssid.data() + ssid.size(), value);
         // Each test catches another form: "N0CALL-" has an empty SSID, "N0CALL-A" has no number
         // to read, "N0CALL-1A" stops before the end, and "N0CALL-16" is above 15. A number too
         // large for `value` sets `error`, so it does not pass as 0.
         return ssid.empty() || error != std::errc() || end != ssid.data() + ssid.size() ||
                value > kMaxSsid;
       });
     },
     .change = nullptr},
    {.id = "nul",
     .breaks = "a NUL byte in the message (from standard input)",
     .direwolf = {Effect::changes, "1.6 1.7", "sends the message cut at the NUL"},
     .qtsoundmodem = kUnproved,
     .linbpq = kUnproved,
     .broken = [](const Sent& sent) -> std::optional<std::string> {
       const std::size_t nul = sent.message.find('\0');
       if (nul == std::string_view::npos || sent.raw) return std::nullopt;
       // The index of the NUL is also the number of bytes before it, so a message that starts with
       // one gives "0 bytes".
       return "the message has a NUL byte after " + bytes(nul);
     },
     .change = [](const Sent& sent, ExpectedFrame& frame) {
       // This comes before the length rules and "hex_escape" in the table, so they work on what
       // the engine sees: bytes after the NUL neither use up room in the text nor count as
       // escapes.
       frame.info = before_nul(frame.info);
       return "the message cut at its NUL byte, to " + bytes(before_nul(sent.message).size());
     }},
    {.id = "text_length",
     .breaks = "a frame whose text, SRC>DST,PATH:message, is longer than 511 bytes",
     .direwolf = {Effect::changes, "1.6 1.7",
                  "sends the text cut at 511 bytes, the message losing its end (1.6), or whole (1.7)",
                  "1.6"},
     .qtsoundmodem = kUnproved,
     .linbpq = kUnproved,
     .broken = [](const Sent& sent) -> std::optional<std::string> {
       // Bytes after a NUL are not counted, as they never reach the text. A long message with an
       // early NUL can therefore break "nul" and keep this rule.
       const std::size_t size = text_prefix_size(sent) + before_nul(sent.message).size();
       if (size <= kMaxText || sent.raw) return std::nullopt;
       return "the frame's text has " + bytes(size) + ", more than 511";
     },
     .change = [](const Sent& sent, ExpectedFrame& frame) {
       const std::size_t prefix = text_prefix_size(sent);
       // The test of `prefix` keeps the subtraction from wrapping when the callsigns and path
       // alone fill the text; nothing of the message is left then. With a prefix of 20 bytes the
       // message keeps 491. The min() is needed because resize() would pad a shorter message with
       // NULs.
       frame.info.resize(prefix >= kMaxText ? 0 : std::min(frame.info.size(), kMaxText - prefix));
       return "the message cut to its first " + bytes(frame.info.size()) +
              ", as the frame's text stops at 511";
     }},
    {.id = "info_length",
     .breaks = "a message longer than 2048 bytes (from standard input)",
     .direwolf = {Effect::changes, "1.7",
                  "sends the message cut to its first 2048 bytes, where 1.6 cuts the text at 511", "1.7"},
     .qtsoundmodem = kUnproved,
     .linbpq = kUnproved,
     .broken = [](const Sent& sent) -> std::optional<std::string> {
       // Like "text_length", this measures up to the NUL, whereas "modem_info" measures the whole
       // message. A message of 2100 bytes breaks both Direwolf rules, but `only_on` gives each
       // version its own: 1.6 cuts the text at 511, 1.7 the message at 2048.
       const std::size_t size = before_nul(sent.message).size();
       if (size <= kMaxInfo || sent.raw) return std::nullopt;
       return "the message has " + bytes(size) + ", more than 2048";
     },
     .change = [](const Sent&, ExpectedFrame& frame) {
       frame.info.resize(std::min(frame.info.size(), kMaxInfo));
       return std::string("the message cut to its first 2048 bytes");
     }},
    {.id = "path",
     .breaks = "a path, digipeaters after the destination (an AGWPE 'V' frame)",
     .direwolf = {Effect::keeps, "1.6 1.7", "sends it"},
     .qtsoundmodem = {Effect::ignores, "0.0.0.74", "ignores the frame: sends nothing, and says nothing"},
     .linbpq = {Effect::keeps, "6.0.25.23", "sends it"},
     .broken = [](const Sent& sent) -> std::optional<std::string> {
       if (sent.cli.digis.empty() || sent.raw) return std::nullopt;
       return "the frame has a path (" + std::to_string(sent.cli.digis.size()) +
              (sent.cli.digis.size() == 1 ? " digipeater)" : " digipeaters)");
     },
     .change = nullptr},
    {.id = "path_length",
     .breaks = "more than 8 digipeaters",
     .direwolf = {Effect::changes, "1.6 1.7", "sends the frame with the first 8"},
     .qtsoundmodem = kUnproved,
     .linbpq = kUnproved,
     .broken = [](const Sent& sent) -> std::optional<std::string> {
       if (sent.cli.digis.size() <= kMaxPath) return std::nullopt;
       return "the path has " + std::to_string(sent.cli.digis.size()) + " digipeaters, more than 8";
     },
     .change = [](const Sent&, ExpectedFrame& frame) {
       // Only ever shortens: frames_as_changed() calls it after `broken` has found more than 8
       // digipeaters, and `via` starts as a copy of that same path.
       frame.via.resize(kMaxPath);
       return std::string("the path cut to its first 8 digipeaters");
     }},
    {.id = "hex_escape",
     .breaks = "<0xNN> in the message, NN two hex digits",
     .direwolf = {Effect::changes, "1.6 1.7", "sends the byte it names in its place"},
     .qtsoundmodem = kUnproved,
     .linbpq = kUnproved,
     .broken = [](const Sent& sent) -> std::optional<std::string> {
       if (hex_escapes(before_nul(sent.message)) == 0 || sent.raw) return std::nullopt;
       return std::string("the message has <0xNN> in it");
     },
     .change = [](const Sent&, ExpectedFrame& frame) {
       // The result is built apart from `frame.info`, so a decoded byte is not read again as part
       // of another escape: "<0x3C>0x41>" becomes "<0x41>" and stays so.
       std::string out;
       // Counted on the frame's own text, after the cuts of earlier rules, and before the escapes
       // are replaced, when there would be none left to count.
       const std::size_t count = hex_escapes(frame.info);
       for (std::size_t at = 0; at < frame.info.size(); ++at) {
         if (!hex_escape_at(frame.info, at)) {
           out += frame.info[at];
           continue;
         }
         // hex_escape_at() has already checked both digits, so the conversion cannot fail. It
         // reads just those two, without the "0x": "<0x41>" gives 65, the letter A.
         unsigned value = 0;
         std::from_chars(frame.info.data() + at + 3, frame.info.data() + at + 5, value, 16);
         out += static_cast<char>(value);
         // The loop's own step adds the sixth, past the '>'.
         at += 5;
       }
       frame.info = std::move(out);
       return count == 1 ? std::string("the <0xNN> of the message sent as the byte it names")
                         : "the " + std::to_string(count) +
                               " <0xNN> of the message sent as the bytes they name";
     }},
    {.id = "channel",
     .breaks = "a radio channel it lacks: for Direwolf one above its highest, 5; for the others one "
               "their answer to G does not list",
     .direwolf = {Effect::changes, "1.6 1.7", "sends the frame on channel 0"},
     .qtsoundmodem = {Effect::ignores, "0.0.0.74", "ignores the frame: sends nothing, and says nothing"},
     .linbpq = {Effect::changes, "6.0.25.23", "sends the frame on its one port, channel 0"},
     .broken = [](const Sent& sent) -> std::optional<std::string> {
       // An unknown engine is held to Direwolf's fixed limit, as forms_of() also gives it
       // Direwolf's forms. The other two are judged by the ports they listed.
       if (sent.engine == Engine::direwolf || sent.engine == Engine::unknown) {
         if (sent.cli.channel <= kHighestChannel) return std::nullopt;
         return "channel " + std::to_string(sent.cli.channel) + " is above its highest, 5";
       }
       // Without a list of ports nothing can be said of the channel, so a null pointer counts as
       // the rule kept.
       if (sent.ports == nullptr || sent.ports->has(sent.cli.channel)) return std::nullopt;
       return "channel " + std::to_string(sent.cli.channel) + " is not one of its radio ports (it has " +
              std::to_string(sent.ports->count()) + ")";
     },
     .change = [](const Sent& sent, ExpectedFrame& frame) {
       frame.channel = 0;
       return "sent on channel 0 in place of channel " + std::to_string(sent.cli.channel);
     }},
    {.id = "small_data",
     .breaks = "more than 400 bytes of AGWPE data (a long message from standard input)",
     .direwolf = {Effect::keeps, "1.6 1.7", "takes it, up to 2122 bytes (its other rules aside)"},
     .qtsoundmodem = {Effect::keeps, "0.0.0.74", "takes it (its other rules aside)"},
     .linbpq = {Effect::closes, "6.0.25.23", "closes the connection and sends nothing"},
     .broken = [](const Sent& sent) -> std::optional<std::string> {
       // Tests the length of the frame's data, which "modem_info" does not: that one tests the
       // message. Of the rules on length this comes first, so LinBPQ's refusal of 600 bytes names
       // the limit of 400 and not a higher one.
       if (sent.data_length <= kMaxSmallData) return std::nullopt;
       return "the frame has " + bytes(sent.data_length) + " of data, more than 400";
     },
     .change = nullptr},
    {.id = "modem_crash",
     .breaks = "more than 522 bytes of AGWPE data (a long message from standard input)",
     .direwolf = {Effect::keeps, "1.6 1.7", "takes it, up to 2122 bytes (its other rules aside)"},
     .qtsoundmodem = {Effect::dies, "0.0.0.74", "dies: its process ends"},
     .linbpq = {Effect::closes, "6.0.25.23", "closes the connection and sends nothing"},
     .broken = [](const Sent& sent) -> std::optional<std::string> {
       // Stands before "data_length", so QtSoundModem's refusal of 3000 bytes names 522. From 501
       // to 522 this rule is kept and "modem_info" describes the cut.
       if (sent.data_length <= kMaxModemAlive) return std::nullopt;
       return "the frame has " + bytes(sent.data_length) + " of data, more than 522";
     },
     .change = nullptr},
    {.id = "modem_info",
     .breaks = "a message longer than 500 bytes (from standard input)",
     .direwolf = {Effect::keeps, "1.6 1.7", "takes it (its other rules aside)"},
     .qtsoundmodem = {Effect::changes, "0.0.0.74",
                      "sends the message cut to its first 500 bytes, and reports it whole", "", true},
     .linbpq = {Effect::closes, "6.0.25.23", "closes the connection and sends nothing"},
     .broken = [](const Sent& sent) -> std::optional<std::string> {
       if (sent.message.size() <= kMaxModemInfo) return std::nullopt;
       return "the message has " + bytes(sent.message.size()) + ", more than 500";
     },
     .change = [](const Sent&, ExpectedFrame& frame) {
       frame.info.resize(std::min(frame.info.size(), kMaxModemInfo));
       return std::string("the message cut to its first 500 bytes");
     }},
    {.id = "data_length",
     .breaks = "more than 2122 bytes of AGWPE data (a long message from standard input)",
     .direwolf = {Effect::closes, "1.6 1.7",
                  "closes the connection, sends nothing, and serves that client slot no more "
                  "until restarted"},
     .qtsoundmodem = {Effect::dies, "0.0.0.74", "dies: its process ends"},
     .linbpq = {Effect::closes, "6.0.25.23", "closes the connection and sends nothing"},
     .broken = [](const Sent& sent) -> std::optional<std::string> {
       if (sent.data_length <= kMaxData) return std::nullopt;
       return "the frame has " + bytes(sent.data_length) + " of data, more than 2122";
     },
     .change = nullptr},
    {.id = "frame_size",
     .breaks = "an AX.25 frame longer than 334 bytes: addresses, control, PID and message (318 bytes "
               "of message without a path)",
     .direwolf = {Effect::keeps, "1.6 1.7", "takes it (its other rules aside)"},
     .qtsoundmodem = {Effect::keeps, "0.0.0.74", "takes it (its other rules aside)"},
     .linbpq = {Effect::ignores, "6.0.25.23", "ignores the frame: sends nothing, and says nothing"},
     .broken = [](const Sent& sent) -> std::optional<std::string> {
       // An address takes 7 bytes: two for source and destination and one for each digipeater. The
       // 2 is control and PID. Without a path that is 16 bytes, which leaves 318 of the 334 for
       // the message; each digipeater takes 7 more.
       const std::size_t size = 7 * (2 + sent.cli.digis.size()) + 2 + sent.message.size();
       if (size <= kMaxBufferedFrame) return std::nullopt;
       return "the frame has " + bytes(size) + " as AX.25, more than 334";
     },
     .change = nullptr},
}};

// For a known engine this is its own entry in the rule. For an unknown one it is the cautious sum
// of the three: closes if any of them closes or dies, else the effect they share, else kUnproved.
// So more than 400 bytes of data is refused for an unknown engine on LinBPQ's account alone.
Treatment treatment(const EngineRule& rule, Engine engine) {
  switch (engine) {
    case Engine::direwolf: return rule.direwolf;
    case Engine::qtsoundmodem: return rule.qtsoundmodem;
    case Engine::linbpq: return rule.linbpq;
    case Engine::unknown: break;
  }
  // Reached only for Engine::unknown, as the other cases have returned.
  const Treatment known[] = {rule.direwolf, rule.qtsoundmodem, rule.linbpq};
  for (const Treatment& one : known)
    if (one.effect == Effect::closes || one.effect == Effect::dies)
      return {Effect::closes, "", "not sent, as a known engine would not take it"};
  if (std::all_of(std::begin(known), std::end(known),
                  [&](const Treatment& one) { return one.effect == known[0].effect; }))
    return {known[0].effect, "", known[0].does};
  return kUnproved;
}

// Effect::drops is not among these: dropping_rule() looks for it on its own, so that a frame is
// not reported by both for the same rule.
bool not_sent(Effect effect) {
  return effect == Effect::ignores || effect == Effect::closes || effect == Effect::dies;
}

// Lists what the frame breaks whatever the engine does about it, even where it keeps the frame.
// The pointers lead into kEngineRules, which lasts as long as the program, so the caller has
// nothing to free.
std::vector<const EngineRule*> broken_rules(const Sent& sent) {
  std::vector<const EngineRule*> out;
  for (const EngineRule& rule : kEngineRules)
    if (rule.broken(sent)) out.push_back(&rule);
  return out;
}

namespace {

// What an engine does with a frame it does not send, after its name.
std::string_view refusal(Effect effect) {
  switch (effect) {
    case Effect::closes: return "closes the connection on such a frame";
    case Effect::dies: return "dies on such a frame";
    // Stands for Effect::ignores: refusing_rule() passes no effect that not_sent() does not hold
    // for.
    default: return "ignores such a frame, saying nothing";
  }
}

}  // namespace

// The treatment is looked up before `broken` is run, so only rules by which this engine drops
// frames can supply the clause. Nothing is returned where the engine has no such rule or the frame
// keeps them all.
std::optional<std::string> dropping_rule(const Sent& sent) {
  for (const EngineRule& rule : kEngineRules)
    if (treatment(rule, sent.engine).effect == Effect::drops)
      if (auto clause = rule.broken(sent)) return clause;
  return std::nullopt;
}

// Returns a whole sentence part, not the bare clause of dropping_rule(). For LinBPQ and 600 bytes
// of data it is "not sent: the frame has 600 bytes of data, more than 400, and LinBPQ closes the
// connection on such a frame".
std::optional<std::string> refusing_rule(const Sent& sent) {
  for (const EngineRule& rule : kEngineRules) {
    const Effect effect = treatment(rule, sent.engine).effect;
    if (!not_sent(effect)) continue;
    auto clause = rule.broken(sent);
    if (!clause) continue;
    std::string out = "not sent: " + *clause + ", and ";
    if (sent.engine != Engine::unknown)
      return out + std::string(engine_name(sent.engine)) + " " + std::string(refusal(effect));
    // Every known engine that would not take it, by name.
    bool first = true;
    // The effect for an unknown engine is a sum, so each engine's own is looked up again to say
    // which closes and which dies. For the rule "modem_crash" that names all but Direwolf, which
    // takes such data.
    for (const Engine engine : kKnownEngines) {
      const Effect theirs = treatment(rule, engine).effect;
      if (theirs != Effect::closes && theirs != Effect::dies) continue;
      out += (first ? "" : " and ") + std::string(engine_name(engine)) + " " +
             std::string(refusal(theirs));
      first = false;
    }
    return out;
  }
  return std::nullopt;
}

// The frame before any rule has touched it. The message is copied by its length, so a NUL in it
// stays until the rule "nul" cuts it.
ExpectedFrame frame_as_sent(const Sent& sent) {
  return {sent.cli.channel, sent.cli.from_call, sent.cli.to_call, sent.cli.digis,
          std::string(sent.message)};
}

// Gives one entry for each different outcome among the engine's versions, and none when no change
// applies. A message of 2100 bytes to Direwolf gives two, the cut of 1.6 and that of 1.7; a path
// of 9 digipeaters alone gives one, as both versions shorten it alike.
std::vector<ChangedFrame> frames_as_changed(const Sent& sent) {
  std::vector<ChangedFrame> out;
  std::vector<std::string_view> versions = engine_versions(sent.engine);
  // The empty version makes the loop run once for an engine without known versions. It matches no
  // `only_on`, so rules bound to a version are passed over.
  if (versions.empty()) versions.push_back("");
  for (const std::string_view version : versions) {
    // Each version starts again from the frame as sent, so one version's cuts do not carry over
    // into the next. The final `true` is reported_as_sent, which holds until a change disproves
    // it.
    ChangedFrame copy{frame_as_sent(sent), "", true};
    for (const EngineRule& rule : kEngineRules) {
      const Treatment treated = treatment(rule, sent.engine);
      // `broken` looks at the frame as the client sent it, but `change` below works on the copy
      // that earlier rules may have altered. A change must therefore cope with a message already
      // shorter than its own limit.
      if (treated.effect != Effect::changes || !rule.broken(sent)) continue;
      if (!treated.only_on.empty() && treated.only_on != version) continue;
      if (!copy.changes.empty()) copy.changes += ", and ";
      copy.changes += rule.change(sent, copy.frame);
      // One change the engine does report is enough to make this false for good; it stays true
      // only if each change applied is marked `unreported`.
      copy.reported_as_sent &= treated.unreported;
    }
    // Two versions count as the same when the whole ChangedFrame compares equal, its words
    // included.
    if (!copy.changes.empty() && std::find(out.begin(), out.end(), copy) == out.end())
      out.push_back(std::move(copy));
  }
  return out;
}

namespace {

// "Direwolf 1.6 and 1.7".
std::string named(Engine engine) {
  std::string out(engine_name(engine));
  const std::vector<std::string_view> versions = engine_versions(engine);
  for (std::size_t i = 0; i < versions.size(); ++i)
    out.append(i == 0 ? " " : " and ").append(versions[i]);
  return out;
}

// What the engine does, for the lists, with the versions it was proved on
// where they are not all of the engine's: "drops the frame (proved on 1.6)".
std::string listed(const EngineRule& rule, Engine engine) {
  const Treatment treated = treatment(rule, engine);
  std::string out(treated.does), all;
  // Joins the versions with single spaces, the form the table uses. The comparison below is of
  // text, so a rule that wrote "1.7 1.6" would be listed as proved on part of them.
  for (const std::string_view version : engine_versions(engine))
    all.append(all.empty() ? "" : " ").append(version);
  if (!treated.versions.empty() && treated.versions != all)
    out.append(" (proved on ").append(treated.versions).append(")");
  return out;
}

}  // namespace

// One Markdown table for each known engine, with a row for each rule in table order.
// manual_rule_list() turns the same data round: one item for each rule, with the engines inside
// it.
std::string readme_rule_list() {
  std::string out;
  for (const Engine engine : kKnownEngines) {
    out += "\n**" + named(engine) + "**\n\n| the frame | what it does |\n|---|---|\n";
    for (const EngineRule& rule : kEngineRules) {
      // A bar in a cell would end it.
      std::string breaks;
      for (char c : rule.breaks) (c == '|' ? breaks += "\\|" : breaks += c);
      out.append("| ").append(breaks).append(" | ").append(listed(rule, engine)).append(" |\n");
    }
  }
  return out;
}

// Writes roff, each rule a bulleted paragraph with its text on a single line. A rule's `breaks`
// must not begin with a dot or an apostrophe, as roff would take that line for a request and not
// print it.
std::string manual_rule_list() {
  std::string out;
  for (const EngineRule& rule : kEngineRules) {
    out += ".IP \\(bu 2\n";
    std::string line = std::string(rule.breaks) + ":";
    // The semicolons separate the engines, and the one left out after LinBPQ makes room for the
    // full stop. That relies on LinBPQ being the last of kKnownEngines.
    for (const Engine engine : kKnownEngines)
      line.append(" ").append(named(engine)).append(": ").append(listed(rule, engine))
          .append(engine == Engine::linbpq ? "" : ";");
    for (char c : line) {
      // An escaped dash prints as a plain minus, where a bare one may come out as a hyphen; that
      // matters in text to be typed, such as N0CALL-16.
      if (c == '-' || c == '\\') out += '\\';
      out += c;
    }
    out += ".\n";
  }
  return out;
}

// Reads two 32-bit numbers, low byte first, and knows an engine by the pair. The bytes D5 07 00 00
// 7F 00 00 00 are 2005 and 127, so Direwolf. Data of another length gives a default EngineId.
EngineId identify(std::string_view data) {
  if (data.size() != 8) return {};
  auto u32 = [&](std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
      value |= std::uint32_t{static_cast<unsigned char>(data[at + i])} << (8 * i);
    return value;
  };
  const std::uint32_t major = u32(0), minor = u32(4);
  // The version text is kept for a pair that matches no engine as well, so the caller can still
  // show what was answered.
  EngineId out{Engine::unknown, std::to_string(major) + "." + std::to_string(minor)};
  // Both numbers must match; a known major with another minor stays unknown, and is then treated
  // with the caution of treatment().
  if (major == 2005 && minor == 127) out.engine = Engine::direwolf;
  if (major == 2019 && minor == 66) out.engine = Engine::qtsoundmodem;
  if (major == 2003 && minor == 999) out.engine = Engine::linbpq;
  return out;
}

std::string_view engine_name(Engine engine) {
  switch (engine) {
    case Engine::direwolf: return "Direwolf";
    case Engine::qtsoundmodem: return "QtSoundModem";
    case Engine::linbpq: return "LinBPQ";
    case Engine::unknown: break;
  }
  return "the engine";
}

// frames_as_changed() works through these one by one and compares them with `only_on`, so the
// spelling here and in the table must be the same. A version added here also makes listed() mark
// the rules not yet proved on it.
std::vector<std::string_view> engine_versions(Engine engine) {
  switch (engine) {
    case Engine::direwolf: return {"1.6", "1.7"};
    case Engine::qtsoundmodem: return {"0.0.0.74"};
    case Engine::linbpq: return {"6.0.25.23"};
    case Engine::unknown: break;
  }
  return {};
}

EngineForms forms_of(Engine engine) {
  switch (engine) {
    case Engine::qtsoundmodem: return {false, 0, false};
    case Engine::linbpq: return {false, 4, true};
    // Covers Direwolf and an unknown engine alike.
    default: return {true, 0, false};
  }
}

namespace {

// Each entry after the count, with the port number it names (1 up), or 0.
template <class Visit>
void for_each_port(std::string_view data, Visit visit) {
  // Text after a NUL is left out, and the next line drops the count, up to the first ';'. Each
  // min() stands in for a separator that is not there, so data without a ';' ends up empty and
  // visits nothing.
  data = data.substr(0, std::min(data.find('\0'), data.size()));
  data.remove_prefix(std::min(data.find(';'), data.size()));
  while (!data.empty()) {
    // At the head of the loop `data` is either empty or starts with a ';', which is what makes
    // this step right. "2;Port1 A;Port2 B;" visits 1 and 2, and the empty entry after its last ';'
    // yields no number.
    data.remove_prefix(1);  // the ';' before the entry
    const std::string_view entry = data.substr(0, std::min(data.find(';'), data.size()));
    data.remove_prefix(entry.size());
    // "Port1 ..." or, without the word (LinBPQ), "1 ...".
    const std::string_view named = entry.starts_with("Port") ? entry.substr(4) : entry;
    unsigned number = 0;
    // The result is not checked because a failed read leaves `number` at 0, which the next line
    // passes over. Digits are read up to the first other character, so "1 A" gives 1.
    std::from_chars(named.data(), named.data() + named.size(), number);
    if (number != 0 && entry.find("INVALID") == std::string_view::npos) visit(number);
  }
}

}  // namespace

bool RadioPorts::has(std::uint8_t channel) const {
  // Ports are numbered from 1 and channels from 0, so channel 0 is Port1. The sum is made in
  // unsigned, so channel 255 looks for 256 and does not wrap to 0.
  bool found = false;
  for_each_port(data, [&](unsigned number) { found |= number == channel + 1u; });
  return found;
}

// Counts the entries for_each_port() accepts, not the number at the head of the answer, so INVALID
// ports are left out and the two may differ.
std::size_t RadioPorts::count() const {
  std::size_t count = 0;
  for_each_port(data, [&](unsigned) { ++count; });
  return count;
}

std::optional<RadioPorts> parse_radio_ports(std::string_view data) {
  unsigned count = 0;
  const auto [end, error] = std::from_chars(data.data(), data.data() + data.size(), count);
  // Demands a number followed at once by a ';', as in "1;Port1 A". The test for the end comes
  // before `*end` is read, since a bare "1" stops there. The number itself is not used further;
  // the ports are read again from the stored text.
  if (error != std::errc() || end == data.data() + data.size() || *end != ';') return std::nullopt;
  return RadioPorts{std::string(data)};
}

std::optional<std::uint32_t> parse_queued(std::string_view data) {
  if (data.size() != 4) return std::nullopt;
  std::uint32_t count = 0;
  for (std::size_t i = 0; i < 4; ++i)
    count |= std::uint32_t{static_cast<unsigned char>(data[i])} << (8 * i);
  return count;
}

}  // namespace tavrin::confirm
