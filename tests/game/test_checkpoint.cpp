// Checkpoint missions through the recording engine stand-in.
#include <cctype>
#include <cmath>
#include <ostream>
#include <string>

#include "checkpoint.h"
#include "fake_engine.h"

namespace {

// Drives the checkpoint missions frame by frame, with queued random draws deciding where a mission
// appears and which type it gets. A mission lives in G: while its type is empty the next
// UpdateCheckpoint creates one, later calls run its fade, time, hold or idle counters, and once it
// is done and faded out a further call pays it and empties the type again. Some tests play this
// path from creation, others write the mission fields into G and start in the middle. Exact frame
// counts matter, because several counters take effect one call after they reach their limit.
class CheckpointTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    G.CarX = 100;
    G.CarY = 100;
    G.Nitro = 30;
  }
  // Puts the ring's centre on the car's centre.
  void RingOnCar() {
    // The car's centre lies 16 and 32 pixels from its corner, the ring's 64 from its own. With the
    // car at (100, 100) the ring's corner becomes (52, 68).
    G.CheckpointX = G.CarX + 16 - 64;
    G.CheckpointY = G.CarY + 32 - 64;
  }
  void Frames(int n) {
    for (int f = 0; f < n; ++f) UpdateCheckpoint();
  }
};

struct NewMissionCase {
  float typeDraw, repairDraw;
  const char* type;
  float hold, reward, idle;
};
// GoogleTest finds this overload by argument type; without it a failing case would be printed as
// raw bytes.
void PrintTo(const NewMissionCase& c, std::ostream* os) { *os << "type " << c.type; }

class NewMissionTest : public CheckpointTest, public ::testing::WithParamInterface<NewMissionCase> {};

TEST_P(NewMissionTest, FirstFrameCreatesAMission) {
  const NewMissionCase& c = GetParam();
  // The draws are used in this order: x, y, type, repair station. Here 0.5 gives x 1024 and 0.25
  // gives y 512. A repair draw of 0.34 turns what would be type "1" into type "3".
  rnd_.queue = {0.5f, 0.25f, c.typeDraw, c.repairDraw};
  UpdateCheckpoint();
  EXPECT_EQ(G.CheckpointType, c.type);
  EXPECT_FLOAT_EQ(G.CheckpointX, 1024);
  EXPECT_FLOAT_EQ(G.CheckpointY, 512);
  EXPECT_EQ(G.CheckpointFade, 1);  // fading in from the first frame
  EXPECT_FALSE(G.CheckpointDone);
  EXPECT_EQ(G.CheckpointHold, c.hold);
  EXPECT_EQ(G.CheckpointReward, c.reward);
  EXPECT_EQ(G.CheckpointIdle, c.idle);
  if (std::string(c.type) == "3") {
    EXPECT_EQ(G.CheckpointTime, 0);
  } else {
    // The time depends on the distance from the car's corner to the ring's corner: about 1011.7
    // pixels, so 33.72 + 15, less 0.2 for this frame, leaves 48.52.
    float d = std::hypot(1024.0f - 100, 512.0f - 100);
    EXPECT_NEAR(G.CheckpointTime, d / 30 + 15 - 0.2f, 1e-3);  // one frame outside already counted
  }
  EXPECT_EQ(G.CheckpointPulse, 140);
}

// The idle value is the one left after the first frame: the car is away, so the repair station has
// already lost 0.25 of its 100.
INSTANTIATE_TEST_SUITE_P(Types, NewMissionTest,
                         ::testing::Values(NewMissionCase{0.2f, 0, "1", 0, 25, 0},
                                           NewMissionCase{0.7f, 0, "2", 50, 50, 0},
                                           NewMissionCase{0.2f, 0.34f, "3", 50, 0, 99.75f}));

// At 300 pixels the time starts at 300 / 30 + 15 = 25. After 120 frames of 0.2 about 1 is left,
// and rounding puts it just below, so the change to type "5" comes on frame 121.
TEST_F(CheckpointTest, ThreeHundredPixelMissionRunsAwayAfter121Frames) {
  rnd_.queue = {0.5f, 0.5f, 0.2f, 0};  // type "1" at (1024, 1024)
  G.CarX = 724;
  G.CarY = 1024;
  UpdateCheckpoint();
  ASSERT_EQ(G.CheckpointType, "1");
  Frames(119);
  EXPECT_EQ(G.CheckpointType, "1");
  EXPECT_LT(G.CheckpointTime, 1.0f);  // just below 1 after 120 frames of 0.2
  EXPECT_GT(G.CheckpointTime, 0.99f);
  EXPECT_EQ(G.CheckpointX, 1024);
  UpdateCheckpoint();  // frame 121
  EXPECT_EQ(G.CheckpointType, "5");
  EXPECT_EQ(G.CheckpointReward, 6);
  EXPECT_EQ(G.CheckpointHold, 20);
  EXPECT_NEAR(G.CheckpointTime, 20 - 0.2f, 1e-5);
  // Fully faded in, it flees at once: 2 pixels straight away from the car's corner.
  EXPECT_NEAR(G.CheckpointX, 1026, 1e-3);
  EXPECT_NEAR(G.CheckpointY, 1024, 1e-3);
}

