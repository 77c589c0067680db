// SPDX-License-Identifier: MIT
// split-wav: turns a raw recording (16-bit little-endian samples, the
// channels interleaved) into one mono WAV file per channel, because
// Direwolf's atest decodes only the first channel of a stereo file. As many
// channels as files are named: one for a mono recording, two for stereo.
//
//   split-wav RAW RATE CHANNEL0.wav [CHANNEL1.wav]

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kBytesPerSample = 2;

[[noreturn]] void die(const char* what, const char* path) {
  std::fprintf(stderr, "split-wav: %s %s: %s\n", what, path, std::strerror(errno));
  std::exit(1);
}

void put_u16le(std::string& out, std::uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}

void put_u32le(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The 44-byte header of a PCM WAV file: RIFF chunk, fmt chunk, data chunk.
std::string wav_header(std::uint32_t rate, std::uint32_t data_size) {
  std::string h = "RIFF";
  put_u32le(h, 36 + data_size);
  h += "WAVEfmt ";
  put_u32le(h, 16);  // fmt chunk size
  put_u16le(h, 1);   // PCM
  put_u16le(h, 1);   // mono
  put_u32le(h, rate);
  put_u32le(h, rate * kBytesPerSample);  // bytes per second
  put_u16le(h, kBytesPerSample);         // block align
  put_u16le(h, 8 * kBytesPerSample);     // bits per sample
  h += "data";
  put_u32le(h, data_size);
  return h;
}

std::vector<char> read_all(const char* path) {
  std::FILE* in = std::fopen(path, "rb");
  if (in == nullptr) die("cannot open", path);
  std::vector<char> bytes;
  char block[65536];
  std::size_t n;
  while ((n = std::fread(block, 1, sizeof block, in)) > 0) bytes.insert(bytes.end(), block, block + n);
  if (std::ferror(in)) die("cannot read", path);
  std::fclose(in);
  return bytes;
}

void write_channel(const std::vector<char>& raw, std::size_t channels, std::size_t channel,
                   std::uint32_t rate, const char* path) {
  const std::size_t frame = kBytesPerSample * channels;
  std::string out;
  const std::size_t frames = raw.size() / frame;  // a torn last frame is dropped
  out.reserve(44 + frames * kBytesPerSample);
  out += wav_header(rate, static_cast<std::uint32_t>(frames * kBytesPerSample));
  for (std::size_t i = 0; i < frames; ++i)
    out.append(&raw[i * frame + channel * kBytesPerSample], kBytesPerSample);
  std::FILE* f = std::fopen(path, "wb");
  if (f == nullptr) die("cannot create", path);
  if (std::fwrite(out.data(), 1, out.size(), f) != out.size() || std::fclose(f) != 0)
    die("cannot write", path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: split-wav RAW RATE CHANNEL0.wav [CHANNEL1.wav]\n");
    return 2;
  }
  const auto rate = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
  const std::vector<char> raw = read_all(argv[1]);
  const auto channels = static_cast<std::size_t>(argc - 3);
  for (std::size_t channel = 0; channel < channels; ++channel)
    write_channel(raw, channels, channel, rate, argv[3 + channel]);
  return 0;
}
