// SPDX-License-Identifier: MIT
#include "confirm/session.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/colour.h"
#include "cli/texts.h"
#include "confirm/aprs.h"
#include "confirm/engine.h"
#include "confirm/engine_rules.h"
#include "confirm/monitor.h"
#include "deliver.h"
#include "run.h"

namespace tavrin::confirm {

namespace {

// The engine's frames are kept up to this much beyond the message: the
// monitor text around the info, or a raw frame's addresses. A frame longer
// than that cannot be a report of ours, and the cap keeps what an engine can
// make us hold small whatever it sends.
constexpr std::size_t kReportMargin = 1024;
constexpr std::size_t kMaxKept = 64 * 1024;
// How long the engine has to answer the questions that find out why it did
// not report the frame (at most the wait itself).
constexpr std::chrono::seconds kQuestionTime{2};

// The generic names a path is written with (WIDE2-1, TRACE3-3, RELAY),
// which any digipeater may answer to, rather than a station's own call.
bool is_path_alias(std::string_view call) {
  std::string_view base = call.substr(0, call.find('-'));
  if (base.size() == 5 || base.size() == 6) {
    const char last = base.back();
    if (last >= '1' && last <= '7') base.remove_suffix(1);
  }
  return base == "WIDE" || base == "TRACE" || base == "RELAY";
}

std::string plural(std::size_t count, std::string_view noun) {
  return std::to_string(count) + " " + std::string(noun) + (count == 1 ? "" : "s");
}

// Sends the queries, header-only frames, in one write; 'y' asks about
// `port`.
std::expected<void, IoError> ask(const Socket& socket, Clock::time_point deadline,
                                 std::initializer_list<char> kinds, std::uint8_t port = 0) {
  std::vector<std::uint8_t> bytes;
  for (char kind : kinds) {
    const auto header = query(kind, kind == 'y' ? port : 0);
    bytes.insert(bytes.end(), header.begin(), header.end());
  }
  return send_before(socket, bytes, deadline);
}

command_line::Exit failure(int status, std::string_view line) {
  return {2, "Error: " + std::string(line) + "\n", status};
}

// The frame as a raw AX.25 frame in an AGWPE 'K': the port byte, then the
// addresses (six characters shifted left one bit, then the SSID byte: the
// destination's with the command bit, the last one's with the extension
// bit), UI control, PID F0 and the message. A callsign that no address
// holds gives the clause that says so.
std::expected<std::vector<std::uint8_t>, std::string> raw_frame(const Cli& cli,
                                                                std::string_view message) {
  if (cli.digis.size() > 8) return std::unexpected(std::string("an AX.25 frame holds at most 8 digipeaters"));
  std::vector<std::string_view> calls{cli.to_call, cli.from_call};
  calls.insert(calls.end(), cli.digis.begin(), cli.digis.end());
  std::vector<std::uint8_t> data{0};
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const std::string_view call = calls[i];
    const std::size_t dash = call.find('-');
    const std::string_view base = call.substr(0, dash);
    unsigned ssid = 0;
    bool fits = !base.empty() && base.size() <= 6;
    if (dash != std::string_view::npos) {
      const std::string_view digits = call.substr(dash + 1);
      const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), ssid);
      fits = fits && !digits.empty() && error == std::errc() &&
             end == digits.data() + digits.size() && ssid <= 15;
    }
    if (!fits) {
      std::string clause(1, '"');
      clause.append(call).append("\" does not fit an AX.25 address");
      return std::unexpected(std::move(clause));
    }
    for (std::size_t k = 0; k < 6; ++k)
      data.push_back(static_cast<std::uint8_t>((k < base.size() ? base[k] : ' ') << 1));
    data.push_back(static_cast<std::uint8_t>(0x60 | (i == 0 ? 0x80 : 0) | (ssid << 1) |
                                             (i + 1 == calls.size() ? 1 : 0)));
  }
  data.push_back(0x03);
  data.push_back(0xF0);
  data.insert(data.end(), message.begin(), message.end());
  std::vector<std::uint8_t> out(agw::kHeaderSize);
  agw::AgwHeader{cli.channel, 'K', agw::CallsignField(cli.from_call), agw::CallsignField(cli.to_call),
                 static_cast<std::uint32_t>(data.size())}
      .encode(std::span<std::uint8_t, agw::kHeaderSize>(out.data(), agw::kHeaderSize));
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// The message refused for --ack, in the layout of the command line's errors.
command_line::Exit not_an_ack_request(std::string_view message, std::string_view cause,
                                      const command_line::Environment& environment) {
  using command_line::Style;
  command_line::StyledText out(command_line::use_colour(2, environment));
  out.add(command_line::text::kErrorPrefix, Style::error).add(" ");
  out.fill(command_line::text::kInvalidValue,
           {{message, Style::bad}, {"--ack", Style::literal}, {cause}});
  out.add("\n\n").fill(command_line::text::kClosingHint, {{"--help", Style::literal}}).add("\n");
  return {2, out.take(), 2};
}

