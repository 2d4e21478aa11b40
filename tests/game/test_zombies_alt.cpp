// The zombie step of the second build: slots live by their health, spawning fills any free slot,
// leaders are dropped only for ghosts, every death adds a slot, and bosses give no births.
#include <cmath>
#include <ostream>

#include "profile.h"
#include "test_zombies_fixture.h"

namespace {

static_assert(Profile.AliveByHealth && !Profile.BossBirths, "these tests run against the second build");

TEST_F(ZombieTest, AltSpawnFillsAFreeSlotWhateverTheCount) {
  G.ZombiesAlive = 40;  // the main build would wait
  UpdateZombies();
  const Zombie& z = G.Zombies[0];
  EXPECT_GT(z.HP, 0);
  EXPECT_EQ(G.ZombiesAlive, 41);
  // From 15 living on, newcomers walk in from the 2048 ring.
  EXPECT_NEAR(std::hypot(z.X - 1152, z.Y - 1152), 2048, 3.01);
}

TEST_F(ZombieTest, AltFirstZombiesAppearAnywhere) {
  G.ZombiesAlive = 3;
  // spawn chance, kind, (no boss), x, y
  rnd_.queue = {0.5f, 0.5f, 0.25f, 0.75f};
  UpdateZombies();
  const Zombie& z = G.Zombies[0];
  EXPECT_NEAR(z.X, 0.25f * 2560 - 256, 2.01);
  EXPECT_NEAR(z.Y, 0.75f * 2560 - 256, 2.01);
}

TEST_F(ZombieTest, AltSlotLivesByHealthAlone) {
  // Slot 0 has health but no flag: it is stepped. Slot 1 burns below 0: its slot is free for
  // the spawn, which takes it.
  Zombie& a = Put(0, "", 1000, 1000, 20);
  a.Alive = false;
  a.Speed = 2;
  Zombie& b = Put(1, "", 1200, 1000, -3);
  b.Burning = true;
  UpdateZombies();
  EXPECT_NEAR(G.Zombies[0].X, 1002, 1e-4);
  EXPECT_EQ(G.Zombies[1].HP, 20);  // a newcomer in the old slot
  EXPECT_FALSE(G.Zombies[1].Burning);
}

TEST_F(ZombieTest, AltBurntSlotAboveAFreeOneIsStillSteppedAndDies) {
  Zombie& b = Put(1, "", 1200, 1000, -3);
  b.Burning = true;
  UpdateZombies();  // the spawn takes slot 0
  EXPECT_GT(G.Zombies[0].HP, 0);
  EXPECT_EQ(G.Zombies[1].HP, 0);
  EXPECT_EQ(G.ZombiesKilled, 1);
}

TEST_F(ZombieTest, AltEveryDeathAddsASlot) {
  Put(0, "", 1000, 1000, -1);
  Put(1, "", 1100, 1000, -1);
  G.ZombiesAlive = 1000;  // no spawn this frame: it would take a slot whose health is gone
  UpdateZombies();
  EXPECT_EQ(G.ZombiesKilled, 2);
  EXPECT_EQ(G.ZombieMax, 22);
  EXPECT_EQ(UBound(G.Zombies), 22);
}

struct LeaderCase {
  const char* leaderKind;
  int16_t kept;
};
void PrintTo(const LeaderCase& c, std::ostream* os) { *os << "leader " << (*c.leaderKind ? c.leaderKind : "ordinary"); }

class AltLeaderTest : public ZombieTest, public ::testing::WithParamInterface<LeaderCase> {};

TEST_P(AltLeaderTest, OnlyAGhostLeaderIsDropped) {
  Put(2, GetParam().leaderKind, 300, 300, 20);
  Zombie& z = Put(1, "", 1000, 1000, 20);
  z.Leader = 2;
  UpdateZombies();
  EXPECT_EQ(G.Zombies[1].Leader, GetParam().kept);
}

INSTANTIATE_TEST_SUITE_P(Kinds, AltLeaderTest,
                         ::testing::Values(LeaderCase{"", 2}, LeaderCase{"boss", 2}, LeaderCase{"ghost", -1}));

TEST_F(ZombieTest, AltBossesGiveNoBirths) {
  Zombie& boss = Put(0, "boss", 1000, 1000, 1000);
  boss.Speed = 1;
  G.BossList = {0, 0};
  G.BossCount = 1;
  G.ZombiesAlive = 1000;  // nobody else spawns
  for (int f = 0; f < 300; ++f) {
    UpdateZombies();
    ASSERT_FALSE(G.BirthPending);
  }
  EXPECT_EQ(G.Zombies[0].BirthDelay, 0);
  EXPECT_EQ(G.Zombies[0].BirthCountdown, 0);
}

TEST_F(ZombieTest, AltBossDecisionComesBeforeTheHealth) {
  G.HalfMinuteFlag = true;
  rnd_.queue = {0.5f, 0.25f};  // spawn chance, then a ghost drawn; the boss replaces it
  UpdateZombies();
  EXPECT_EQ(G.Zombies[0].Kind, ZombieKind("boss"));
  EXPECT_EQ(G.Zombies[0].HP, 1000);
  EXPECT_EQ(G.BossList[1], 0);
}

}  // namespace
