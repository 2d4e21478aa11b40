// The zombie step of the main build: spawning, bosses and births, the freeze, contact with the
// car, the checkpoint area and the bomb, and death.
#include <cctype>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "test_zombies_fixture.h"

namespace {

float RingDistance(const Zombie& z) { return std::hypot(z.X - 1152, z.Y - 1152); }

// ---- spawning

struct SpawnCapCase {
  int16_t alive;
  bool birthPending;
  bool spawns;
};
void PrintTo(const SpawnCapCase& c, std::ostream* os) { *os << c.alive << " alive" << (c.birthPending ? ", birth due" : ""); }

class SpawnCapTest : public ZombieTest, public ::testing::WithParamInterface<SpawnCapCase> {};

TEST_P(SpawnCapTest, FifteenAliveStopSpawningUnlessABirthIsDue) {
  const SpawnCapCase& c = GetParam();
  G.ZombiesAlive = c.alive;  // counted zombies; the slots themselves are all free
  G.BirthPending = c.birthPending;
  G.BirthX = 700;
  G.BirthY = 900;
  UpdateZombies();
  EXPECT_EQ(LivingSlots(), c.spawns ? 1 : 0);
  EXPECT_EQ(G.ZombiesAlive, c.alive + (c.spawns ? 1 : 0));
  if (c.birthPending) {
    EXPECT_FALSE(G.BirthPending);
    // Born beside the point (then one step of walking).
    EXPECT_LE(std::hypot(G.Zombies[0].X - 692, G.Zombies[0].Y - 892), 3.01);
  }
}

INSTANTIATE_TEST_SUITE_P(Cap, SpawnCapTest,
                         ::testing::Values(SpawnCapCase{14, false, true}, SpawnCapCase{15, false, false},
                                           SpawnCapCase{40, false, false}, SpawnCapCase{15, true, true}));

TEST_F(ZombieTest, NoSpawnWithoutAFreeSlot) {
  SetSlots(1);
  Put(0, "", 100, 100);
  Put(1, "", 200, 100);
  UpdateZombies();
  EXPECT_EQ(G.ZombiesAlive, 2);
}

struct TintCase {
  float draw;
  float r, g, b;
};
void PrintTo(const TintCase& c, std::ostream* os) { *os << "draw " << c.draw; }

class SpawnTintTest : public ZombieTest, public ::testing::WithParamInterface<TintCase> {};

TEST_P(SpawnTintTest, OrdinaryZombieComesFromTheRingWithItsTint) {
  const TintCase& c = GetParam();
  G.ZombiesAlive = 1;  // not the first zombie: it starts on the 2048 ring
  // kind, ring angle, health, heading, speed, sight, sway, walk phase, tint
  rnd_.queue = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, c.draw};
  UpdateZombies();
  const Zombie& z = G.Zombies[0];
  EXPECT_EQ(z.Kind, ZombieKind(""));
  EXPECT_EQ(z.HP, 20);
  EXPECT_EQ(z.Speed, 2);
  EXPECT_EQ(z.Sight, 164);
  EXPECT_EQ(z.Leader, -1);
  EXPECT_NEAR(RingDistance(z), 2048, 2.5);
  EXPECT_EQ(z.TintR, c.r);
  EXPECT_EQ(z.TintG, c.g);
  EXPECT_EQ(z.TintB, c.b);
}

INSTANTIATE_TEST_SUITE_P(Tints, SpawnTintTest,
                         ::testing::Values(TintCase{0.0f, 255, 255, 255}, TintCase{0.17f, 205, 255, 255},
                                           TintCase{0.34f, 205, 205, 255}, TintCase{0.5f, 255, 205, 255},
                                           TintCase{0.67f, 255, 205, 205}, TintCase{0.99f, 205, 255, 205}));

