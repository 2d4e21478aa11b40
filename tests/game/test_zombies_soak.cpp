/*
 * Drives 5000 frames, checking the crowd's counts after each.
 */
#include "test_zombies_soak.h"

namespace {

TEST_F(SoakTest, CrowdBooksStayBalancedWhileTheCarDrivesAbout) {
  Drive(5000);
  // With no kills, the balance would go untested on deaths.
  EXPECT_GT(G.ZombiesKilled, 0);
}

}  // namespace
