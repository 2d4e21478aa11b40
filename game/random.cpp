#include "random.h"

#include <array>

#include "replay.h"
#include "system.h"

namespace {

// The Mersenne Twister MT19937, draw for draw the sequence of std::mt19937 (recordings depend on
// it). The standard library's keeps its state in 64-bit words and renews it one word at a time;
// here the words are 32-bit and each renewal runs as three plain loops the compiler vectorises:
// the crowd draws about 14,000 numbers a frame, a renewal every 624.
class Twister {
 public:
  explicit Twister(uint32_t seed) { Seed(seed); }

  void Seed(uint32_t seed) {
    s_[0] = seed;
    for (uint32_t i = 1; i < kN; ++i) s_[i] = 1812433253u * (s_[i - 1] ^ (s_[i - 1] >> 30)) + i;
    next_ = kN;
  }

  uint32_t operator()() {
    if (next_ >= kN) Renew();
    uint32_t y = s_[next_++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    return y ^ (y >> 18);
  }

 private:
  static constexpr uint32_t kN = 624, kM = 397;

  static uint32_t Mix(uint32_t far, uint32_t here, uint32_t after) {
    const uint32_t y = (here & 0x80000000u) | (after & 0x7FFFFFFFu);
    return far ^ (y >> 1) ^ ((y & 1u) * 0x9908B0DFu);
  }

  void Renew() {
    // Word i takes word i + 397: an old word for the first 227, then one renewed 227 earlier.
    for (uint32_t i = 0; i < kN - kM; ++i) s_[i] = Mix(s_[i + kM], s_[i], s_[i + 1]);
    for (uint32_t i = kN - kM; i < kN - 1; ++i) s_[i] = Mix(s_[i + kM - kN], s_[i], s_[i + 1]);
    s_[kN - 1] = Mix(s_[kM - 1], s_[kN - 1], s_[0]);
    next_ = 0;
  }

  std::array<uint32_t, kN> s_{};
  uint32_t next_ = kN;
};

Twister g_gen{12345u};
std::function<float()> g_source;

}  // namespace

float Rnd() {
  if (g_source) return g_source();
  // 24 random bits give a float strictly below 1.
  return static_cast<float>(g_gen() >> 8) * (1.0f / 16777216.0f);
}

void Randomize() { g_gen.Seed(replay::Seed(static_cast<uint32_t>(sys::QueryPerformanceCounter() ^ sys::GetTickCount()))); }

void SeedRandom(uint32_t seed) { g_gen.Seed(seed); }

uint32_t RandomBitsForTest() { return g_gen(); }

void SetRandomSourceForTest(std::function<float()> source) { g_source = std::move(source); }
