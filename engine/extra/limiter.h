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
  // How late the kernel's sleep woke in the last frames (counts), learned as the frames go: the
  // wait sleeps until their median before the end and spins only the rest.
  static constexpr int kWakeSamples = 16;
  int64_t WakeLate[kWakeSamples] = {};
  int32_t WakeLateCount = 0;  // samples held, up to kWakeSamples
  int32_t WakeLateNext = 0;   // where the next sample goes
};

LimiterState& Limiter();
inline int16_t FpsLimit() { return Limiter().FpsLimit; }

// Counts in one frame period: frequency / rate as a whole number (the fixed-point arithmetic).
int64_t FramePeriodCounts(int64_t frequency, int16_t rate);
// The margin the wait keeps for spinning: the median lateness of the last wake-ups, held between
// 30 microseconds and 2 milliseconds. A median, not a mean and deviation: wake-ups that other
// programs' work delays by milliseconds (now and then, or up to half the frames on a busy
// machine) move it not at all; a margin that followed them would spin that long on the next
// frames, costing a processor's time and gaining nothing (a spinning wait is held up by the
// same work). A lasting change is followed within half the samples.
int64_t WakeMargin(const LimiterState& s);

// Waits until one period after the end of the previous wait, processing messages on every pass.
// Sleeps (absolute, fine-grained) until the learned wake-up margin before the end, then spins.
void LimitFrameRate(int16_t rate);
// The same wait as a pure spin, kept for comparison in the benchmark.
void LimitFrameRateSpin(int16_t rate);

}  // namespace vantor