// The conversation with the engine over one connection.
//
// The frame goes out after the queries: 'm' turns monitoring on, 'k' (with
// --heard) raw frames, 'R' asks the version, which tells the engine, and
// 'G' its radio ports. Once they are answered, the engine's rules say
// whether the frame is sent at all, and what copy of it the engine would
// report; then 'y' asks how many frames the channel holds queued, where the
// engine answers it. Whatever the engine reported before the frame was
// written is an earlier frame, however like ours, and is not taken for
// ours. The channel sends its queue in order, every client's frames among
// it, so the frames queued ahead of ours are sent, and reported, first: a
// report like ours counts only once as many reports on the channel as there
// were frames ahead came since the answer to 'y'. Two identical frames
// queued in the moment between that answer and our send cannot be told
// apart. An engine that answers 'R' within --wait is not sent the frame.
//
// --ack sends at most --tries times. Each send waits up to --wait for the
// engine's report of it; without one the run ends with status 3 and sends no
// more, as the frame may still be queued. Then it waits up to --spacing for
// the ack, and sends again when none came. An ack or rej counts only once the
// engine has reported one of this run's sends transmitted: the addressee
// cannot answer a frame that has not gone out, so what comes before is a
// stale or repeated answer to an earlier message with the same ID. After
// that report, a duplicate, or a late ack of an earlier send, is as good.
// No ack after the last send's wait gives status 4.
class Session {
 public:
  Session(const ConfirmCli& options, const Sent& sent, std::optional<AckRequest> request,
          Socket socket, Clock::time_point end)
      : options_(options),
        end_(end),
        cli_(options.send),
        sent_(sent),
        as_sent_(frame_as_sent(sent)),
        as_changed_(frames_as_changed(sent)),
        request_(std::move(request)),
        socket_(std::move(socket)),
        reader_(socket_.fd(), std::min(kMaxKept, sent.message.size() + kReportMargin)) {}

  std::expected<command_line::Exit, RunError> confirm(std::span<const std::uint8_t> frame);

 private:
  enum class Wait { done, timed_out, closed };

  // Reads the engine's frames until `done` holds or the deadline passes.
  template <class Done>
  std::expected<Wait, RunError> wait_until(Clock::time_point deadline, Done done);
  void take(const EngineFrame& frame);
  // Whether the report is of the frame as sent, or of a copy the engine's
  // rules make of it, and which.
  struct Match {
    bool ours = false;
    const ChangedFrame* copy = nullptr;  // null: as sent
  };
  Match match(std::uint8_t port, const MonitorText& report) const;
  // The channel the frame goes out on: every copy's is the same.
  std::uint8_t on_air_channel() const {
    return as_changed_.empty() ? as_sent_.channel : as_changed_.front().frame.channel;
  }
  std::optional<std::string> repeater_of_ours(std::string_view raw) const;

  // The engine told by its answers: its rules, and the copy it would send.
  void learn();
  // A failure of `status` with `line`, which names an engine not known by
  // its answer to 'R'.
  command_line::Exit say(int status, std::string line) const;
  // No answer to 'R' (why: timed out or closed): the frame is not sent.
  command_line::Exit unanswered(Wait why, bool by_deadline) const;

  // Status 3, with what the engine's answers tell; nothing when the report
  // of send `send` came in the meantime.
  std::expected<std::optional<command_line::Exit>, RunError> unreported(Wait why, std::size_t send);
  bool heard_done() const { return !options_.heard || repeated_by_; }
  command_line::Exit success(std::size_t sends) const;

  // The point by which a wait ends, whatever its own bound.
  Clock::time_point by(Clock::duration wait) const { return std::min(Clock::now() + wait, end_); }
  // A failure of the connection once a frame was written whole: the engine
  // may have it, and sending again could put it on the air twice.
  command_line::Exit failed_after_sending(const RunError& error) const;

