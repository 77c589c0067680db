// SPDX-License-Identifier: MIT
// A whole tavrin-confirm session against an engine that sends scripted
// bytes over loopback and then closes: the run ends with a status of the
// status table (or a run-time failure, or status 1 when the engine never
// answered 'R' and nothing was sent), what it prints has no control
// bytes but its line ends, and it succeeds only when the engine sent the
// report of this run's frame, its message bytes among them.
//
// Input: a byte of options (bit 0 --ack, bit 1 --heard, bit 2 a path of
// WIDE2-1, bits 3-4 the channel), then the engine's bytes, sent as soon as
// it accepts the connection.

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "confirm/session.h"
#include "confirm/statuses.h"
#include "fuzz_check.h"
#include "cli/validators.h"

using namespace tavrin;
using namespace tavrin::confirm;

namespace {

const command_line::Environment kPlain{[](const char*) { return std::optional<std::string>(); },
                                       [](int) { return false; }};

// One listening socket on 127.0.0.1 for every input.
struct Listener {
  int fd = -1;
  std::uint16_t port = 0;
  Listener() {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fd, 4) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      std::abort();
    port = ntohs(address.sin_port);
  }
};

// Accepts one connection, sends the script, ends its side, and reads what
// the client sends until it closes.
void serve(int listener, std::string_view script) {
  pollfd ready{listener, POLLIN, 0};
  if (poll(&ready, 1, 5000) <= 0) return;
  const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return;
  for (std::string_view left = script; !left.empty();) {
    const ssize_t sent = send(fd, left.data(), left.size(), MSG_NOSIGNAL);
    if (sent <= 0) break;
    left.remove_prefix(static_cast<std::size_t>(sent));
  }
  shutdown(fd, SHUT_WR);
  char sink[4096];
  for (;;) {
    pollfd readable{fd, POLLIN, 0};
    if (poll(&readable, 1, 5000) <= 0 || recv(fd, sink, sizeof sink, 0) <= 0) break;
  }
  close(fd);
}

constexpr std::string_view kMessage = ":N0CALL-9 :fuzz{01";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Listener listener;
  if (size < 1) return 0;
  const std::uint8_t flags = data[0];
  const std::string_view script = fuzz::as_text(data + 1, size - 1);

  ConfirmCli options;
  options.send.ip = *command_line::parse_ip_address("127.0.0.1");
  options.send.port = listener.port;
  options.send.from_call = "N0CALL-10";
  options.send.to_call = "APZTAV";
  options.send.message = std::string(kMessage);
  options.send.channel = static_cast<std::uint8_t>((flags >> 3) & 0x03);
  if (flags & 0x04) options.send.digis = {"WIDE2-1"};
  options.ack = (flags & 0x01) != 0;
  options.heard = (flags & 0x02) != 0;
  options.tries = 2;
  options.wait = 1;
  options.spacing = 1;
  options.deadline = 4;
  options.verbose = true;

  std::thread engine(serve, listener.fd, script);
  auto ended = run(options, kPlain);
  engine.join();
  if (!ended) return 0;  // a run-time failure, status 1

  const auto known = std::find_if(std::begin(kExitStatuses), std::end(kExitStatuses),
                                  [&](const ExitStatus& row) { return row.status == ended->status; });
  // Status 1 as a text only where the engine never answered 'R', and nothing
  // was sent.
  CHECK(known != std::end(kExitStatuses) && ended->status != 2 &&
            (ended->status != 1 || ended->text.starts_with("Error: not sent: the engine ")),
        ended->text);
  for (char c : ended->text) CHECK(c == '\n' || (c >= 0x20 && c <= 0x7E), ended->text);
  if (ended->status == 0 || ended->status == kChanged) {
    // The engine's report of the frame: a 'T' frame whose monitor text
    // holds the message.
    CHECK(script.find(kMessage) != std::string_view::npos, ended->text);
    CHECK(script.find('T') != std::string_view::npos, ended->text);
    CHECK(ended->fd == (ended->status == 0 ? 1 : 2), ended->text);
  }
  return 0;
}
