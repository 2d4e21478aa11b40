/*
 * Paces frames by waiting on the performance counter, and counts frames per second along the way.
 * Both public functions share one wait and differ only in whether it may sleep. Each call ends by
 * marking the counter, and the next measures its period from that mark, so work between calls
 * shortens the wait.
 */
#include "limiter.h"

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

namespace {

void Limit(int16_t rate, bool sleepWhileFar) {
  LimiterState& s = Limiter();
  if (!s.PerfStarted) {
    s.PerfFrequency = sys::QueryPerformanceFrequency();
    s.PerfStarted = true;
  }
  s.WaitStartCount = sys::QueryPerformanceCounter();
  int64_t period = FramePeriodCounts(s.PerfFrequency, rate);
  // Relative to WaitStartCount: with period 100, mark 1000 and start 1030, 70 counts remain. A
  // late frame gives a negative target, yet the loop still pumps messages once.
  s.WaitTargetCount = period + (s.FrameMarkCount - s.WaitStartCount);
  s.WaitPasses = 0;
  // Sleeping is worth it only while more than about 2 ms are left.
  const int64_t sleepMargin = s.PerfFrequency / 500;
  do {
    ++s.WaitPasses;
    sys::ProcessMessages();
    s.CurrentCount = sys::QueryPerformanceCounter();
    int64_t left = s.WaitTargetCount - (s.CurrentCount - s.WaitStartCount);
    if (sleepWhileFar && left > sleepMargin && s.PerfFrequency > 0) {
      // With 10 ms left this sleeps about 8; the cap returns long waits to ProcessMessages about
      // once a second.
      int64_t ms = (left - sleepMargin) * 1000 / s.PerfFrequency;
      if (ms > 0) sys::Sleep(static_cast<uint32_t>(ms > 1000 ? 1000 : ms));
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