  const ConfirmCli& options_;
  Clock::time_point end_;  // --deadline's, or none
  const Cli& cli_;
  Sent sent_;  // its engine and ports once they answered
  ExpectedFrame as_sent_;
  std::vector<ChangedFrame> as_changed_;  // none when no rule changes it
  std::optional<AckRequest> request_;
  Socket socket_;
  EngineReader reader_;

  bool answered_version_ = false;
  EngineId engine_;
  EngineForms forms_ = forms_of(Engine::unknown);
  bool answered_ports_ = false;
  bool answered_ahead_ = false;
  bool listening_ = false;     // the frame is written: a report may be ours
  bool saw_report_ = false;    // the engine reported a frame sent since
  // It reported a frame from our source to our destination on our channel
  // that is neither ours nor a copy its known rules make.
  bool other_copy_ = false;
  std::size_t reports_ = 0;  // of our frame, one per send that went out
  MonitorText last_report_;
  const ChangedFrame* changed_ = nullptr;  // the copy the last report was of
  std::optional<std::string> repeated_by_;
  std::optional<AckAnswer> answer_;
  std::optional<RadioPorts> ports_;
  std::optional<std::uint32_t> queued_;
  std::optional<std::uint32_t> ahead_;  // frames queued on the channel before ours
  std::uint64_t reports_since_ahead_ = 0;  // on the channel, since ahead_ came
};

template <class Done>
std::expected<Session::Wait, RunError> Session::wait_until(Clock::time_point deadline, Done done) {
  while (!done()) {
    auto frame = reader_.next(deadline);
    if (!frame) {
      if (frame.error().failed) return std::unexpected(frame.error().error);
      return frame.error().why == NoFrame::closed ? Wait::closed : Wait::timed_out;
    }
    take(*frame);
  }
  return Wait::done;
}

namespace {

bool is_report_of(const ExpectedFrame& frame, std::uint8_t port, const MonitorText& report) {
  return port == frame.channel && same_station(report.source, frame.source) &&
         same_station(report.destination, frame.destination) &&
         std::equal(report.via.begin(), report.via.end(), frame.via.begin(), frame.via.end(),
                    [](const std::string& a, const std::string& b) { return same_station(a, b); }) &&
         report.info == frame.info;
}

bool is_raw_of(const ExpectedFrame& frame, const RawFrame& raw) {
  return same_station(raw.source, frame.source) && same_station(raw.destination, frame.destination) &&
         raw.info == frame.info;
}

}  // namespace

Session::Match Session::match(std::uint8_t port, const MonitorText& report) const {
  if (is_report_of(as_sent_, port, report)) {
    for (const ChangedFrame& copy : as_changed_)
      if (copy.reported_as_sent) return {true, &copy};
    return {true, nullptr};
  }
  for (const ChangedFrame& copy : as_changed_)
    if (is_report_of(copy.frame, port, report)) return {true, &copy};
  return {};
}

std::optional<std::string> Session::repeater_of_ours(std::string_view raw) const {
  auto frame = parse_raw_frame(raw);
  if (!frame || !(is_raw_of(as_sent_, *frame) ||
                 std::any_of(as_changed_.begin(), as_changed_.end(),
                             [&](const ChangedFrame& copy) { return is_raw_of(copy.frame, *frame); })))
    return std::nullopt;
  // A station that takes a WIDEn-N or TRACEn-N hop puts its own call in
  // front of the alias it used and marks both: the station is the last one
  // marked that is no alias, and a marked alias names itself only where no
  // station did (a digipeater that inserts nothing).
  const RawFrame::Repeater* station = nullptr;
  const RawFrame::Repeater* last = nullptr;
  for (const RawFrame::Repeater& element : frame->path) {
    if (!element.repeated) continue;
    last = &element;
    if (!is_path_alias(element.call)) station = &element;
  }
  if (last == nullptr) return std::nullopt;
  return (station != nullptr ? station : last)->call;
}