// The idle count loses 0.25 a frame, so 100 lasts 400 frames. Reaching 0 does not close the
// station yet; the following call does.
TEST_F(CheckpointTest, RepairStationClosesAfter401FramesAway) {
  rnd_.queue = {0.5f, 0.5f, 0.2f, 0.34f};
  UpdateCheckpoint();
  ASSERT_EQ(G.CheckpointType, "3");
  Frames(399);
  EXPECT_FALSE(G.CheckpointDone);
  EXPECT_EQ(G.CheckpointIdle, 0);
  UpdateCheckpoint();  // frame 401
  EXPECT_TRUE(G.CheckpointDone);
  // It fades out by 3 a frame, then pays 30 nitro and nothing else.
  float ammo1 = G.Gun1Ammo;
  // A full fade of 100 needs 34 steps of 3, since 33 still leave 1. The pay-out waits for one more
  // call, which is why the type is still "3" here.
  Frames(34);
  EXPECT_EQ(G.CheckpointFade, 0);
  EXPECT_EQ(G.CheckpointType, "3");
  UpdateCheckpoint();
  EXPECT_EQ(G.CheckpointType, "");
  EXPECT_EQ(G.Nitro, 60);
  EXPECT_EQ(G.Gun1Ammo, ammo1);
  EXPECT_EQ(G.ScorePopups[0].Value, 0);
  UpdateCheckpoint();  // the next frame places a new mission
  EXPECT_NE(G.CheckpointType, "");
}

struct PayOutCase {
  const char* type;
  float reward;
  float time;
  float nitroBefore;
  float bullets;  // per gun
  int16_t points;
  float nitroAfter;
};
void PrintTo(const PayOutCase& c, std::ostream* os) { *os << "type " << c.type; }

class PayOutTest : public CheckpointTest, public ::testing::WithParamInterface<PayOutCase> {};

// Starting with the mission done and the fade at 0 makes this single call the paying one. It only
// empties the type; no new mission is placed in the same frame.
TEST_P(PayOutTest, RewardIsPaidWhenTheRingHasFaded) {
  const PayOutCase& c = GetParam();
  G.CheckpointType = c.type;
  G.CheckpointReward = c.reward;
  G.CheckpointTime = c.time;
  G.CheckpointDone = true;
  G.CheckpointFade = 0;
  G.CheckpointX = 1500;
  G.CheckpointY = 1500;
  G.Nitro = c.nitroBefore;
  G.Gun1Ammo = 10;
  G.Gun2Ammo = 20;
  UpdateCheckpoint();
  EXPECT_EQ(G.CheckpointType, "");
  EXPECT_FALSE(G.CheckpointDone);
  EXPECT_EQ(G.Gun1Ammo, 10 + c.bullets);
  EXPECT_EQ(G.Gun2Ammo, 20 + c.bullets);
  EXPECT_EQ(G.ScorePopups[0].Value, c.points);
  EXPECT_EQ(G.Nitro, c.nitroAfter);
}

// Each gun gets half the reward without the fraction, so 25 pays 12. Points are the remaining time
// rounded, 7.4 to 7 and 12.6 to 13. Nitro normally gains 30, but 0.5 is lifted to 50 instead of
// 30.5.
INSTANTIATE_TEST_SUITE_P(Rewards, PayOutTest,
                         ::testing::Values(PayOutCase{"1", 25, 7.4f, 30, 12, 7, 60},
                                           PayOutCase{"2", 50, 12.6f, 30, 25, 13, 60},
                                           PayOutCase{"3", 0, 0, 0.5f, 0, 0, 50},
                                           PayOutCase{"5", 6, 0, 30, 3, 0, 60}));

// Type "1" needs no hold, so one frame inside is enough. That frame takes nothing off the time
// either, which is still 30 after both calls.
TEST_F(CheckpointTest, EnteringFinishesTypeOneEvenWhileFadingIn) {
  G.CheckpointType = "1";
  G.CheckpointFade = 10;
  G.CheckpointTime = 30;
  RingOnCar();
  UpdateCheckpoint();
  EXPECT_TRUE(G.CheckpointDone);
  EXPECT_EQ(G.CheckpointFade, 11);  // the fade step ran before the car was found inside
  UpdateCheckpoint();
  EXPECT_EQ(G.CheckpointFade, 10);  // done: fading out
  EXPECT_EQ(G.CheckpointTime, 30);  // time stands still once done
}

// A hold of 50 is used up by 30 + 20 frames inside, and the mission is done only on the next one.
// The 10 frames away neither reduce nor reset it.
TEST_F(CheckpointTest, TypeTwoCountsFramesInsideAcrossVisits) {
  G.CheckpointType = "2";
  G.CheckpointHold = 50;
  G.CheckpointTime = 100;
  G.CheckpointFade = 100;
  RingOnCar();
  Frames(30);
  G.CarX += 500;  // away for a while: the count is kept
  Frames(10);
  G.CarX -= 500;
  Frames(20);
  EXPECT_FALSE(G.CheckpointDone);
  UpdateCheckpoint();  // the 51st frame inside
  EXPECT_TRUE(G.CheckpointDone);
}

