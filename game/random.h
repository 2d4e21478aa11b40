// The game's random generator: uniform draws in [0, 1). Seeded from the system timer; tests
// replace it with their own sequence.
#pragma once
#include <cstdint>
#include <functional>

float Rnd();
void Randomize();                // reseed from the timer
void SeedRandom(uint32_t seed);  // a known sequence: the same seed, the same draws
// Tests: the generator's next 32 bits (Rnd keeps the upper 24 of them).
uint32_t RandomBitsForTest();
void SetRandomSourceForTest(std::function<float()> source);  // empty restores the real one