void Session::take(const EngineFrame& frame) {
  const std::uint8_t channel = on_air_channel();
  if (frame.kind == 'y' && !listening_) {
    if (answered_version_ && !answered_ahead_ && frame.port == channel) {
      answered_ahead_ = true;
      ahead_ = parse_queued(frame.data);
    }
    return;
  }
  const bool after_ahead = ahead_ && frame.kind == 'T' && frame.port == channel;
  const bool ahead_sent = !after_ahead || reports_since_ahead_++ >= *ahead_;
  if (frame.kind == 'R' && !answered_version_) {
    answered_version_ = true;
    engine_ = identify(frame.data);
    forms_ = forms_of(engine_.engine);
    return;
  }
  if (!answered_version_ || frame.cut) return;
  switch (frame.kind) {
    case 'T': {
      if (!listening_) return;
      saw_report_ = true;
      // The text's port, shown from 1, is the header's.
      auto report = parse_monitor_text(frame.data, forms_.length_more);
      if (!report || report->port_number != frame.port + 1u || !ahead_sent) return;
      if (const Match found = match(frame.port, *report); found.ours) {
        ++reports_;
        changed_ = found.copy;
        last_report_ = std::move(*report);
      } else if (frame.port == channel && same_station(report->source, as_sent_.source) &&
                 same_station(report->destination, as_sent_.destination)) {
        other_copy_ = true;
      }
      return;
    }
    case 'U':
      if (!request_ || answer_ == AckAnswer::rej || reports_ == 0) return;
      if (auto heard = parse_monitor_text(frame.data, forms_.length_more))
        if (auto answer = answer_to(*request_, cli_.from_call, heard->source, heard->info))
          answer_ = answer;
      return;
    case 'K':
      if (options_.heard && !repeated_by_) repeated_by_ = repeater_of_ours(frame.data);
      return;
    case 'G':
      answered_ports_ = true;
      ports_ = parse_radio_ports(frame.data);
      return;
    case 'y':
      if (frame.port == channel) queued_ = parse_queued(frame.data);
      return;
    default:
      return;
  }
}

void Session::learn() {
  sent_.engine = engine_.engine;
  sent_.ports = ports_ ? &*ports_ : nullptr;
  as_changed_ = frames_as_changed(sent_);
  // The copies moved: no report was taken before the engine answered.
  changed_ = nullptr;
}

command_line::Exit Session::say(int status, std::string line) const {
  if (answered_version_ && engine_.engine == Engine::unknown)
    line += engine_.version.empty()
                ? " (an engine tavrin-confirm does not know: its answer to R is no version)"
                : " (an engine tavrin-confirm does not know: it answered R with version " +
                      engine_.version + ")";
  return failure(status, line);
}

command_line::Exit Session::unanswered(Wait why, bool by_deadline) const {
  if (why == Wait::closed)
    return failure(1, "not sent: the engine closed the connection before it answered R");
  const std::string within = by_deadline
                                 ? "by the deadline of " + std::to_string(options_.deadline) + " s"
                                 : "within " + std::to_string(options_.wait) + " s";
  // An engine whose client slots are all taken leaves the connection in its
  // accept queue, unread: nothing was written that it could send later.
  return failure(1, "not sent: the engine answered nothing " + within + ": port " +
                        std::to_string(cli_.port) +
                        " may not be its AGWPE port, or it is serving as many clients as it "
                        "takes (Direwolf: 3)");
}

