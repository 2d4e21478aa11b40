#include "test_zombies_soak.h"

namespace {

TEST_F(SoakTest, AltCrowdSurvivesAThousandZombies) {
  Drive(1500);
  EXPECT_GT(G.ZombiesAlive, 500);  // one spawn a frame while slots are free
}

}  // namespace
