// The game's whole state: one record, one process-wide instance (G), so a test can start from a
// fresh one with ResetGameState().
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vantor.h"

struct GameState {
  // Program and timing
  bool Running = false;
  float LoopCount = 0;
  float LastSecondTick = 0;
  float PlayTime = 0;
  float LastHalfMinuteTick = 0;
  bool HalfMinuteFlag = false;

  // Zombies (records defined with the zombie step)
  float ZombieMax = 0;
  int16_t ZombiesAlive = 0;
};

extern GameState G;
void ResetGameState();
