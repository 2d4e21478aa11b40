/*
 * Gives a millisecond count that stands still between StopGameClock and StartGameClock, by
 * subtracting the total of finished pauses.
 */
#include "clock.h"

#include "replay.h"
#include "system.h"

namespace {
uint32_t g_pausedTotal = 0;
uint32_t g_pausedAt = 0;
bool g_stopped = false;
}  // namespace

uint32_t GameTicks() {
  const uint32_t now = g_stopped ? g_pausedAt : sys::GetTickCount();
  return replay::Ticks(now - g_pausedTotal);
}

void StopGameClock() {
  // A repeated stop must not move g_pausedAt, or part of the pause would count as play.
  if (g_stopped) return;
  g_stopped = true;
  g_pausedAt = sys::GetTickCount();
}

void StartGameClock() {
  if (!g_stopped) return;
  g_stopped = false;
  // Unsigned subtraction gives the right length even if the tick count wrapped during the pause.
  g_pausedTotal += sys::GetTickCount() - g_pausedAt;
}

void ResetGameClockForTest() {
  g_pausedTotal = g_pausedAt = 0;
  g_stopped = false;
}
