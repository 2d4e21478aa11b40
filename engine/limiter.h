// The process-wide frame limiter behind Engine.RenderAll and Extra's timing members.
#pragma once
#include <cstdint>

namespace vantor {

struct LimiterState {
  int16_t FpsLimit = 0;
  bool PerfStarted = false;
  int64_t PerfFrequency = 0;
  int64_t WaitStartCount = 0;
  int64_t WaitTargetCount = 0;
  int64_t CurrentCount = 0;
  int64_t FrameMarkCount = 0;
  int32_t WaitPasses = 0;
  int32_t FramesThisSecond = 0;
  int32_t LastFpsTick = 0;
  int32_t CurrentFps = 0;
};

LimiterState& Limiter();
inline int16_t FpsLimit() { return Limiter().FpsLimit; }

// Counts in one frame period: frequency / rate as a whole number (the fixed-point arithmetic).
int64_t FramePeriodCounts(int64_t frequency, int16_t rate);

// Waits until one period after the end of the previous wait, processing messages on every pass.
// Sleeps while more than about 2 ms remain and spins only for the rest.
void LimitFrameRate(int16_t rate);
// The same wait as a pure spin, kept for comparison in the benchmark.
void LimitFrameRateSpin(int16_t rate);

}  // namespace vantor
