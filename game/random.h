// The game's random generator: uniform draws in [0, 1). Seeded from the system timer; tests
// replace it with their own sequence.
#pragma once
#include <cstdint>
#include <functional>

float Rnd();
void Randomize();  // reseed from the timer
void SetRandomSourceForTest(std::function<float()> source);  // empty restores the real one
