// The world clock and the window's close request, against a replaceable tick source.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "main_loop.h"
#include "profile.h"
#include "random.h"
#include "state.h"
#include "steps.h"
#include "system.h"

namespace {

class ClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetGameState();
    clock_.ticks = [this] { return ticks_; };
    sys::SetClock(&clock_);
    SetRandomSourceForTest([this] { return draw_; });
    G.ZombieMax = Profile.ZombieMaxStart;
    GrowZombies(static_cast<int>(G.ZombieMax));
  }
  void TearDown() override {
    sys::SetClock(nullptr);
    SetRandomSourceForTest(nullptr);
  }
  uint32_t ticks_ = 5000000;  // the machine has been up a while
  float draw_ = 0.0f;         // floor(0 x 8) is never 2
  sys::Clock clock_;
};

TEST_F(ClockTest, FirstFrameTakesOneSecondStepAndSetsTheFlag) {
  UpdateClock();
  EXPECT_EQ(G.PlayTime, 1);
  EXPECT_TRUE(G.HalfMinuteFlag);
  EXPECT_EQ(G.LastSecondTick, static_cast<float>(ticks_));
  EXPECT_EQ(G.LastHalfMinuteTick, static_cast<float>(ticks_));
}

TEST_F(ClockTest, SecondsCountOnlyAfterMoreThanOneSecond) {
  UpdateClock();
  G.HalfMinuteFlag = false;
  ticks_ += 1000;
  UpdateClock();
  EXPECT_EQ(G.PlayTime, 1) << "exactly 1000 ms is not more than a second";
  ticks_ += 1;
  UpdateClock();
  EXPECT_EQ(G.PlayTime, 2);
  EXPECT_FALSE(G.HalfMinuteFlag);
  ticks_ += static_cast<uint32_t>(Profile.BossPeriodMs);
  UpdateClock();
  EXPECT_TRUE(G.HalfMinuteFlag);
}

TEST_F(ClockTest, ZombieArrayGrowsWithZombieMax) {
  size_t size = G.Zombies.size();
  for (int second = 0; second < 200; ++second) {
    draw_ = (second % 3 == 0) ? 0.3f : 0.9f;  // floor(0.3 x 8) = 2: one growth in the main build
    UpdateClock();
    ASSERT_GE(G.Zombies.size(), size);
    if (Profile.Clock == ClockRule::ChancePerSecond) {
      ASSERT_LE(G.Zombies.size(), size + 2);
    }
    size = G.Zombies.size();
    ticks_ += 1001;
  }
  EXPECT_EQ(G.Zombies.size(), static_cast<size_t>(std::nearbyint(G.ZombieMax)) +
                                  (Profile.Clock == ClockRule::SteadyGrowth ? 2 : 1));
}

#ifdef KARVOLA_ALT
TEST_F(ClockTest, SecondBuildGrowsSteadily) {
  ASSERT_EQ(Profile.Clock, ClockRule::SteadyGrowth);
  UpdateClock();
  EXPECT_FLOAT_EQ(G.ZombieMax, 1000 + 1.0f / 21);
  EXPECT_EQ(G.Zombies.size(), 1002u);
  for (int s = 1; s < 21; ++s) {
    ticks_ += 1001;
    UpdateClock();
  }
  EXPECT_NEAR(G.ZombieMax, 1001, 1e-3);
}
#endif

// After the zombie step's bookkeeping lowers ZombieMax (many deaths), the second build's clock
// cuts the array down to 0..round(ZombieMax + 1) and the zombies cut off leave the books; the
// main build's array only grows.
TEST_F(ClockTest, SecondStepFollowsALoweredZombieMaxOnlyInTheSecondBuild) {
  UpdateClock();
  const int top = UBound(G.Zombies);
  G.ZombiesAlive = 0;
  for (int i : {0, top - 1, top}) {
    Zombie& z = G.Zombies[i];
    z.HP = 50;
    z.Alive = true;
    z.Kind = i == top ? ZombieKind("boss") : ZombieKind("");
    ++G.ZombiesAlive;
  }
  G.BossList = {0, static_cast<int16_t>(top)};
  G.BossCount = 1;
  G.ZombieMax -= 3;
  ticks_ += 1001;
  UpdateClock();
  if constexpr (Profile.Clock == ClockRule::SteadyGrowth) {
    EXPECT_EQ(UBound(G.Zombies), static_cast<int>(std::nearbyint(G.ZombieMax + 1)));
    EXPECT_LT(UBound(G.Zombies), top - 1);
    EXPECT_EQ(G.ZombiesAlive, 1);  // the two cut off are no longer counted
    EXPECT_EQ(G.BossList[1], -1);  // nor listed as a boss
    EXPECT_EQ(G.Zombies[0].HP, 50);
  } else {
    EXPECT_EQ(UBound(G.Zombies), top);
    EXPECT_EQ(G.ZombiesAlive, 3);
    EXPECT_EQ(G.BossList[1], top);
  }
}

TEST_F(ClockTest, CloseRequestEndsTheLoopOnce) {
  G.Running = true;
  int16_t cancel = 0;
  OnUnload(&cancel);
  EXPECT_EQ(cancel, 1);
  EXPECT_FALSE(G.Running);
  cancel = 0;
  OnUnload(&cancel);
  EXPECT_EQ(cancel, 0) << "the final unload lets the window close";
}

TEST(DevEnvironment, FollowsTheWindowedVariable) {
  setenv("KARVOLA_WINDOWED", "1", 1);
  EXPECT_TRUE(IsDevEnvironment());
  setenv("KARVOLA_WINDOWED", "0", 1);
  EXPECT_FALSE(IsDevEnvironment());
  unsetenv("KARVOLA_WINDOWED");
  EXPECT_FALSE(IsDevEnvironment());
}

}  // namespace
