// The game's clock: the system's millisecond ticks, less the time spent paused, so that a pause
// stops the play time; a recording keeps every reading and a replay gives them back.
#pragma once

#include <cstdint>

uint32_t GameTicks();
void StopGameClock();   // the pause begins
void StartGameClock();  // the pause ends: the time in between never happened
void ResetGameClockForTest();
