// The zombie crowd: spawning, targets, bosses and their births, walking, and what happens when a
// zombie meets the car, the finished checkpoint or the bomb, and when it dies.
#pragma once

#include <cstdint>

void UpdateZombies();                     // main loop step f
void SeparateZombies(int16_t a, int16_t b);  // pushes zombie a off zombie b
