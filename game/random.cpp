#include "random.h"

#include <random>

#include "replay.h"
#include "system.h"

namespace {
std::mt19937 g_gen{12345u};
std::function<float()> g_source;
}  // namespace

float Rnd() {
  if (g_source) return g_source();
  // 24 random bits give a float strictly below 1.
  return static_cast<float>(g_gen() >> 8) * (1.0f / 16777216.0f);
}

void Randomize() { g_gen.seed(replay::Seed(static_cast<uint32_t>(sys::QueryPerformanceCounter() ^ sys::GetTickCount()))); }

void SetRandomSourceForTest(std::function<float()> source) { g_source = std::move(source); }
