// The car's driving step and its guns, through the recording engine stand-in.
#include <algorithm>
#include <cmath>
#include <ostream>

#include "car.h"
#include "fake_engine.h"

namespace {

class CarTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    Resize(G.ParticleArr, kParticleStartTop);
    Resize(G.SkidMarkArr, kSkidStartTop);
    G.CarX = 1000;
    G.CarY = 1000;
    G.CarMaxSpeed = 10;
    G.CarAccel = 1.0f / 20;
    G.DriftRate = 2;
    G.TireHP1 = G.TireHP2 = G.TireHP3 = G.TireHP4 = 100;
    G.CarHP = 100;
    G.Nitro = 30;
    G.BombCount = 1;
  }
  // Drives n frames on the spot: the position is put back so the car never reaches the border.
  void Drive(int n, float* lowest = nullptr, float* highest = nullptr) {
    for (int f = 0; f < n; ++f) {
      DriveCar();
      G.CarX = 1000;
      G.CarY = 1000;
      if (lowest) *lowest = std::min(*lowest, G.CarSpeed);
      if (highest) *highest = std::max(*highest, G.CarSpeed);
    }
  }
  int LiveParticles(int kind) const {
    return static_cast<int>(std::count_if(G.ParticleArr.begin(), G.ParticleArr.end(),
                                          [&](const Particle& p) { return p.Life > 0 && p.Kind == kind; }));
  }
};

struct SpeedCase {
  const char* name;
  bool up, down, turbo;
  float startSpeed;
  int warmUp;       // frames before the speed is watched
  int watched;      // frames watched
  float low, high;  // the speed stays inside [low, high] while watched
};
void PrintTo(const SpeedCase& c, std::ostream* os) { *os << c.name; }

