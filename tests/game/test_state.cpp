#include "fake_engine.h"

TEST_F(GameTest, FreshStateHasTheFixedPools) {
  EXPECT_EQ(UBound(G.Corpses), 50);
  EXPECT_EQ(UBound(G.Bullets), 50);
  EXPECT_EQ(UBound(G.BloodSplats), 500);
  EXPECT_EQ(UBound(G.ScorePopups), 20);
  EXPECT_EQ(G.BossCount, 0);
  EXPECT_EQ(UBound(G.BossList), 0);
}
