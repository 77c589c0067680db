// SPDX-License-Identifier: MIT
// play-udp: plays a mono 16-bit WAV file (gen_packets' output) into
// Direwolf's UDP audio input on loopback, paced as a radio would hear it:
// one datagram of 20 ms of samples every 20 ms, then SILENCE seconds of
// silence. Direwolf's receiver only moves on when samples arrive, so the
// silence is what lets its carrier detect drop after the last frame.
//
//   play-udp WAV PORT [SILENCE]

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

[[noreturn]] void die(const char* what, const char* path) {
  std::fprintf(stderr, "play-udp: %s %s: %s\n", what, path, std::strerror(errno));
  std::exit(1);
}

std::uint32_t u32le(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}

std::uint16_t u16le(const std::string& b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                    (static_cast<unsigned char>(b[at + 1]) << 8));
}

std::string read_all(const char* path) {
  std::FILE* in = std::fopen(path, "rb");
  if (in == nullptr) die("cannot open", path);
  std::string bytes;
  char block[65536];
  std::size_t n;
  while ((n = std::fread(block, 1, sizeof block, in)) > 0) bytes.append(block, n);
  if (std::ferror(in)) die("cannot read", path);
  std::fclose(in);
  return bytes;
}

struct Audio {
  std::uint32_t rate = 0;
  std::string samples;  // 16-bit little-endian, mono
};

// The fmt and data chunks of a RIFF WAVE file; anything but mono 16-bit PCM
// is refused.
Audio parse_wav(const std::string& wav, const char* path) {
  Audio audio;
  bool format_ok = false;
  if (wav.size() < 12 || wav.compare(0, 4, "RIFF") != 0 || wav.compare(8, 4, "WAVE") != 0) {
    std::fprintf(stderr, "play-udp: %s: not a WAV file\n", path);
    std::exit(1);
  }
  for (std::size_t at = 12; at + 8 <= wav.size();) {
    const std::string id = wav.substr(at, 4);
    const std::size_t size = std::min<std::size_t>(u32le(wav, at + 4), wav.size() - at - 8);
    if (id == "fmt " && size >= 16) {
      format_ok = u16le(wav, at + 8) == 1 && u16le(wav, at + 10) == 1 && u16le(wav, at + 22) == 16;
      audio.rate = u32le(wav, at + 12);
    } else if (id == "data") {
      audio.samples = wav.substr(at + 8, size);
    }
    at += 8 + size + (size & 1);
  }
  if (!format_ok || audio.rate == 0) {
    std::fprintf(stderr, "play-udp: %s: not mono 16-bit PCM\n", path);
    std::exit(1);
  }
  return audio;
}

void add_ns(timespec& t, long ns) {
  t.tv_nsec += ns;
  while (t.tv_nsec >= 1'000'000'000) {
    t.tv_nsec -= 1'000'000'000;
    ++t.tv_sec;
  }
}

// Sleeps until the monotonic time `until`, as the span that remains: a
// sleep until an absolute time is one that libfaketime (the date check's
// clock) ends at once.
void sleep_until(const timespec& until) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  long long left = (until.tv_sec - now.tv_sec) * 1'000'000'000LL + (until.tv_nsec - now.tv_nsec);
  if (left <= 0) return;
  timespec span{static_cast<time_t>(left / 1'000'000'000), static_cast<long>(left % 1'000'000'000)};
  while (nanosleep(&span, &span) == EINTR) {
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: play-udp WAV PORT [SILENCE]\n");
    return 2;
  }
  Audio audio = parse_wav(read_all(argv[1]), argv[1]);
  const double silence = argc == 4 ? std::strtod(argv[3], nullptr) : 1.0;
  audio.samples.append(2 * static_cast<std::size_t>(silence * audio.rate), '\0');

  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) die("cannot open a socket for", argv[2]);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(std::strtoul(argv[2], nullptr, 10)));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);

  constexpr long kPeriodNs = 20'000'000;
  const std::size_t chunk = 2 * static_cast<std::size_t>(audio.rate / 50);
  timespec next{};
  clock_gettime(CLOCK_MONOTONIC, &next);
  for (std::size_t at = 0; at < audio.samples.size(); at += chunk) {
    const std::size_t n = std::min(chunk, audio.samples.size() - at);
    if (sendto(fd, audio.samples.data() + at, n, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) < 0)
      die("cannot send to port", argv[2]);
    add_ns(next, kPeriodNs);
    sleep_until(next);
  }
  close(fd);
  return 0;
}