TEST_F(ZombieTest, GhostSpawnsWithItsOwnSpeedAndSight) {
  G.ZombiesAlive = 1;
  rnd_.queue = {0.25f};  // floor(2.5) = 2: a ghost
  UpdateZombies();
  EXPECT_EQ(G.Zombies[0].Kind, ZombieKind("ghost"));
  EXPECT_EQ(G.Zombies[0].Speed, 1.5f);
  EXPECT_EQ(G.Zombies[0].Sight, 1000);
}

TEST_F(ZombieTest, FirstSpawnIsABossAnywhereOnTheField) {
  G.HalfMinuteFlag = true;  // the world clock sets it on the first frame
  rnd_.queue = {0.25f, 0.1f, 0.9f};  // drawn a ghost first; the boss replaces it
  UpdateZombies();
  const Zombie& z = G.Zombies[0];
  EXPECT_EQ(z.Kind, ZombieKind("boss"));
  EXPECT_EQ(z.HP, 1000);
  EXPECT_EQ(z.Speed, 1);
  EXPECT_EQ(z.Sight, 200);
  EXPECT_FALSE(G.HalfMinuteFlag);
  ASSERT_EQ(G.BossCount, 1);
  EXPECT_EQ(G.BossList[1], 0);
  EXPECT_NEAR(z.X, 0.1f * 2560 - 256, 1.01);
  EXPECT_NEAR(z.Y, 0.9f * 2560 - 256, 1.01);
}

TEST_F(ZombieTest, BossTakesAFreeBossListEntryFirst) {
  G.BossList = {0, 7, -1, 9};
  G.BossCount = 3;
  G.HalfMinuteFlag = true;
  G.ZombiesAlive = 3;
  UpdateZombies();
  EXPECT_EQ(G.BossCount, 3);
  EXPECT_EQ(G.BossList[2], 0);
}

TEST_F(ZombieTest, BossSpawnedWithABirthGetsTheBirthHeadingAndTheBirthWaits) {
  G.ZombiesAlive = 5;
  G.HalfMinuteFlag = true;
  G.BirthPending = true;
  G.BirthX = 600;
  G.BirthY = 600;
  G.BirthHeading = 77;
  UpdateZombies();
  const Zombie& boss = G.Zombies[0];
  EXPECT_EQ(boss.Kind, ZombieKind("boss"));
  EXPECT_NEAR(RingDistance(boss), 2048, 1.5);
  EXPECT_LE(std::fabs(std::remainder(boss.Heading - 77.0, 360.0)), 5.0);  // one turn step at most
  EXPECT_TRUE(G.BirthPending);
  UpdateZombies();
  EXPECT_FALSE(G.BirthPending);
  EXPECT_TRUE(G.Zombies[1].Alive);
  EXPECT_LE(std::hypot(G.Zombies[1].X - 592, G.Zombies[1].Y - 592), 3.01);
}

// ---- boss births

struct BirthCase {
  float draws;  // every random draw
  int secondBirth;
};
void PrintTo(const BirthCase& c, std::ostream* os) { *os << "draws " << c.draws; }

class BossBirthTest : public ZombieTest, public ::testing::WithParamInterface<BirthCase> {};

TEST_P(BossBirthTest, FirstBirthAfter125FramesThenEvery74To93) {
  rnd_.fallback = GetParam().draws;
  Zombie& boss = Put(0, "boss", 1000, 1000, 1000);
  boss.Speed = 1;
  boss.Sight = 200;
  G.BossList = {0, 0};
  G.BossCount = 1;
  G.ZombiesAlive = 15;  // no ordinary spawns
  std::vector<int> births;
  int newbornFrame = 0;
  for (int frame = 1; frame <= 260; ++frame) {
    bool alive1 = G.Zombies[1].Alive;
    UpdateZombies();
    if (G.BirthPending) births.push_back(frame);
    if (!alive1 && G.Zombies[1].Alive && !newbornFrame) newbornFrame = frame;
  }
  ASSERT_GE(births.size(), 2u);
  // Counting the boss's first frame as frame 1, the first birth falls on frame 125 and the
  // newborn appears at the next spawn.
  EXPECT_EQ(births[0], 125);
  EXPECT_EQ(newbornFrame, 126);
  EXPECT_EQ(births[1], GetParam().secondBirth);
  EXPECT_EQ(G.Zombies[1].Leader, 0);  // the newborn follows its mother
}

