// The second build places its crates with the engine's RndNum.
#include <cmath>

#include "test_crates_fixture.h"

namespace {

using AltCrateTest = CrateBulletTest;

TEST_F(AltCrateTest, CratePositionFromRndNum) {
  struct Case {
    float rx, ry;
    float x, y;
  };
  // RndNum gives 128 + u * 1920; the game keeps the nearest whole number.
  for (const Case& c : {Case{0, 0.9999999f, 128, 2048}, Case{0.5f, 0.25f, 1088, 608},
                        Case{0.1f, 0.7f, 320, 1472}}) {
    eng_.ClearCalls();
    // The first two draws set X and Y and the third picks the bonus, where 0.5 lands on "froze". A
    // draw of 0.7 gives 128 + 1344 = 1472.
    rnd_.queue = {c.rx, c.ry, 0.5f};
    G.CrateHP = 0;
    G.CrateBonus = "";
    UpdateCrate();
    EXPECT_FLOAT_EQ(G.CrateX, c.x);
    EXPECT_FLOAT_EQ(G.CrateY, c.y);
    EXPECT_EQ(G.CrateBonus, "froze");
    auto asks = eng_.Named("RndNum");
    // Only the two positions go through RndNum; the bonus draw must not show up among these calls.
    ASSERT_EQ(asks.size(), 2u);
    for (const auto& a : asks) EXPECT_EQ(a.args, (std::vector<double>{128, 2048}));
  }
}

TEST_F(AltCrateTest, CratePositionsAreWholeNumbersInRange) {
  for (int i = 0; i < 400; ++i) {
    // Y runs down while X runs up, and the tiny subtraction keeps the first Y draw just below 1.
    rnd_.queue = {i / 400.0f, 1 - i / 400.0f - 1e-7f, 0.2f};
    G.CrateHP = 0;
    G.CrateBonus = "";
    UpdateCrate();
    for (float v : {G.CrateX, G.CrateY}) {
      ASSERT_GE(v, 128);
      ASSERT_LE(v, 2048);
      ASSERT_EQ(v, std::floor(v));
    }
  }
}

TEST_F(AltCrateTest, NoBulletsCrateWithBothGunsGone) {
  G.Gun1HP = G.Gun2HP = 0;
  // With both guns at zero, a draw near the top of the range yields "repair".
  rnd_.queue = {0.5f, 0.5f, 0.99f};
  UpdateCrate();
  EXPECT_EQ(G.CrateBonus, "repair");
}

}  // namespace
