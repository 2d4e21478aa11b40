// The second build's bullet rules: zombie-major hits, health as the sign of life, the loose gun.
#include "test_crates_fixture.h"

namespace {

class AltBulletTest : public CrateBulletTest {
 protected:
  void SetUp() override {
    CrateBulletTest::SetUp();
    G.CrateX = G.CrateY = -5000;
    G.CrateHP = 100;
  }
  void Step() { UpdateBullets(false, 0, 0, 0, 0); }
};

TEST_F(AltBulletTest, TwoBulletsOnOneZombieHitItOnce) {
  PutZombie(1, "", 100, 400, 400);
  BulletAt(G.Zombies[1]);
  UpdateBullets(true, 400 + 8 + 8, 400 + 8, 90, 25);  // a second one, flying right
  Step();
  EXPECT_FLOAT_EQ(G.Zombies[1].HP, 79);
  EXPECT_FALSE(G.Bullets[0].Alive);  // the lowest bullet in reach takes the hit
  ASSERT_TRUE(G.Bullets[1].Alive);   // the other flies on
  EXPECT_NEAR(G.Bullets[1].X, 416 + 25, 1e-3);
  EXPECT_EQ(LiveParticles(2), 4);
}

TEST_F(AltBulletTest, OneBulletStillHitsOnlyTheFirstZombie) {
  PutZombie(2, "", 100, 400, 400);
  PutZombie(3, "", 100, 400, 400);
  BulletAt(G.Zombies[2]);
  Step();
  EXPECT_FLOAT_EQ(G.Zombies[2].HP, 79);
  EXPECT_FLOAT_EQ(G.Zombies[3].HP, 100);
}

TEST_F(AltBulletTest, HealthBelowZeroStillCountsAsLiving) {
  // A burning zombie whose health has gone below 0 has not died yet: it can still be hit.
  Zombie& burning = PutZombie(0, "", -5, 400, 400);
  burning.Burning = true;
  burning.Alive = false;  // the second build never looks at the flag
  PutZombie(1, "", 0, 800, 800).Alive = true;
  BulletAt(G.Zombies[0]);
  BulletAt(G.Zombies[1]);
  Step();
  EXPECT_FLOAT_EQ(G.Zombies[0].HP, -26);
  EXPECT_FLOAT_EQ(G.Zombies[1].HP, 0);  // a free slot, whatever its flag says
  EXPECT_EQ(LiveBullets(), 1);
}

TEST_F(AltBulletTest, GhostsAreNeverHit) {
  PutZombie(0, "ghost", 30, 400, 400);
  BulletAt(G.Zombies[0]);
  Step();
  EXPECT_FLOAT_EQ(G.Zombies[0].HP, 30);
  EXPECT_EQ(LiveBullets(), 1);
}

TEST_F(AltBulletTest, BossStillNeedsFortyEightBullets) {
  Zombie& boss = PutZombie(0, "boss", 1000, 400, 400);
  int used = 0;
  while (boss.HP > 0 && used < 100) {
    BulletAt(boss);
    Step();
    ++used;
  }
  EXPECT_EQ(used, 48);
  EXPECT_TRUE(boss.Burning);
}

TEST_F(AltBulletTest, LooseGunAtTheOriginFires) {
  G.Gun1X = G.Gun1Y = 0;
  G.Gun1HP = 0;
  G.Gun1Ammo = 3;
  G.KeyFire = false;
  Step();
  EXPECT_EQ(LiveBullets(), 1);
  EXPECT_FLOAT_EQ(G.Gun1Ammo, 2);
  for (int f = 0; f < 20; ++f) Step();
  EXPECT_FLOAT_EQ(G.Gun1Ammo, 0);  // and stops when it is empty
}

TEST_F(AltBulletTest, NoLoopCounter) {
  UpdateBullets(true, 100, 100, 90, 25);
  Step();
  EXPECT_FLOAT_EQ(G.LoopCount, 0);
}

}  // namespace