INSTANTIATE_TEST_SUITE_P(Delays, BossBirthTest,
                         ::testing::Values(BirthCase{0.0f, 125 + 74}, BirthCase{0.5f, 125 + 84},
                                           BirthCase{0.99f, 125 + 93}));

// ---- the freeze

struct FreezeCase {
  const char* kind;
  bool burning;
  float freeze;
  float step;  // pixels walked this frame by a zombie of speed 2
};
void PrintTo(const FreezeCase& c, std::ostream* os) { *os << (*c.kind ? c.kind : "ordinary") << (c.burning ? " burning" : "") << ", freeze " << c.freeze; }

class FreezeTest : public ZombieTest, public ::testing::WithParamInterface<FreezeCase> {};

TEST_P(FreezeTest, FreezeHoldsOrdinaryZombiesAndBossesButNotGhosts) {
  const FreezeCase& c = GetParam();
  Zombie& z = Put(0, c.kind, 1000, 1000, 500);
  z.Speed = 2;
  z.Burning = c.burning;
  G.FreezeTime = c.freeze;
  G.ZombiesAlive = 15;
  UpdateZombies();
  EXPECT_NEAR(G.Zombies[0].X - 1000, c.step, 1e-4) << c.kind << " freeze " << c.freeze;
}

INSTANTIATE_TEST_SUITE_P(Kinds, FreezeTest,
                         ::testing::Values(FreezeCase{"", false, 0, 2}, FreezeCase{"", false, 300, 0},
                                           FreezeCase{"boss", false, 300, 0}, FreezeCase{"ghost", false, 300, 2},
                                           FreezeCase{"", true, 300, 2}, FreezeCase{"", false, 100, 2.0f / 50},
                                           FreezeCase{"", false, 1, 4}, FreezeCase{"ghost", false, 100, 2}));

TEST_F(ZombieTest, FreezeStopsTheBirthCounters) {
  Zombie& boss = Put(0, "boss", 1000, 1000, 1000);
  boss.BirthDelay = 30;
  G.FreezeTime = 300;
  G.ZombiesAlive = 15;
  for (int f = 0; f < 50; ++f) UpdateZombies();
  EXPECT_EQ(G.Zombies[0].BirthDelay, 30);
  EXPECT_FALSE(G.BirthPending);
}

// ---- the car

class CarContactTest : public ZombieTest {
 protected:
  void SetUp() override {
    ZombieTest::SetUp();
    G.CarX = 1000;
    G.CarY = 1000;
    G.CarAngle = G.CarMoveAngle = 0;  // nose to the right; centre (1016, 1032)
    G.ZombiesAlive = 15;
  }
};

struct RunOverCase {
  const char* name;
  float carSpeed, hp;
  bool burning;
  float nitro;
  float hpAfter;  // 0: dead
  int blood;
  int16_t points;
  float nitroAfter;
};
void PrintTo(const RunOverCase& c, std::ostream* os) { *os << c.name; }

class RunOverTest : public CarContactTest, public ::testing::WithParamInterface<RunOverCase> {};

TEST_P(RunOverTest, RunOverZombieBleedsAndPays) {
  const RunOverCase& c = GetParam();
  G.CarSpeed = c.carSpeed;
  G.Nitro = c.nitro;
  Zombie& z = Put(0, "", 1032, 1024, c.hp);  // centre 24 pixels ahead of the car's centre
  z.Burning = c.burning;
  UpdateZombies();
  const Zombie& after = G.Zombies[0];
  EXPECT_NEAR(after.HP, c.hpAfter, 1e-4) << c.name;
  EXPECT_EQ(after.Alive, c.hpAfter > 0) << c.name;
  EXPECT_EQ(LiveParticles(2), c.blood) << c.name;
  EXPECT_EQ(G.ScorePopups[0].Value, c.points) << c.name;
  EXPECT_EQ(G.Nitro, c.nitroAfter) << c.name;
  EXPECT_EQ(G.ZombiesKilled, c.hpAfter > 0 ? 0 : 1) << c.name;
  EXPECT_EQ(UsedCorpses(), c.hpAfter > 0 ? 0 : 1) << c.name;
  EXPECT_LT(G.CarHP + G.TireHP1 + G.TireHP2 + G.TireHP3 + G.TireHP4, 500) << c.name;  // the car felt it
}

