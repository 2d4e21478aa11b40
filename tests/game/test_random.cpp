// The game's generator draws exactly what std::mt19937 draws: recordings and their end hashes
// were made with that sequence.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "random.h"

namespace {

TEST(Random, DrawsTheStandardTwisterSequenceForAnySeed) {
  for (uint32_t seed : {0u, 1u, 7u, 5489u, 12345u, 0x80000000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(seed);
    std::mt19937 reference(seed);
    SeedRandom(seed);
    // Several renewals of the 624-word state, and the words around each one's seams.
    for (int n = 0; n < 5 * 624 + 3; ++n) ASSERT_EQ(RandomBitsForTest(), reference()) << "draw " << n;
  }
}

TEST(Random, ReseedingMidwayStartsTheSequenceOver) {
  SeedRandom(99);
  std::vector<float> first;
  for (int n = 0; n < 700; ++n) first.push_back(Rnd());
  SeedRandom(99);
  for (int n = 0; n < 700; ++n) ASSERT_EQ(Rnd(), first[n]) << "draw " << n;
  std::mt19937 reference(99);
  EXPECT_EQ(first[0], static_cast<float>(reference() >> 8) * (1.0f / 16777216.0f));
}

}  // namespace
