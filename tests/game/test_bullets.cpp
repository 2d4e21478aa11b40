// The car guns' bullets in the main build: firing cadence, the loose gun, hits, flight and the crate.
#include <cmath>

#include "test_crates_fixture.h"

namespace {

class BulletTest : public CrateBulletTest {
 protected:
  void SetUp() override {
    CrateBulletTest::SetUp();
    G.CrateX = G.CrateY = -5000;  // keep the crate out of the bullets' way
    G.CrateHP = 100;
    // Gun 1 placed and healthy; gun 2 empty unless a test says otherwise.
    G.Gun1X = 1000;
    G.Gun1Y = 1000;
    G.Gun1Angle = 0;
    G.Gun2X = 1000;
    G.Gun2Y = 1100;
    G.Gun2Ammo = 0;
  }
  void Step() { UpdateBullets(false, 0, 0, 0, 0); }
};

// ---- firing

struct CadenceCase {
  const char* name;
  float ammo;
  std::vector<int> shots;  // frames (1-based) with a shot among the first 14
};

class CadenceTest : public BulletTest, public ::testing::WithParamInterface<CadenceCase> {};

TEST_P(CadenceTest, HeldKeyFiresEveryFewFrames) {
  const CadenceCase& c = GetParam();
  G.KeyFire = true;
  G.Gun1Ammo = c.ammo;
  std::vector<int> shots;
  for (int f = 1; f <= 14; ++f) {
    float before = G.Gun1Ammo;
    Step();
    if (G.Gun1Ammo < before) shots.push_back(f);
  }
  EXPECT_EQ(shots, c.shots);
}

INSTANTIATE_TEST_SUITE_P(Ammo, CadenceTest,
                         ::testing::Values(CadenceCase{"hundred", 100, {1, 7, 13}},
                                           CadenceCase{"over_five_hundred", 600, {1, 4, 7, 10, 13}},
                                           CadenceCase{"last_bullet", 1, {1}}, CadenceCase{"empty", 0, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BulletTest, ShotLeavesTheMuzzleAlongTheGun) {
  G.KeyFire = true;
  G.Gun1Ammo = 10;
  G.Gun2HP = 100;
  G.Gun2Ammo = 10;
  G.ScrollX = -300;
  G.ScrollY = -200;
  Step();
  // Gun angle 0 points up on the offset scale; the bullet flies the other way (180: down) and has
  // already flown one frame.
  ASSERT_TRUE(G.Bullets[0].Alive);
  EXPECT_FLOAT_EQ(G.Bullets[0].Dir, 180);
  EXPECT_FLOAT_EQ(G.Bullets[0].Speed, 25);
  EXPECT_FLOAT_EQ(G.Bullets[0].Age, 1);
  EXPECT_NEAR(G.Bullets[0].X, 1000 + 2, 1e-3);
  EXPECT_NEAR(G.Bullets[0].Y, 1000 + 8 - 4 + 25, 1e-3);
  ASSERT_TRUE(G.Bullets[1].Alive);  // gun 2's muzzle starts 5 to the left
  EXPECT_NEAR(G.Bullets[1].X, 1000 - 5, 1e-3);
  EXPECT_NEAR(G.Bullets[1].Y, 1100 + 8 - 4 + 25, 1e-3);
  auto draws = DrawsOf("bullet");
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].args, (std::vector<double>{702, 829, 4, 32, 0, 100, 0, 0, 2, 16, -1, -1}));
}

struct LooseCase {
  const char* name;
  float x, y, hp, ammo;
  bool key;
  bool fires;
};

class LooseGunTest : public BulletTest, public ::testing::WithParamInterface<LooseCase> {};

TEST_P(LooseGunTest, LooseGunFiresByItself) {
  const LooseCase& c = GetParam();
  G.Gun1X = c.x;
  G.Gun1Y = c.y;
  G.Gun1HP = c.hp;
  G.Gun1Ammo = c.ammo;
  G.KeyFire = c.key;
  Step();
  EXPECT_EQ(LiveBullets(), c.fires ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Guns, LooseGunTest,
    ::testing::Values(LooseCase{"loose_with_bullets", 700, 600, 0, 5, false, true},
                      LooseCase{"loose_below_zero", 700, 600, -20, 5, false, true},
                      LooseCase{"loose_empty", 700, 600, 0, 0, true, false},
                      // The main build waits until the loose gun has a position of its own.
                      LooseCase{"loose_at_origin", 0, 0, 0, 5, false, false},
                      LooseCase{"loose_on_an_axis", 0, 600, 0, 5, false, false},
                      LooseCase{"healthy_without_key", 700, 600, 100, 5, false, false},
                      LooseCase{"healthy_with_key", 700, 600, 100, 5, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BulletTest, LooseGunStopsWhenEmpty) {
  G.Gun1HP = 0;
  G.Gun1Ammo = 3;
  for (int f = 0; f < 40; ++f) Step();
  EXPECT_FLOAT_EQ(G.Gun1Ammo, 0);
}

TEST_F(BulletTest, FiftySecondBulletIsNotCreated) {
  for (int i = 0; i <= 50; ++i) UpdateBullets(true, 100.0f + i, 100, 90, 25);
  ASSERT_EQ(LiveBullets(), 51);
  UpdateBullets(true, 999, 999, 45, 25);
  EXPECT_EQ(LiveBullets(), 51);
  for (const Bullet& b : G.Bullets) EXPECT_NE(b.X, 999);
  // The gun still counts the lost shot.
  G.KeyFire = true;
  G.Gun1Ammo = 10;
  Step();
  EXPECT_FLOAT_EQ(G.Gun1Ammo, 9);
}

// ---- flight

TEST_F(BulletTest, BulletFliesFiftyOneFramesInAStraightLine) {
  UpdateBullets(true, 100, 500, 90, 25);  // offset 90: to the right
  for (int f = 1; f <= 51; ++f) {
    Step();
    EXPECT_NEAR(G.Bullets[0].X, 100 + 25.0 * f, 1e-2) << "frame " << f;
    EXPECT_EQ(G.Bullets[0].Alive, f <= 50) << "frame " << f;
  }
  eng_.ClearCalls();
  Step();
  EXPECT_FLOAT_EQ(G.Bullets[0].X, 100 + 25 * 51);
  EXPECT_TRUE(DrawsOf("bullet").empty());
}

TEST_F(BulletTest, BulletPassingOverTheCrateBreaksItAndFliesOn) {
  G.CrateX = 600;
  G.CrateY = 492;
  G.CrateHP = 100;
  UpdateBullets(true, 500, 500, 90, 25);
  int brokeAt = 0;
  for (int f = 1; f <= 12; ++f) {
    Step();
    if (!brokeAt && G.CrateHP <= 0) brokeAt = f;
  }
  // The test point (X - 8, Y - 1) comes within 18 of the crate's centre (608, 500).
  EXPECT_EQ(brokeAt, 4);  // (592, 499) is 16.03 from it
  EXPECT_TRUE(G.Bullets[0].Alive);
  EXPECT_NEAR(G.Bullets[0].X, 800, 1e-3);
}

TEST_F(BulletTest, ViewMovesNotTheBullet) {
  UpdateBullets(true, 100, 500, 90, 25);  // world (100, 500) with the view at 0
  G.ScrollX = -400;
  Step();
  EXPECT_NEAR(G.Bullets[0].X, 125, 1e-3);
  auto d = DrawsOf("bullet");
  ASSERT_EQ(d.size(), 1u);
  EXPECT_NEAR(d[0].args[0], 125 - 400, 1e-3);
}

// ---- hits

struct KillCase {
  const char* name;
  const char* kind;
  float hp;
  int bullets;  // bullets until its health is gone
};

class BulletKillTest : public BulletTest, public ::testing::WithParamInterface<KillCase> {};

TEST_P(BulletKillTest, BulletsNeededToKill) {
  const KillCase& c = GetParam();
  Zombie& z = PutZombie(2, c.kind, c.hp, 400, 400);
  int used = 0;
  while (z.HP > 0 && used < 100) {
    BulletAt(z);
    Step();
    ++used;
    ASSERT_EQ(LiveBullets(), 0) << "every bullet hits";
    if (z.HP > 0) {
      ASSERT_FALSE(z.Burning);
    }
  }
  EXPECT_EQ(used, c.bullets);
  EXPECT_FLOAT_EQ(z.HP, c.hp - 21.0f * c.bullets);
  EXPECT_EQ(z.Burning, z.HP < 0);
}

INSTANTIATE_TEST_SUITE_P(Zombies, BulletKillTest,
                         ::testing::Values(KillCase{"ten", "", 10, 1}, KillCase{"twenty_nine", "", 29, 2},
                                           KillCase{"exactly_twenty_one", "", 21, 1},  // 0: dead, not burning
                                           KillCase{"boss", "boss", 1000, 48}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BulletTest, HitBleedsFourDrops) {
  PutZombie(0, "", 100, 400, 400);
  PutZombie(1, "boss", 1000, 800, 800);
  BulletAt(G.Zombies[0]);
  Step();
  EXPECT_EQ(LiveParticles(2), 4);
  for (const Particle& p : G.ParticleArr)
    if (p.Life > 0) {
      EXPECT_FLOAT_EQ(p.X, 393);
      EXPECT_FLOAT_EQ(p.Y, 393);
    }
  BulletAt(G.Zombies[1]);
  Step();
  EXPECT_EQ(LiveParticles(2), 8);
  int atBoss = 0;
  for (const Particle& p : G.ParticleArr) atBoss += p.Life > 0 && p.X == 816 && p.Y == 816;
  EXPECT_EQ(atBoss, 4);
}

TEST_F(BulletTest, GhostsAndDeadSlotsAreNeverHit) {
  PutZombie(0, "ghost", 30, 400, 400);
  PutZombie(1, "", -5, 400, 400).Burning = true;  // burning, dies in the next zombie step
  PutZombie(2, "", 0, 400, 400).Alive = false;
  BulletAt(G.Zombies[0]);
  Step();
  EXPECT_FLOAT_EQ(G.Zombies[0].HP, 30);
  EXPECT_FLOAT_EQ(G.Zombies[1].HP, -5);
  EXPECT_EQ(LiveBullets(), 1);
}

TEST_F(BulletTest, EachBulletHitsTheLowestZombieInReach) {
  // Two bullets on one zombie both hit it; a zombie behind it in the array is spared.
  PutZombie(3, "", 100, 400, 400);
  PutZombie(4, "", 100, 400, 400);
  BulletAt(G.Zombies[3]);
  BulletAt(G.Zombies[3]);
  Step();
  EXPECT_FLOAT_EQ(G.Zombies[3].HP, 100 - 42);
  EXPECT_FLOAT_EQ(G.Zombies[4].HP, 100);
  EXPECT_EQ(LiveBullets(), 0);
}

TEST_F(BulletTest, HitRadiiOfZombieAndBoss) {
  struct Case {
    const char* kind;
    float dx;  // bullet offset to the right of the reach point
    bool hit;
  };
  for (const Case& c : {Case{"", 15.9f, true}, Case{"", 16, false}, Case{"boss", 47.9f, true}, Case{"boss", 48, false}}) {
    SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.dx));
    G.Bullets.assign(kBulletTop + 1, Bullet{});
    Zombie& z = PutZombie(0, c.kind, 500, 400, 400);
    const float h = z.Kind == "boss" ? 32 : 8;
    UpdateBullets(true, z.X + h + 8 + c.dx, z.Y + h, 0, 0);
    Step();
    EXPECT_EQ(z.HP < 500, c.hit);
  }
}

TEST_F(BulletTest, ZombieGrownPastZombieMaxIsStillHit) {
  Resize(G.Zombies, 8);
  G.ZombieMax = 5;
  PutZombie(8, "", 50, 400, 400);
  BulletAt(G.Zombies[8]);
  Step();
  EXPECT_FLOAT_EQ(G.Zombies[8].HP, 29);
}

TEST_F(BulletTest, LoopCounterCountsEverySlotLookedAt) {
  Resize(G.Zombies, 9);  // 10 zombie slots
  UpdateBullets(true, 100, 100, 90, 25);
  G.LoopCount = 0;
  Step();
  // Hits: 51 bullet slots + 10 zombies for the one flying bullet; flight: 51 slots.
  EXPECT_FLOAT_EQ(G.LoopCount, 51 + 10 + 51);
}

}  // namespace
