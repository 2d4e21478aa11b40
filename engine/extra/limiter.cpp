#include "extra/limiter.h"

#include <algorithm>
#include <cmath>

#include "system.h"

namespace vantor {

LimiterState& Limiter() {
  static LimiterState state;
  return state;
}

int64_t FramePeriodCounts(int64_t frequency, int16_t rate) {
  // frequency x (1000 / rate) / 10,000,000, held with four decimals: whole counts of frequency / rate.
  double v = static_cast<double>(frequency) * (1000.0 / rate) / 10000000.0;
  return static_cast<int64_t>(std::nearbyint(v * 10000.0));
}

int64_t WakeMargin(const LimiterState& s) {
  int64_t lo = s.PerfFrequency / 33333, hi = s.PerfFrequency / 500;  // 30 us, 2 ms
  const int n = std::clamp(s.WakeLateCount, 0, LimiterState::kWakeSamples);
  if (n == 0) return lo;
  int64_t late[LimiterState::kWakeSamples];
  std::copy(s.WakeLate, s.WakeLate + n, late);
  // The median (of an even count, the upper of the middle two).
  int64_t* q = late + n / 2;
  std::nth_element(late, q, late + n);
  return std::clamp(*q, lo, hi);
}

namespace {

// Keeps one observed wake-up lateness in place of the oldest.
void LearnLateness(LimiterState& s, int64_t late) {
  const int next = std::clamp(s.WakeLateNext, 0, LimiterState::kWakeSamples - 1);
  s.WakeLate[next] = late;
  s.WakeLateNext = (next + 1) % LimiterState::kWakeSamples;
  if (s.WakeLateCount < LimiterState::kWakeSamples) ++s.WakeLateCount;
}

void Limit(int16_t rate, bool sleep) {
  LimiterState& s = Limiter();
  if (!s.PerfStarted) {
    s.PerfFrequency = sys::QueryPerformanceFrequency();
    s.PerfStarted = true;
  }
  s.WaitStartCount = sys::QueryPerformanceCounter();
  int64_t period = FramePeriodCounts(s.PerfFrequency, rate);
  s.WaitTargetCount = period + (s.FrameMarkCount - s.WaitStartCount);
  s.WaitPasses = 0;
  const int64_t end = s.WaitStartCount + s.WaitTargetCount;
  bool slept = !sleep || s.PerfFrequency <= 0;
  do {
    ++s.WaitPasses;
    sys::ProcessMessages();
    s.CurrentCount = sys::QueryPerformanceCounter();
    if (!slept) {
      // One sleep to just before the end, then the spin takes over for the margin.
      slept = true;
      int64_t wake = end - WakeMargin(s);
      if (wake > s.CurrentCount) {
        sys::SleepUntil(wake);
        s.CurrentCount = sys::QueryPerformanceCounter();
        LearnLateness(s, s.CurrentCount - wake);
      }
    }
  } while ((s.CurrentCount - s.WaitStartCount) < s.WaitTargetCount);
  s.FrameMarkCount = sys::QueryPerformanceCounter();
  int32_t now = static_cast<int32_t>(sys::GetTickCount());
  ++s.FramesThisSecond;
  // Wrap-safe form of now > LastFpsTick + 1000.
  if (static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(s.LastFpsTick)) > 1000) {
    s.CurrentFps = s.FramesThisSecond;
    s.FramesThisSecond = 0;
    s.LastFpsTick = now;
  }
}

}  // namespace

void LimitFrameRate(int16_t rate) { Limit(rate, true); }
void LimitFrameRateSpin(int16_t rate) { Limit(rate, false); }

}  // namespace vantor