std::expected<std::optional<command_line::Exit>, RunError> Session::unreported(Wait why,
                                                                              std::size_t send) {
  const std::optional<std::string> rule = dropping_rule(sent_);
  if (why == Wait::closed)
    return say(kNoReport, "the engine closed the connection before it reported the frame" +
                              (rule ? ": " + *rule : ""));
  const std::string lead =
      Clock::now() + kQuestionTime >= end_
          ? "no report from the engine by the deadline of " + std::to_string(options_.deadline) + " s: "
          : "no report from the engine within " + std::to_string(options_.wait) + " s: ";

  // Which ports it has, where it did not say, and what it still holds for
  // the channel the frame goes out on, where it answers that. 'G' ignores
  // the header's port, and 'y' asks about it.
  const std::uint8_t channel_number = on_air_channel();
  if (forms_.answers_queue || !answered_ports_) {
    if (auto sent = forms_.answers_queue && !answered_ports_
                        ? ask(socket_, by(kQuestionTime), {'G', 'y'}, channel_number)
                    : forms_.answers_queue ? ask(socket_, by(kQuestionTime), {'y'}, channel_number)
                                           : ask(socket_, by(kQuestionTime), {'G'});
        !sent)
      return std::unexpected(sent.error());
    const auto bound = std::min<Clock::duration>(kQuestionTime, std::chrono::seconds(options_.wait));
    auto answered = wait_until(by(bound), [&] {
      return (answered_ports_ && (queued_ || !forms_.answers_queue)) || reports_ >= send;
    });
    if (!answered) return std::unexpected(answered.error());
    if (reports_ >= send) return std::nullopt;  // late, but sent
  }

  const std::string channel = "channel " + std::to_string(channel_number);
  if (ports_ && !ports_->has(channel_number))
    return say(kNoReport, lead + channel + " is not one of its radio ports (it has " +
                              std::to_string(ports_->count()) + ")");
  if (queued_ && *queued_ > 0)
    return say(kNoReport, lead + "the frame is still queued on " + channel + " (" +
                              plural(*queued_, "frame") +
                              " waiting): the channel is busy, and the frame may still go out");
  if (other_copy_)
    return say(kNoReport, lead + "it reported a frame from " + cli_.from_call + " to " + cli_.to_call + " on " + channel +
                              " that differs from this one: it may have sent a copy changed in a way "
                              "tavrin-confirm does not know");
  if (rule) return say(kNoReport, lead + "the engine dropped it: " + *rule);
  if (queued_)
    return say(kNoReport, lead + "nothing is queued on " + channel +
                              ": the engine dropped it without saying why");
  const std::string name(engine_name(engine_.engine));
  if (forms_.reports_by_setting && !saw_report_)
    return say(kNoReport, lead + name + " reported no frame sent: it reports the frames it sends "
                                        "only with AGWLOOPMON=1 in its bpq32.cfg, and without it "
                                        "the frame may have gone out unreported");
  if (!forms_.answers_queue)
    return say(kNoReport, lead + name + " tells nothing of its queue (it gives no answer to y): "
                                        "the frame may still be queued and go out, or be dropped");
  return say(kNoReport, lead + "it did not answer when asked about its queue");
}

command_line::Exit Session::success(std::size_t sends) const {
  if (!options_.verbose && !changed_) return {1, "", 0};
  // The channel as -c gives it, which is the report's port.
  std::string line =
      "transmitted on channel " + std::to_string(changed_ ? changed_->frame.channel : cli_.channel);
  if (!last_report_.time.empty()) line += " at " + terminal_safe(last_report_.time);
  if (repeated_by_) line += ", repeated by " + terminal_safe(*repeated_by_);
  if (request_) line += ", acked by " + request_->addressee;
  if (sends > 1) line += " after " + plural(sends, "send");
  // A changed copy is told whether -v is given or not.
  if (changed_) return {2, line + ", changed by the engine: " + changed_->changes + "\n", kChanged};
  return {1, line + "\n", 0};
}

command_line::Exit Session::failed_after_sending(const RunError& error) const {
  ErrorLine line;
  render_error(error, line);
  return failure(kNoReport, "the connection to the engine failed once the frame was written, and "
                            "the frame may still go out: " + std::string(line.view()));
}