class CarSpeedTest : public CarTest, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(CarSpeedTest, SpeedSettlesInItsBand) {
  const SpeedCase& c = GetParam();
  G.KeyUp = c.up;
  G.KeyDown = c.down;
  G.TurboKey = c.turbo;
  G.Nitro = 530;
  G.CarSpeed = c.startSpeed;
  float highest = c.startSpeed;
  Drive(c.warmUp, nullptr, &highest);
  float lo = 1e9f, hi = -1e9f;
  Drive(c.watched, &lo, &hi);
  EXPECT_GE(lo, c.low) << c.name;
  EXPECT_LE(hi, c.high) << c.name;
  if (c.turbo) {
    // Turbo adds 1/3 a frame only while the speed is below 13.
    EXPECT_LT(highest, 13 + 1.0f / 3) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Driving, CarSpeedTest,
    ::testing::Values(
        // Throttle climbs to the engine power (10) and then holds it.
        SpeedCase{"top speed", true, false, false, 0, 300, 200, 9.85f, 10.03f},
        // Turbo climbs past 10 and stays around 13.
        SpeedCase{"turbo", true, false, true, 0, 100, 300, 12.9f, 13.34f},
        // Reverse tops out at -EnginePower/2.
        SpeedCase{"reverse", false, true, false, 0, 300, 200, -5.06f, -4.94f}),
    [](const auto& info) {
      std::string n = info.param.name;
      std::replace(n.begin(), n.end(), ' ', '_');
      return n;
    });

TEST_F(CarTest, SpeedAboveTenBleedsWithoutTurbo) {
  G.KeyUp = true;
  G.CarSpeed = 12;
  DriveCar();
  // Above the engine power the throttle loses CarAccel, and the top-speed bleed takes 1/8.
  EXPECT_NEAR(G.CarSpeed, 12 - 0.05f - 0.125f, 1e-5);
  G.TurboKey = true;
  G.Nitro = 0;  // the key without fuel does not hold the speed either
  float before = G.CarSpeed;
  DriveCar();
  EXPECT_NEAR(G.CarSpeed, before - 0.05f - 0.125f, 1e-5);
}

TEST_F(CarTest, FiveFramesAtTheWorldsEdgeDestroyATyre) {
  G.CarX = 2600;  // every wear probe beyond the fence
  for (int f = 1; f <= 5; ++f) {
    DriveCar();
    EXPECT_FLOAT_EQ(G.TireHP1, 100 - 20.0f * f) << "frame " << f;
    EXPECT_FLOAT_EQ(G.TireHP4, 100 - 20.0f * f) << "frame " << f;
  }
  DriveCar();
  EXPECT_FLOAT_EQ(G.TireHP1, 0);  // a destroyed tyre loses nothing more
}

TEST_F(CarTest, OnlyTheProbesOutsideTheFenceWear) {
  // Nose pointing right at x just inside the fence: only the front probes stick out.
  G.CarX = 2560 - 16 - 20;
  DriveCar();
  EXPECT_FLOAT_EQ(G.TireHP1, 80);
  EXPECT_FLOAT_EQ(G.TireHP2, 80);
  EXPECT_FLOAT_EQ(G.TireHP3, 100);
  EXPECT_FLOAT_EQ(G.TireHP4, 100);
}

struct PowerCase {
  const char* name;
  float tire2, tire3, tire4, body;
  float power;
};
void PrintTo(const PowerCase& c, std::ostream* os) { *os << c.name; }

class CarPowerTest : public CarTest, public ::testing::WithParamInterface<PowerCase> {};

TEST_P(CarPowerTest, EnginePowerFollowsTheTyresAndBody) {
  const PowerCase& c = GetParam();
  G.TireHP2 = c.tire2;
  G.TireHP3 = c.tire3;
  G.TireHP4 = c.tire4;
  G.CarHP = c.body;
  G.CarWrecked = true;  // keeps the wreck out of the picture
  DriveCar();
  EXPECT_NEAR(G.EnginePower, c.power, 1e-4) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Tyres, CarPowerTest,
    ::testing::Values(PowerCase{"intact", 100, 100, 100, 100, 10},
                      PowerCase{"tyre 4 gone halves", 100, 100, 0, 100, 5},
                      PowerCase{"worn rear tyre", 100, 70, 100, 100, 10 - 10 * 0.1f},
                      PowerCase{"tyres 2 and 3 cut the engine", 0, 0, 100, 100, 0},
                      PowerCase{"tyres 2 and 4 do not", 0, 100, 0, 100, 5},
                      PowerCase{"tyres 3 and 4 with a body", 100, 0, 0, 100, 2.5f},
                      PowerCase{"tyres 3 and 4 without a body", 100, 0, 0, 0, 0},
                      PowerCase{"no body", 100, 100, 100, 0, 2.5f}),
    [](const auto& info) {
      std::string n = info.param.name;
      std::replace(n.begin(), n.end(), ' ', '_');
      return n;
    });

struct SmokeCase {
  float body;
  int kind3, kind4, kind5;
};
void PrintTo(const SmokeCase& c, std::ostream* os) { *os << "CarHP " << c.body; }

class CarSmokeTest : public CarTest, public ::testing::WithParamInterface<SmokeCase> {};

TEST_P(CarSmokeTest, DamageSmokeThresholds) {
  const SmokeCase& c = GetParam();
  G.CarHP = c.body;
  DriveCar();
  EXPECT_EQ(LiveParticles(3), c.kind3) << "CarHP " << c.body;
  EXPECT_EQ(LiveParticles(4), c.kind4) << "CarHP " << c.body;
  EXPECT_EQ(LiveParticles(5), c.kind5) << "CarHP " << c.body;
  EXPECT_EQ(LiveParticles(0), 1);  // the exhaust runs while the body holds
}

INSTANTIATE_TEST_SUITE_P(Body, CarSmokeTest,
                         ::testing::Values(SmokeCase{100, 0, 0, 0}, SmokeCase{29, 0, 0, 0}, SmokeCase{28.9f, 1, 0, 0},
                                           SmokeCase{15, 1, 0, 0}, SmokeCase{14.9f, 1, 1, 1}));

struct BumperCase {
  std::vector<float> stages;  // CarDamageStage of successive frames
  bool front, rear;
};
void PrintTo(const BumperCase& c, std::ostream* os) { for (float s : c.stages) *os << "stage " << s << " "; }

class CarBumperTest : public CarTest, public ::testing::WithParamInterface<BumperCase> {};

TEST_P(CarBumperTest, BumpersFallAtTheirStage) {
  const BumperCase& c = GetParam();
  G.CarSpeed = 4;
  for (float s : c.stages) {
    G.CarDamageStage = s;
    Drive(1);
  }
  EXPECT_EQ(G.Bumpers[0].Active, c.front);
  EXPECT_EQ(G.Bumpers[1].Active, c.rear);
}

INSTANTIATE_TEST_SUITE_P(Stages, CarBumperTest,
                         ::testing::Values(BumperCase{{1, 7}, false, false}, BumperCase{{7, 8}, false, true},
                                           BumperCase{{7, 8, 9}, true, true}, BumperCase{{7, 9}, true, false}));

TEST_F(CarTest, LooseBumperFliesOffAndStops) {
  G.CarSpeed = 4;
  G.CarDamageStage = 9;
  DriveCar();
  const BumperState& b = G.Bumpers[0];
  EXPECT_TRUE(b.Active);
  // Launched with the car's speed, then slowed by 0.25 a frame to a standstill.
  for (int f = 0; f < 40; ++f) DriveCar();
  EXPECT_EQ(b.Speed, 0);
  float x = b.X;
  DriveCar();
  EXPECT_EQ(b.X, x);
}

TEST_F(CarTest, WreckHappensOnce) {
  G.CarHP = 0;
  G.TireHP3 = G.TireHP4 = 0;
  G.ScrollX = -700;
  G.ScrollY = -650;
  DriveCar();
  EXPECT_TRUE(G.CarWrecked);
  EXPECT_EQ(G.TireHP1, 0);
  EXPECT_EQ(G.TireHP2, 0);
  EXPECT_TRUE(G.BombActive);
  EXPECT_EQ(G.BombCount, 0);
  float bx = G.BombX, by = G.BombY;
  // The blast starts at the car's centre on the screen (of the position before this frame's move).
  EXPECT_NEAR(bx, 1000 - 700 + 16, 1.0);
  EXPECT_NEAR(by, 1000 - 650 + 32, 1.0);
  G.BombActive = false;  // even with the blast over, no second one
  DriveCar();
  DriveCar();
  EXPECT_FALSE(G.BombActive);
  EXPECT_EQ(G.BombCount, 0);
}

TEST_F(CarTest, WreckUsesABombEvenWithNoneLeft) {
  G.BombCount = 0;
  G.CarHP = 0;
  G.TireHP3 = G.TireHP4 = 0;
  DriveCar();
  EXPECT_EQ(G.BombCount, -1);
}

TEST_F(CarTest, SmallDriftPersistsWhileMoving) {
  G.CarSpeed = 5;
  G.KeyUp = true;
  G.CarMoveAngle = 1;  // under the drift rate: the two steps of 2 cancel
  for (int f = 0; f < 20; ++f) {
    Drive(1);
    double gap = std::fmod(G.CarMoveAngle - G.CarAngle + 540.0, 360.0) - 180;
    ASSERT_NEAR(std::fabs(gap), 1, 1e-3) << "frame " << f;
  }
}

TEST_F(CarTest, MountedTyresFollowTheCarAndLooseOnesRollAway) {
  G.CarSpeed = 6;
  G.KeyUp = true;
  DriveCar();
  EXPECT_FALSE(G.Tires[2].Stopped);
  EXPECT_FLOAT_EQ(G.Tires[2].Speed, G.CarSpeed);
  G.TireHP3 = 0;
  G.KeyUp = false;
  rnd_.fallback = 0;
  for (int f = 0; f < 200 && G.Tires[2].Speed != 0; ++f) DriveCar();
  EXPECT_EQ(G.Tires[2].Speed, 0);
  DriveCar();
  EXPECT_TRUE(G.Tires[2].Stopped);
  // A repaired tyre is mounted again at once.
  G.TireHP3 = 50;
  DriveCar();
  EXPECT_FALSE(G.Tires[2].Stopped);
}

TEST_F(CarTest, GunsGetTheirHealthAtTheFirstStepAndAreDrawnMirrored) {
  G.CarAngle = 0;
  UpdateCarGuns();
  EXPECT_EQ(G.Gun1HP, 100);
  EXPECT_EQ(G.Gun2HP, 100);
  // Offset angle 0 is up: gun 1 sits 17 pixels above (CarX + 12, CarY + 16).
  EXPECT_NEAR(G.Gun1X, 1012, 1e-3);
  EXPECT_NEAR(G.Gun1Y, 1016 - 17, 1e-3);
  EXPECT_NEAR(G.Gun2X, 1012 + 8, 1e-3);
  EXPECT_NEAR(G.Gun2Y, 1016 + 18, 1e-3);
  EXPECT_EQ(G.Gun1Angle, -90);
  auto draws = eng_.Named("Draw");
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].args[8], 8);   // scaleWidth
  EXPECT_EQ(draws[1].args[8], -8);  // gun 2 mirrored
  EXPECT_EQ(draws[0].args[3], 64);
}

TEST_F(CarTest, BrokenGunShakesOnlyWhileItHasBullets) {
  UpdateCarGuns();
  G.Gun1HP = 0;
  G.Gun1Ammo = 0;
  float x = G.Gun1X, y = G.Gun1Y;
  G.CarX += 50;
  UpdateCarGuns();
  EXPECT_EQ(G.Gun1X, x);
  EXPECT_EQ(G.Gun1Y, y);
  G.Gun1Ammo = 5;
  UpdateCarGuns();
  EXPECT_NEAR(std::hypot(G.Gun1X - x, G.Gun1Y - y), 6, 1e-3);
}

}  // namespace