INSTANTIATE_TEST_SUITE_P(
    Speeds, RunOverTest,
    ::testing::Values(RunOverCase{"survives", 10, 25, false, 30, 15, 5, 0, 30},
                      RunOverCase{"killed", 10, 10, false, 30, 0, 5, 1, 40},
                      RunOverCase{"burning: no nitro", 10, 10, true, 30, 0, 5, 1, 30},
                      RunOverCase{"empty tank refilled", 10, 10, false, 0.5f, 0, 5, 1, 30},
                      RunOverCase{"reversing: no score", -10, 10, false, 30, 0, 5, 0, 30},
                      RunOverCase{"slow", 4, 10, false, 30, 9.6f, 2, 0, 30}),
    [](const auto& info) {
      std::string n = info.param.name;
      for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

TEST_F(CarContactTest, GhostIsNeitherPushedNorHurtButGnawsHarder) {
  G.CarSpeed = 0;
  Zombie& z = Put(0, "ghost", 1032, 1024, 10);
  z.PrevX = 900;  // a ghost is never put back
  UpdateZombies();
  EXPECT_EQ(G.Zombies[0].X, 1032);
  EXPECT_EQ(G.Zombies[0].HP, 10);
  EXPECT_EQ(LiveParticles(2), 0);
  EXPECT_NEAR(G.CarHP, 100 - 1.0f / 250 - 1.0f / 50, 1e-4);
}

TEST_F(CarContactTest, ZombieOutsideTheBodyOnlyRemembersItsPlace) {
  G.CarSpeed = 10;
  Zombie& z = Put(0, "", 1016 - 8, 1032 + 30 - 8, 20);  // beside the car, within 64 of its centre
  z.PrevX = z.PrevY = 0;
  UpdateZombies();
  EXPECT_EQ(G.Zombies[0].HP, 20);
  EXPECT_EQ(G.Zombies[0].PrevX, G.Zombies[0].X);
  EXPECT_EQ(G.CarHP, 100);
}

struct ShoveCase {
  const char* name;
  float dx;  // boss centre relative to the car's centre before it walks 1 pixel right
  float freeze, carSpeed;
  float carMovedX;
  float bossHP, carHP;
};
void PrintTo(const ShoveCase& c, std::ostream* os) { *os << c.name; }

class BossShoveTest : public CarContactTest, public ::testing::WithParamInterface<ShoveCase> {};

TEST_P(BossShoveTest, BossShovesTheCarOrTakesTheBlowWhileFrozen) {
  const ShoveCase& c = GetParam();
  G.CarSpeed = c.carSpeed;
  G.FreezeTime = c.freeze;
  Zombie& boss = Put(0, "boss", 1016 + c.dx - 32, 1032 - 32, 1000);
  boss.Speed = 1;
  UpdateZombies();
  EXPECT_NEAR(G.CarX - 1000, c.carMovedX, 1e-3) << c.name;
  EXPECT_NEAR(G.CarY, 1000, 1e-3) << c.name;
  EXPECT_NEAR(G.Zombies[0].HP, c.bossHP, 1e-3) << c.name;
  EXPECT_NEAR(G.CarHP, c.carHP, 1e-3) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Shoves, BossShoveTest,
    ::testing::Values(
        // Standing car: pushed 2 pixels away, 1 body damage, gnawed 1/250.
        ShoveCase{"from the right", 30, 0, 0, -2, 1000, 100 - 1 - 1.0f / 250},
        ShoveCase{"from the left", -30, 0, 0, 2, 1000, 100 - 1 - 1.0f / 250},
        // The boss walks one pixel onto the car's centre: no direction to push, the car stays;
        // the rest of the shove still hurts.
        ShoveCase{"centres coincide", -1, 0, 0, 0, 1000, 100 - 1 - 1.0f / 250},
        // Frozen: the car bounces from 10 to -4 and the boss takes 4, then 0.4 for being hit.
        ShoveCase{"frozen boss", 30, 300, 10, -2, 1000 - 4 - 0.4f, 100 - 1.0f / 250}),
    [](const auto& info) {
      std::string n = info.param.name;
      for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

TEST_F(CarContactTest, FollowerNeverChasesTheCar) {
  Zombie& boss = Put(0, "boss", 1300, 1300, 1000);
  boss.Speed = 0;
  G.BossList = {0, 0};
  G.BossCount = 1;
  Zombie& z = Put(1, "", 1340, 1300, 20);
  z.Sight = 1000;  // the car is well within sight
  UpdateZombies();
  EXPECT_EQ(G.Zombies[1].FollowTag, ZombieKind("boss"));
  EXPECT_EQ(G.Zombies[1].Leader, 0);
  // Even with its boss gone it keeps away from the car.
  G.Zombies[0].HP = 0;
  G.Zombies[0].Alive = false;
  G.Zombies[1].HasTarget = false;
  UpdateZombies();
  EXPECT_EQ(G.Zombies[1].Leader, -1);
  EXPECT_NE(G.Zombies[1].TargetY, G.CarY + 32);
}

// ---- checkpoint area and bomb blast

struct AreaCase {
  const char* name;
  bool bomb;
  float dx, dy;  // zombie centre relative to the area's centre
  float hp;
  bool pushed;
  float hpAfter;
};
void PrintTo(const AreaCase& c, std::ostream* os) { *os << c.name; }

class AreaTest : public ZombieTest, public ::testing::WithParamInterface<AreaCase> {};

TEST_P(AreaTest, AreaPushesAndHurtsButNeverScores) {
  const AreaCase& c = GetParam();
  float cx = 1064, cy = 1064;
  if (c.bomb) {
    G.BombActive = true;
    G.ScrollX = -500;
    G.ScrollY = -600;
    G.BombX = cx + G.ScrollX;  // the blast keeps screen coordinates
    G.BombY = cy + G.ScrollY;
    G.BombInner = 100;
    G.BombOuter = 300;
  } else {
    G.CheckpointDone = true;
    G.CheckpointX = cx - 64;
    G.CheckpointY = cy - 64;
    G.CheckpointFade = 50;  // radius (100 - 50) * 1.28 + 64 = 128
  }
  G.CarSpeed = 10;  // fast, but far away: the area deals the blow
  G.ZombiesAlive = 15;
  Put(0, "", cx + c.dx - 8, cy + c.dy - 8, c.hp);
  UpdateZombies();
  const Zombie& z = G.Zombies[0];
  float moved = std::hypot(z.X - (cx + c.dx - 8), z.Y - (cy + c.dy - 8));
  EXPECT_EQ(moved > 0.5f, c.pushed) << c.name;
  EXPECT_NEAR(z.HP, c.hpAfter, 1e-4) << c.name;
  if (c.hpAfter <= 0) {
    EXPECT_EQ(G.ZombiesKilled, 1) << c.name;
    EXPECT_EQ(G.ScorePopups[0].Value, 0) << c.name;
    EXPECT_EQ(G.Nitro, 30) << c.name;
  } else if (c.pushed || c.hpAfter < c.hp) {
    EXPECT_EQ(z.TargetX, G.CarX + 16) << c.name;  // sent after the car
  }
}

INSTANTIATE_TEST_SUITE_P(
    Areas, AreaTest,
    ::testing::Values(AreaCase{"checkpoint", false, 40, 0, 20, true, 18.5f},
                      AreaCase{"checkpoint kills without score", false, 40, 0, 1, true, 0},
                      AreaCase{"outside the checkpoint", false, 200, 0, 20, false, 20},
                      AreaCase{"checkpoint centre", false, 0, 0, 20, false, 18.5f},
                      AreaCase{"bomb", true, 40, 0, 20, true, 10},
                      AreaCase{"bomb kills without score", true, 40, 0, 5, true, 0},
                      AreaCase{"bomb shock wave only", true, 250, 0, 20, true, 20},
                      AreaCase{"bomb centre", true, 0, 0, 20, false, 10}),
    [](const auto& info) {
      std::string n = info.param.name;
      for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

// ---- burning and death

TEST_F(ZombieTest, BurningZombieWastesAway) {
  Zombie& z = Put(0, "", 1000, 1000, 1);
  z.Burning = true;
  G.ZombiesAlive = 15;
  for (int f = 0; f < 19; ++f) UpdateZombies();
  EXPECT_TRUE(G.Zombies[0].Alive);
  // 1/20 a frame: gone after 20 frames (21 if the float sum stays a hair above 0).
  for (int f = 0; f < 2 && G.Zombies[0].Alive; ++f) UpdateZombies();
  EXPECT_FALSE(G.Zombies[0].Alive);
  EXPECT_EQ(G.ScorePopups[0].Value, 0);  // the car stood still
}

struct CorpseCase {
  const char* kind;
  float life;
  float dx;  // corpse position relative to the zombie's
  float angle;
};
void PrintTo(const CorpseCase& c, std::ostream* os) { *os << (*c.kind ? c.kind : "ordinary"); }

class CorpseKindTest : public ZombieTest, public ::testing::WithParamInterface<CorpseCase> {};

TEST_P(CorpseKindTest, DeathLeavesACorpseOfItsKind) {
  const CorpseCase& c = GetParam();
  Zombie& z = Put(3, c.kind, 1000, 1000, -1);
  z.Heading = 100;  // turns once towards its target (angle 0) before it dies: 95
  z.TintR = 205;
  G.BossList = {0, 3};
  G.BossCount = 1;
  G.ZombiesAlive = 15;
  rnd_.fallback = 0.5f;
  UpdateZombies();
  const Corpse& k = G.Corpses[0];
  EXPECT_EQ(k.Kind, c.kind);
  EXPECT_EQ(k.Life, c.life);
  EXPECT_EQ(k.X, G.Zombies[3].X + c.dx);
  EXPECT_EQ(k.Angle, c.angle);
  EXPECT_EQ(k.Picture, 5);
  EXPECT_EQ(k.TintR, std::string(c.kind) == "boss" ? 205 : 0);
  EXPECT_EQ(G.BossList[1], std::string(c.kind) == "boss" ? -1 : 3);
}

INSTANTIATE_TEST_SUITE_P(Kinds, CorpseKindTest,
                         ::testing::Values(CorpseCase{"", 950, -8, 180}, CorpseCase{"ghost", 400, 0, 180},
                                           CorpseCase{"boss", 950, 0, 80}));

TEST_F(ZombieTest, FiftySecondCorpseIsDropped) {
  for (int k = 0; k < kCorpseTop; ++k) G.Corpses[k].Life = 100;
  Put(0, "", 1000, 1000, -1);
  Put(1, "", 1100, 1000, -1);
  G.ZombiesAlive = 15;
  UpdateZombies();
  EXPECT_EQ(G.Corpses[kCorpseTop].Life, 950);  // the 51st takes the last slot
  EXPECT_EQ(G.Corpses[kCorpseTop].X, 1000 - 8);
  EXPECT_EQ(G.ZombiesKilled, 2);  // the 52nd died all the same, without a corpse
  EXPECT_EQ(UsedCorpses(), kCorpseTop + 1);
}

// ---- bookkeeping

TEST_F(ZombieTest, CapacityFollowsTheArrayAndTheLivingCount) {
  G.ZombieMax = 25;  // beyond the array
  G.ZombiesAlive = 15;
  UpdateZombies();
  EXPECT_EQ(G.ZombieMax, 20);
  SetSlots(1500);
  G.ZombiesAlive = 15;
  UpdateZombies();
  EXPECT_EQ(G.ZombieMax, 1015);
}

TEST_F(ZombieTest, RepairKeyActsThroughALivingZombie) {
  G.CarHP = 10;
  G.TireHP3 = 0;
  G.Gun1HP = -3;
  G.CarWrecked = true;
  G.Bumpers[0].Active = true;
  G.KeyR = true;
  G.ZombiesAlive = 15;
  UpdateZombies();
  EXPECT_EQ(G.CarHP, 10);  // nobody to carry it out
  Put(0, "", 1000, 1000);
  UpdateZombies();
  EXPECT_EQ(G.CarHP, 100);
  EXPECT_EQ(G.TireHP3, 100);
  EXPECT_EQ(G.Gun1HP, 100);
  EXPECT_FALSE(G.CarWrecked);
  EXPECT_FALSE(G.Bumpers[0].Active);
}

// ---- two zombies too close: the first steps off the second

struct SeparateCase {
  const char* name;
  float dx, dy;  // where the second stands, from the first
  bool pushed;
};
void PrintTo(const SeparateCase& c, std::ostream* os) { *os << c.name; }

class SeparateTest : public ZombieTest, public ::testing::WithParamInterface<SeparateCase> {};

TEST_P(SeparateTest, FirstStepsBackOnlyWithinSeventeen) {
  const SeparateCase& c = GetParam();
  Zombie& a = Put(0, "", 500, 500);
  Put(1, "", 500 + c.dx, 500 + c.dy);
  a.TargetAngle = 30;
  SeparateZombies(0, 1);
  const bool moved = a.X != 500 || a.Y != 500;
  EXPECT_EQ(moved, c.pushed);
  if (c.pushed) {
    EXPECT_NEAR(a.X, 500 + 3 * std::cos(-30 * M_PI / 180), 1e-3);
    EXPECT_NEAR(a.Y, 500 + 3 * std::sin(-30 * M_PI / 180), 1e-3);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Gaps, SeparateTest,
    ::testing::Values(SeparateCase{"on top", 0, 0, true}, SeparateCase{"just inside on x", 16.99f, 0, true},
                      SeparateCase{"seventeen on x", 17, 0, false}, SeparateCase{"just inside on -y", 0, -16.99f, true},
                      SeparateCase{"seventeen on -y", 0, -17, false},
                      // Each gap under seventeen, the distance over it.
                      SeparateCase{"diagonal outside", 13, -13, false}, SeparateCase{"diagonal inside", -12, 11, true},
                      SeparateCase{"far on x", 900, 3, false}, SeparateCase{"far on both", -400, 700, false}));

TEST_F(ZombieTest, StepsOffAPartnerWhereItsOwnStepThisFrameLeftIt) {
  rnd_.fallback = 0;  // every partner drawn is slot 0
  Zombie& walker = Put(0, "", 100, 100);
  walker.Speed = 5;     // along x, heading 0
  Put(1, "", 121, 100);  // 21 from the walker's place before the step, 16 after it
  G.ZombiesAlive = 15;  // nothing spawns
  UpdateZombies();
  EXPECT_EQ(G.Zombies[0].X, 105);
  EXPECT_EQ(G.Zombies[1].X, 124) << "steps 3 off the walker's new place";
}

TEST_F(ZombieTest, ZombieNeverStepsOffItself) {
  Zombie& a = Put(0, "", 500, 500);
  a.TargetAngle = 30;
  SeparateZombies(0, 0);
  EXPECT_EQ(a.X, 500);
  EXPECT_EQ(a.Y, 500);
}

}  // namespace