TEST_F(CheckpointTest, RepairStationMendsWhatIsNotBroken) {
  G.CheckpointType = "3";
  G.CheckpointHold = 50;
  G.CheckpointIdle = 100;
  RingOnCar();
  G.CarHP = 99.8f;
  G.TireHP1 = 0;
  G.TireHP2 = 50;
  G.TireHP3 = 98.8f;
  G.TireHP4 = 100;
  G.Gun1HP = -5;
  G.Gun2HP = 50;
  G.Gun1Ammo = 0;
  // Twenty frames add 0.5 each to body, tyres and guns, so 50 becomes 60, while the gun gains one
  // bullet a frame. The hold of 50 outlasts them. Tyre 3 goes from 98.8 to 99.3 in one step and
  // then stops, and the body is capped at 100.
  Frames(20);
  EXPECT_EQ(G.CarHP, 100);
  EXPECT_EQ(G.TireHP1, 0);  // a flat tyre stays flat
  EXPECT_FLOAT_EQ(G.TireHP2, 60);
  EXPECT_FLOAT_EQ(G.TireHP3, 99.3f);  // stops once at 99 or more
  EXPECT_EQ(G.TireHP4, 100);
  EXPECT_EQ(G.Gun1HP, 0);  // a broken gun is only raised to 0
  EXPECT_FLOAT_EQ(G.Gun2HP, 60);
  EXPECT_EQ(G.Gun1Ammo, 20);
}

struct FleeCase {
  const char* name;
  const char* type;
  float x, y, fade;
  float carX, carY;
  float dx;  // expected move in x (the car sits level with the ring)
};
void PrintTo(const FleeCase& c, std::ostream* os) { *os << c.name; }

class FleeTest : public CheckpointTest, public ::testing::WithParamInterface<FleeCase> {};

// The direction is taken between the two corners, not the centres, so a car with the same y as the
// ring pushes it along x only and y must not change.
TEST_P(FleeTest, FleeingRingsMoveOnlyInsideTheirBox) {
  const FleeCase& c = GetParam();
  G.CheckpointType = c.type;
  G.CheckpointX = c.x;
  G.CheckpointY = c.y;
  G.CheckpointFade = c.fade;
  G.CheckpointTime = 20;
  G.CheckpointHold = 20;
  G.CheckpointIdle = 100;
  G.CarX = c.carX;
  G.CarY = c.carY;
  UpdateCheckpoint();
  EXPECT_NEAR(G.CheckpointX, c.x + c.dx, 1e-3) << c.name;
  EXPECT_NEAR(G.CheckpointY, c.y, 1e-3) << c.name;
}

// A repair station flees at 1 pixel a frame, a type "5" ring at 2. A fade of 98 is still too low
// after this frame's step. The box ends earlier in y than in x: 2048 already stops a ring there,
// while x stops at 2304.
INSTANTIATE_TEST_SUITE_P(
    Rings, FleeTest,
    ::testing::Values(FleeCase{"repair station", "3", 1000, 1000, 100, 500, 1000, 1},
                      FleeCase{"runaway", "5", 1000, 1000, 100, 500, 1000, 2},
                      FleeCase{"runaway from the right", "5", 1000, 1000, 100, 1500, 1000, -2},
                      FleeCase{"type 1 stays", "1", 1000, 1000, 100, 500, 1000, 0},
                      FleeCase{"fading in", "5", 1000, 1000, 98, 500, 1000, 0},
                      FleeCase{"past the x edge", "5", 2304, 1000, 100, 500, 1000, 0},
                      FleeCase{"past the y edge", "5", 1000, 2048, 100, 500, 2048, 0},
                      FleeCase{"y inside 2304 but not 2048", "5", 1000, 2100, 100, 500, 2100, 0},
                      // The car's corner on the ring's corner: no direction, the ring waits.
                      FleeCase{"corners coincide", "5", 1000, 1000, 100, 1000, 1000, 0}),
    [](const auto& info) {
      std::string n = info.param.name;
      // GoogleTest accepts only letters, digits and underscores in these names, so "type 1 stays"
      // becomes "type_1_stays". The cast matters because isalnum is undefined for negative char
      // values.
      for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

TEST_F(CheckpointTest, PulseRunsFrom140DownInStepsOf5) {
  G.CheckpointType = "1";
  G.CheckpointTime = 50;
  G.CheckpointX = 2000;
  G.CheckpointY = 2000;
  UpdateCheckpoint();
  EXPECT_EQ(G.CheckpointPulse, 140);
  // 27 steps of 5 take 140 down to 5. The next call starts again at 140 instead of showing 0, so a
  // cycle lasts 28 frames.
  Frames(27);
  EXPECT_EQ(G.CheckpointPulse, 5);
  UpdateCheckpoint();
  EXPECT_EQ(G.CheckpointPulse, 140);
}

}  // namespace
