// SPDX-License-Identifier: MIT
// The reader of the engine's frames, and the readers of what they hold, on
// any bytes an engine sends: each frame keeps at most its share of the data
// and says when it was cut; a report's fields come from its data, its time
// is a time or nothing; and what reaches a terminal has no control bytes.
//
// Input: the first byte sets how much of each frame's data is kept (1 to
// 256 bytes, and the next byte's bits times 256), then the engine's bytes.

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "confirm/engine.h"
#include "confirm/engine_rules.h"
#include "confirm/monitor.h"
#include "fuzz_check.h"

using namespace tavrin::confirm;

namespace {

void check_shown(std::string_view engine_text) {
  const std::string shown = terminal_safe(engine_text);
  CHECK(shown.size() <= 64, shown);
  for (char c : shown) CHECK(c >= 0x20 && c <= 0x7E, shown);
}

void check_frame(const EngineFrame& frame, std::size_t keep) {
  CHECK(frame.data.size() <= keep, frame.data);
  CHECK(frame.data.size() <= frame.data_length, frame.data);
  CHECK(frame.cut == (frame.data.size() < frame.data_length), frame.data);
  CHECK(frame.source.size() <= 10 && frame.destination.size() <= 10, frame.source);
  if (auto report = parse_monitor_text(frame.data)) {
    CHECK(frame.data.find(report->source) != std::string::npos, report->source);
    CHECK(frame.data.find(report->info) != std::string::npos, report->info);
    CHECK(report->time.size() <= 32, report->time);
    for (char c : report->time)
      CHECK((c >= '0' && c <= '9') || std::string_view(":-/. ").contains(c), report->time);
    check_shown(report->time);
    for (const std::string& via : report->via) CHECK(frame.data.find(via) != std::string::npos, via);
  }
  if (auto raw = parse_raw_frame(frame.data)) {
    CHECK(raw->path.size() <= 8, frame.data);
    CHECK(raw->info.size() < frame.data.size(), raw->info);
    for (const auto& repeater : raw->path) check_shown(repeater.call);
  }
  if (auto ports = parse_radio_ports(frame.data)) {
    std::size_t has = 0;
    for (unsigned channel = 0; channel < 256; ++channel) has += ports->has(static_cast<std::uint8_t>(channel));
    CHECK(has <= ports->count(), frame.data);
  }
  if (auto queued = parse_queued(frame.data)) CHECK(frame.data.size() == 4, frame.data);
  check_shown(frame.data);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t keep = 1 + data[0] + 256u * (data[1] & 0x0F);
  const std::string_view bytes = fuzz::as_text(data + 2, size - 2);

  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return 0;
  // libFuzzer's inputs are small beside the socket's buffer: one write,
  // then the end of the connection.
  const ssize_t written = write(pair[1], bytes.data(), bytes.size());
  close(pair[1]);
  if (written != static_cast<ssize_t>(bytes.size())) {
    close(pair[0]);
    return 0;
  }
  EngineReader reader(pair[0], keep);
  std::size_t frames = 0;
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  for (;;) {
    auto frame = reader.next(deadline);
    if (!frame) {
      CHECK(!frame.error().failed && frame.error().why == NoFrame::closed, bytes);
      break;
    }
    ++frames;
    check_frame(*frame, keep);
  }
  CHECK(frames * 36 <= bytes.size(), bytes);
  close(pair[0]);
  return 0;
}
