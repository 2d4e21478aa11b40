// The second build's bullet rules: zombie-major hits, health as the sign of life, the loose gun.
#include <cmath>
#include <random>
#include <vector>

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

// Many bullets in the air: each zombie takes the lowest-indexed bullet in reach wherever the
// others lie, and none from a reach or more away, on either side.
TEST_F(AltBulletTest, LowestBulletInReachWinsAmongMany) {
  struct Shot {
    float dx, dy;  // from the zombie's reach point
  };
  struct Case {
    const char* name;
    const char* kind;
    std::vector<Shot> shots;  // fired in this order: slot 0, 1, ...
    int hitBy;                // the slot that hits, -1 for none
    float zx = 400, zy = 400;  // where the zombie stands
  };
  const float nan = std::nanf("");
  const Case cases[] = {
      {"the lower slot lies further right", "", {{10, 0}, {-10, 0}}, 0},
      {"the lower slot lies further left", "", {{-10, 0}, {10, 0}}, 0},
      {"lower slots out of reach on both sides", "", {{-16, 0}, {16, 0}, {0, 16}, {15.9f, 0}, {-15.9f, 0}}, 3},
      {"just inside on the left", "", {{-15.9f, 0}}, 0},
      {"all a reach or more away", "", {{-16, 0}, {16, 0}, {0, -16}, {40, 0}}, -1},
      {"boss reach", "boss", {{48, 0}, {-48, 0}, {47.9f, 0}, {-47.9f, 0}}, 2},
      {"far out and no number first", "", {{1e7f, 0}, {nan, 0}, {-1e9f, 0}, {5, 5}}, 3},
      {"behind forty others", "", {}, 45},
      // The reach point on a corner of the search's cells (multiples of 64): bullets in reach
      // lie in each of the four cells around it.
      {"lowest in the cell up and right", "", {{11, -9}, {-9, 11}, {-10, -10}, {9, 9}}, 0, 504, 504},
      {"lowest in the cell down and left", "", {{-40, 0}, {-9, 11}, {-10, -10}}, 1, 504, 504},
      {"lowest in the cell up and left", "", {{40, 40}, {-10, -10}, {9, 9}}, 1, 504, 504},
      {"boss across three cells", "boss", {{0, 60}, {-47, 0}, {0, 47}}, 1, 472, 472},
      {"left of and above the origin", "", {{-20, 0}, {-3, -2}, {2, 3}}, 1, -9, -9},
      {"far below, found by number", "", {{0, 20}, {3, -3}}, 1, 400, 2e6f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    G.Bullets.assign(kBulletTop + 1, Bullet{});
    Zombie& z = PutZombie(0, c.kind, 500, c.zx, c.zy);
    const float h = z.Kind == "boss" ? 32 : 8;
    std::vector<Shot> shots = c.shots;
    if (shots.empty()) {  // a row of bullets to the left, one in reach near the end
      for (int i = 0; i < 45; ++i) shots.push_back({-100.0f - 20 * i, 0});
      shots.push_back({3, 0});
      for (int i = 0; i < 5; ++i) shots.push_back({100.0f + 20 * i, 0});
    }
    for (const Shot& s : shots) UpdateBullets(true, z.X + h + 8 + s.dx, z.Y + h + s.dy, 0, 0);
    Step();
    EXPECT_EQ(z.HP < 500, c.hitBy >= 0);
    for (int i = 0; i < static_cast<int>(shots.size()); ++i) EXPECT_EQ(G.Bullets[i].Alive, i != c.hitBy) << "slot " << i;
  }
}

// Crowds and sprays of bullets at random: each zombie, in slot order, takes the lowest bullet
// still flying within its reach, as testing every bullet in turn finds it (worked out here).
TEST_F(AltBulletTest, EachZombieTakesWhatAFullSearchFinds) {
  std::mt19937 gen(2024);
  auto real = [&](float lo, float hi) { return lo + (hi - lo) * static_cast<float>(gen() % 100000) / 100000.0f; };
  const char* kinds[] = {"", "", "", "boss", "ghost"};
  const float nan = std::nanf("");
  int hits = 0;
  for (int scene = 0; scene < 40; ++scene) {
    SCOPED_TRACE(scene);
    const int zombies = 150;
    Resize(G.Zombies, zombies - 1);
    G.Bullets.assign(kBulletTop + 1, Bullet{});
    // The crowd in a patch whose size changes from scene to scene, some of it far out.
    const float span = real(100, 3000);
    for (int j = 0; j < zombies; ++j) {
      const float x = j % 37 == 5 ? 2e6f : real(-span, span), y = real(-span, span);
      PutZombie(j, kinds[gen() % 5], j % 11 == 0 ? 0 : 500, x, y);
    }
    // Bullets near zombies (within a boss's reach and a little more) and anywhere at all.
    for (int i = 0; i <= kBulletTop; ++i) {
      const Zombie& z = G.Zombies[gen() % zombies];
      float x = z.X + real(-60, 80), y = z.Y + real(-60, 80);
      if (i % 5 == 0) x = real(-span, span), y = real(-span, span);
      if (i == 17) x = 1e8f;
      if (i == 23) y = nan;
      G.Bullets[i] = Bullet{gen() % 9 != 0, x, y, 0, 0, 0};
    }
    // The full search, on copies.
    std::vector<Bullet> bullets = G.Bullets;
    std::vector<int> takes(zombies, -1);
    for (int j = 0; j < zombies; ++j) {
      const Zombie& z = G.Zombies[j];
      if (z.HP == 0 || z.Kind == "ghost") continue;
      const bool boss = z.Kind == "boss";
      const float h = boss ? 32 : 8, r = boss ? 48 : 16, zx = z.X + h, zy = z.Y + h;
      for (int i = 0; i <= kBulletTop; ++i) {
        Bullet& b = bullets[i];
        const float bx = b.X - 8, by = b.Y;
        const double dx = double(zx) - bx, dy = double(zy) - by;
        if (!b.Alive || std::fabs(dx) >= r || std::fabs(dy) >= r || !(float(std::sqrt(dx * dx + dy * dy)) < r)) continue;
        b.Alive = false;
        takes[j] = i;
        break;
      }
    }
    std::vector<float> hpBefore;
    for (const Zombie& z : G.Zombies) hpBefore.push_back(z.HP);
    Step();
    for (int j = 0; j < zombies; ++j) {
      EXPECT_EQ(G.Zombies[j].HP, takes[j] >= 0 ? hpBefore[j] - 21 : hpBefore[j]) << "zombie " << j;
      hits += takes[j] >= 0;
    }
    for (int i = 0; i <= kBulletTop; ++i) EXPECT_EQ(G.Bullets[i].Alive, bullets[i].Alive) << "bullet " << i;
  }
  EXPECT_GT(hits, 200);  // the scenes do test hits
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
