// Sound heard through SDL's disk audio driver: the mixed output of the process goes to a raw
// file (16-bit stereo at 44.1 kHz), which the tests read back.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace soundtest {

constexpr int kRate = 44100;
constexpr size_t kFrameBytes = 4;

inline size_t SecondsToFrames(double s) { return static_cast<size_t>(s * kRate); }

// A 16-bit PCM wave file holding a sine tone.
inline void WriteTone(const std::filesystem::path& file, int rate, int channels, double seconds, double hertz,
                      double amplitude) {
  const uint32_t frames = static_cast<uint32_t>(seconds * rate);
  std::vector<int16_t> data;
  for (uint32_t i = 0; i < frames; ++i) {
    auto v = static_cast<int16_t>(std::lrint(amplitude * 32767 * std::sin(2 * M_PI * hertz * i / rate)));
    for (int c = 0; c < channels; ++c) data.push_back(v);
  }
  auto put32 = [](std::ofstream& o, uint32_t v) { o.write(reinterpret_cast<const char*>(&v), 4); };
  auto put16 = [](std::ofstream& o, uint16_t v) { o.write(reinterpret_cast<const char*>(&v), 2); };
  std::ofstream o(file, std::ios::binary);
  const uint32_t bytes = static_cast<uint32_t>(data.size() * 2);
  o.write("RIFF", 4);
  put32(o, 36 + bytes);
  o.write("WAVEfmt ", 8);
  put32(o, 16);
  put16(o, 1);
  put16(o, static_cast<uint16_t>(channels));
  put32(o, static_cast<uint32_t>(rate));
  put32(o, static_cast<uint32_t>(rate * channels * 2));
  put16(o, static_cast<uint16_t>(channels * 2));
  put16(o, 16);
  o.write("data", 4);
  put32(o, bytes);
  o.write(reinterpret_cast<const char*>(data.data()), bytes);
}

// The output file of the disk driver. With no delay it writes as fast as it can mix; a delay
// (milliseconds per 1024 frames, 23 is real time) slows it for tests that watch positions.
class Output {
 public:
  explicit Output(std::filesystem::path file, const char* delayMs = "0") : file_(std::move(file)) {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file_.string().c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", delayMs, 1);
  }
  ~Output() { setenv("SDL_AUDIODRIVER", "dummy", 1); }

  size_t Frames() const {
    std::error_code ec;
    auto size = std::filesystem::file_size(file_, ec);
    return ec ? 0 : static_cast<size_t>(size) / kFrameBytes;
  }
  // Waits until at least `frames` frames have been written (the driver runs much faster than
  // real time with no delay); the bound only keeps a broken device from hanging the test.
  void WaitFor(size_t frames) const {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (Frames() < frames && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  // Left and right samples of frames [from, to).
  std::vector<int16_t> Read(size_t from, size_t to) const {
    std::ifstream in(file_, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(from * kFrameBytes));
    std::vector<int16_t> s((to - from) * 2);
    in.read(reinterpret_cast<char*>(s.data()), static_cast<std::streamsize>(s.size() * 2));
    s.resize(static_cast<size_t>(in.gcount()) / 2);
    return s;
  }

 private:
  std::filesystem::path file_;
};

struct Heard {
  int peakLeft = 0, peakRight = 0;
  long first = -1, last = -1;  // frames with any sound, relative to the start of the read
};

inline Heard Listen(const std::vector<int16_t>& s) {
  Heard h;
  for (size_t f = 0; f * 2 + 1 < s.size(); ++f) {
    int l = std::abs(static_cast<int>(s[2 * f])), r = std::abs(static_cast<int>(s[2 * f + 1]));
    h.peakLeft = std::max(h.peakLeft, l);
    h.peakRight = std::max(h.peakRight, r);
    if (l != 0 || r != 0) {
      if (h.first < 0) h.first = static_cast<long>(f);
      h.last = static_cast<long>(f);
    }
  }
  return h;
}

}  // namespace soundtest
