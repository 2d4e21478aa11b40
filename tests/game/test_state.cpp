// Start values and the zombie array's growth.
#include "fake_engine.h"
#include "steps.h"

// Checks the shared game state G through its life: fixed pools, start values, growth of the zombie
// array and reset. UBound gives the highest index, not the size, so a bound of 5 means six slots.
// Tests that need random draws queue them in rnd_ before calling SetStartValues.
TEST_F(GameTest, FreshStateHasTheFixedPools) {
  EXPECT_EQ(UBound(G.Corpses), 50);
  EXPECT_EQ(UBound(G.Bullets), 50);
  EXPECT_EQ(UBound(G.BloodSplats), 500);
  EXPECT_EQ(UBound(G.ScorePopups), 20);
  EXPECT_EQ(G.BossCount, 0);
  EXPECT_EQ(UBound(G.BossList), 0);
}

TEST_F(GameTest, StartValuesGiveTheFirstFrame) {
  // Ammo spans the seventy values 70 to 139: 0.9999 times 70 is 69.99, rounded down to 69, which
  // gives 139.
  rnd_.queue = {0.0f, 0.9999f};  // the two gun draws: lowest and highest
  SetStartValues();
  EXPECT_EQ(G.CarX, 288);
  EXPECT_EQ(G.CarY, 224);
  EXPECT_EQ(G.CarSpeed, 0);
  EXPECT_EQ(G.CarHP, 100);
  for (float t : {G.TireHP1, G.TireHP2, G.TireHP3, G.TireHP4}) EXPECT_EQ(t, 100);
  EXPECT_EQ(G.Nitro, 30);
  EXPECT_EQ(G.BombCount, 1);
  EXPECT_EQ(G.CarMaxSpeed, 10);
  EXPECT_FLOAT_EQ(G.CarAccel, 0.05f);
  EXPECT_EQ(G.DriftRate, 2);
  EXPECT_EQ(G.Gun1Ammo, 70);
  EXPECT_EQ(G.Gun2Ammo, 139);
  EXPECT_EQ(G.ZombieMax, 5);
  ASSERT_EQ(G.Zombies.size(), 6u);
  for (const Zombie& z : G.Zombies) {
    EXPECT_FALSE(z.Alive);
    EXPECT_EQ(z.HP, 0);
  }
  EXPECT_EQ(UBound(G.ParticleArr), 200);
  EXPECT_EQ(UBound(G.SkidMarkArr), 100);
}

TEST_F(GameTest, AmmoDrawsStayInRange) {
  // The last value is the largest float below 1; adding 70 before rounding down could round up to
  // 140.
  for (float r : {0.0f, 0.5f, 0.99999994f}) {
    rnd_.queue = {r, r};
    SetStartValues();
    EXPECT_GE(G.Gun1Ammo, 70);
    EXPECT_LE(G.Gun1Ammo, 139);
    EXPECT_EQ(G.Gun1Ammo, std::floor(G.Gun1Ammo));
  }
}

TEST_F(GameTest, ZombieArrayGrowsKeepingRecordsAndNeverShrinks) {
  SetStartValues();
  // Marks the top slot, the one a copy that stops an element short would lose.
  G.Zombies[5].Kind = "boss";
  G.Zombies[5].HP = 1000;
  GrowZombies(6);
  ASSERT_EQ(UBound(G.Zombies), 6);
  EXPECT_EQ(G.Zombies[5].Kind, ZombieKind("boss"));
  EXPECT_EQ(G.Zombies[6].HP, 0);
  EXPECT_TRUE(G.Zombies[6].Kind.empty());
  GrowZombies(3);
  EXPECT_EQ(UBound(G.Zombies), 6);
}

TEST_F(GameTest, ResetClearsEverything) {
  SetStartValues();
  G.Score = 12;
  G.CheckpointType = "3";
  ResetGameState();
  EXPECT_EQ(G.Score, 0);
  EXPECT_TRUE(G.CheckpointType.empty());
  EXPECT_TRUE(G.Zombies.empty());
  // Zero rather than the starting 288: a reset does not apply the start values, so SetStartValues
  // must follow it.
  EXPECT_EQ(G.CarX, 0);
}

TEST(ZombieKindTest, ReadsAsItsTextAndTakesOnlyTheThreeKinds) {
  struct Case {
    const char* text;
    bool known;
  } cases[] = {{"", true}, {"ghost", true}, {"boss", true}, {"Ghost", false}, {"bos", false}, {"bosses", false}, {" ", false}};
  for (const Case& c : cases) {
    // Starts as a boss so that a refused text which cleared the kind would show.
    ZombieKind kind = "boss";
    EXPECT_EQ(ZombieKind::FromText(c.text, kind), c.known) << c.text;
    if (c.known) {
      EXPECT_EQ(kind.Text(), c.text);
      EXPECT_EQ(kind.empty(), *c.text == '\0');
    } else {
      EXPECT_EQ(kind, ZombieKind("boss")) << "a refused text leaves the kind as it was";
    }
  }
  EXPECT_TRUE(ZombieKind().empty()) << "a fresh slot's zombie is an ordinary one";
}