std::expected<command_line::Exit, RunError> Session::confirm(std::span<const std::uint8_t> frame) {
  const auto wait = std::chrono::seconds(options_.wait);
  auto asked = options_.heard ? ask(socket_, by(wait), {'m', 'k', 'R', 'G'})
                              : ask(socket_, by(wait), {'m', 'R', 'G'});
  if (!asked) return std::unexpected(asked.error());
  // Without an answer, the run ends just before the deadline.
  const Clock::time_point answer_end =
      end_ == Clock::time_point::max() ? end_ : end_ - std::chrono::milliseconds(100);
  const bool by_deadline = answer_end < Clock::now() + wait;
  auto identified = wait_until(std::min(by(wait), answer_end), [&] { return answered_version_; });
  if (!identified) return std::unexpected(identified.error());
  if (!answered_version_) return unanswered(*identified, by_deadline);
  auto named = wait_until(by(kQuestionTime), [&] { return answered_ports_; });
  if (!named) return std::unexpected(named.error());
  learn();
  // A frame the engine would die on, close the connection for, or ignore is
  // not sent: nothing would go out, and a connection closed on it may cost
  // the engine a client slot.
  if (auto refused = refusing_rule(sent_)) return say(kNoReport, *refused);
  if (forms_.answers_queue) {
    if (auto queue = ask(socket_, by(wait), {'y'}, on_air_channel()); !queue)
      return std::unexpected(queue.error());
    auto ahead = wait_until(by(kQuestionTime), [&] { return answered_ahead_; });
    if (!ahead) return std::unexpected(ahead.error());
  }

  const auto spacing = std::chrono::seconds(options_.spacing);
  // With --deadline, the report's wait leaves time for the questions.
  const Clock::time_point report_end = end_ == Clock::time_point::max() ? end_ : end_ - kQuestionTime;
  const std::size_t tries = request_ ? std::max<std::uint32_t>(options_.tries, 1) : 1;
  for (std::size_t send = 1; send <= tries; ++send) {
    // A frame not written whole by the deadline is not the engine's to send.
    listening_ = true;
    if (auto sent = send_before(socket_, frame, by(wait)); !sent) {
      if (send == 1) return std::unexpected(sent.error());
      return failed_after_sending(sent.error());
    }

    auto reported = wait_until(std::min(Clock::now() + wait, std::max(report_end, Clock::now())),
                               [&] { return reports_ >= send || answer_; });
    if (!reported) return failed_after_sending(reported.error());
    if (answer_ == AckAnswer::rej)
      return failure(kRejected, request_->addressee + " rejected the message (rej" + request_->id + ")");
    if (reports_ < send && !answer_) {
      auto cause = unreported(*reported, send);
      if (!cause) return failed_after_sending(cause.error());
      if (*cause) return std::move(**cause);
    }

    auto finished = wait_until(by(request_ ? spacing : wait), [&] {
      return answer_ == AckAnswer::rej || (heard_done() && (!request_ || answer_));
    });
    if (!finished) return failed_after_sending(finished.error());
    if (answer_ == AckAnswer::rej)
      return failure(kRejected, request_->addressee + " rejected the message (rej" + request_->id + ")");
    if (request_ && !answer_) {
      if (*finished == Wait::closed)
        return failure(kNoAck, "the engine closed the connection before an ack came from " +
                                   request_->addressee);
      if (send < tries && Clock::now() < end_) continue;
      if (send < tries)
        return failure(kNoAck, "no ack from " + request_->addressee + " after " +
                                   plural(send, "send") + " by the deadline of " +
                                   std::to_string(options_.deadline) + " s");
      return failure(kNoAck, "no ack from " + request_->addressee + " after " + plural(send, "send") +
                                 ", waiting " + std::to_string(options_.spacing) + " s after each");
    }
    if (!heard_done())
      return failure(kNotRepeated, *finished == Wait::closed
                                    ? "the engine closed the connection before a digipeater "
                                      "repeated the frame"
                                    : "no digipeater repeated the frame within " +
                                          std::to_string(options_.wait) + " s of its report");
    return success(send);
  }
  return success(tries);  // not reached: the last send returns above
}

}  // namespace

std::expected<command_line::Exit, RunError> run(const ConfirmCli& options,
                                                const command_line::Environment& environment,
                                                int input_fd) {
  const Cli& cli = options.send;
  auto frame = prepare_frame(cli, input_fd);
  if (!frame) return std::unexpected(frame.error());
  const auto bytes = frame->bytes();
  const auto message_bytes = bytes.subspan(agw::frame_prefix_size(cli.digis.size()));
  const std::string_view message(reinterpret_cast<const char*>(message_bytes.data()),
                                 message_bytes.size());

  std::optional<AckRequest> request;
  if (options.ack) {
    auto parsed = parse_ack_request(message);
    if (!parsed) return not_an_ack_request(message, parsed.error(), environment);
    request = std::move(*parsed);
  }

  // --raw: the same frame as raw AX.25, its path in its addresses.
  std::vector<std::uint8_t> raw;
  if (options.raw) {
    auto encoded = raw_frame(cli, message);
    if (!encoded) return failure(kNoReport, "not sent: " + encoded.error());
    raw = std::move(*encoded);
  }
  const std::span<const std::uint8_t> to_send = options.raw ? std::span<const std::uint8_t>(raw) : bytes;
  const Sent sent{cli, message, to_send.size() - agw::kHeaderSize, Engine::unknown, nullptr,
                  options.raw};

  // The whole run within --deadline; without it, the connection within -w.
  const Clock::time_point start = Clock::now();
  const Clock::time_point end =
      options.deadline == 0 ? Clock::time_point::max() : start + std::chrono::seconds(options.deadline);
  auto socket = connect_before(cli.ip, cli.port, std::min(start + std::chrono::seconds(options.wait), end));
  if (!socket) return std::unexpected(socket.error());
  Session session(options, sent, std::move(request), std::move(*socket), end);
  return session.confirm(to_send);
}

}  // namespace tavrin::confirm
