// SPDX-License-Identifier: MIT
// Blocking calls interrupted again and again: a timer raises SIGALRM every
// millisecond, caught by a handler installed without SA_RESTART, so each
// blocked read, connect and send returns EINTR (or a partial count) and must
// be repeated. Each test first shows, with a bare call, that its setting
// really does interrupt.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "deliver.h"
#include "message.h"
#include "support/error_text.h"
#include "support/loopback.h"

using namespace tavrin;

namespace {

std::atomic<int> alarms{0};

extern "C" void count_alarm(int) { alarms.fetch_add(1, std::memory_order_relaxed); }

// SIGALRM every millisecond while it lives, caught without SA_RESTART.
class Interrupter {
 public:
  Interrupter() {
    struct sigaction action{};
    action.sa_handler = count_alarm;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: blocked calls fail with EINTR
    sigaction(SIGALRM, &action, &previous_);
    itimerval every_ms{{0, 1000}, {0, 1000}};
    setitimer(ITIMER_REAL, &every_ms, nullptr);
  }
  ~Interrupter() {
    itimerval off{};
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &previous_, nullptr);
  }
  Interrupter(const Interrupter&) = delete;
  Interrupter& operator=(const Interrupter&) = delete;

 private:
  struct sigaction previous_{};
};

// Runs `make` with SIGALRM blocked, so that threads it starts never take the
// signal and only the test's own thread is interrupted.
template <class Make>
auto with_alarm_blocked(Make make) {
  sigset_t alarm, previous;
  sigemptyset(&alarm);
  sigaddset(&alarm, SIGALRM);
  pthread_sigmask(SIG_BLOCK, &alarm, &previous);
  auto made = make();
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return made;
}

TEST(Interrupted, ReadToEndOfASlowPipe) {
  int idle[2], fds[2];
  ASSERT_EQ(pipe2(idle, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  std::string expected;
  for (int i = 0; i < 40; ++i) expected += "piece " + std::to_string(i) + "\n";
  auto writer = with_alarm_blocked([&] {
    return std::thread([&] {
      for (std::size_t done = 0; done < expected.size(); done += 8) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (write(fds[1], expected.data() + done, std::min<std::size_t>(8, expected.size() - done)) <= 0)
          break;
      }
      close(fds[1]);
    });
  });

  Interrupter interrupter;
  char byte;
  EXPECT_EQ(read(idle[0], &byte, 1), -1);
  EXPECT_EQ(errno, EINTR);

  int before = alarms.load();
  FrameBuffer buffer;
  utf8::Checker checker;
  auto read = read_to_end(fds[0], buffer, checker);
  EXPECT_GT(alarms.load() - before, 10);
  writer.join();
  ASSERT_TRUE(read) << error_text(read.error());
  EXPECT_EQ(buffer.text(), expected);
  EXPECT_TRUE(checker.complete());
  for (int fd : {idle[0], idle[1], fds[0]}) close(fd);
}

TEST(Interrupted, ConnectWhileTheBacklogIsFull) {
  // A listener whose backlog holds one connection, and holds it: further
  // SYNs are dropped, so connect blocks until the client sends its SYN again,
  // after the queued connection has been taken.
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  SocketAddress address = loopback_address(0);
  ASSERT_EQ(bind(listener, address.get(), address.length()), 0);
  ASSERT_EQ(listen(listener, 0), 0);
  socklen_t length = address.length();
  getsockname(listener, reinterpret_cast<sockaddr*>(&address.storage), &length);
  int queued = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_EQ(connect(queued, address.get(), address.length()), 0);

  {
    Interrupter interrupter;
    int bare = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    EXPECT_EQ(connect(bare, address.get(), address.length()), -1);
    EXPECT_EQ(errno, EINTR);
    close(bare);
  }

  auto acceptor = with_alarm_blocked([&] {
    return std::thread([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      int taken = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (taken >= 0) close(taken);
    });
  });
  Interrupter interrupter;
  int before = alarms.load();
  auto connected = connect_any(std::span(&address, 1));
  EXPECT_GT(alarms.load() - before, 100);
  acceptor.join();
  ASSERT_TRUE(connected) << error_text(connected.error());
  sockaddr_storage peer{};
  socklen_t peer_length = sizeof peer;
  EXPECT_EQ(getpeername(connected->fd(), reinterpret_cast<sockaddr*>(&peer), &peer_length), 0);
  close(queued);
  close(listener);
}

TEST(Interrupted, SendAllToASlowReader) {
  {
    // A socket whose buffer is full blocks in send until interrupted.
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    int small = 4096;
    setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    std::string chunk(4096, 'f');
    fcntl(pair[0], F_SETFL, O_NONBLOCK);
    while (send(pair[0], chunk.data(), chunk.size(), MSG_NOSIGNAL) > 0) {
    }
    fcntl(pair[0], F_SETFL, 0);
    Interrupter interrupter;
    EXPECT_EQ(send(pair[0], chunk.data(), chunk.size(), MSG_NOSIGNAL), -1);
    EXPECT_EQ(errno, EINTR);
    close(pair[0]);
    close(pair[1]);
  }

  auto listener = with_alarm_blocked([] {
    return std::make_unique<LoopbackListener>(
        ListenerOptions{.receive_buffer = 4096, .read_chunk = 1024, .pause_microseconds = 50});
  });
  std::string frame(4 * 1024 * 1024, '\0');
  for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<char>(i * 13);
  auto socket = connect_any(std::vector{loopback_address(listener->port())});
  ASSERT_TRUE(socket);
  {
    Interrupter interrupter;
    int before = alarms.load();
    auto sent = send_all(*socket, std::span(reinterpret_cast<const std::uint8_t*>(frame.data()), frame.size()));
    EXPECT_GT(alarms.load() - before, 10);
    ASSERT_TRUE(sent) << error_text(sent.error());
  }
  { Socket closing = std::move(*socket); }
  ASSERT_TRUE(listener->wait_for(1, 60000));
  EXPECT_TRUE(listener->received() == frame);
}

}  // namespace
