// The effect pools: particles, skid marks, blood splats and flying score numbers.
#include <algorithm>

#include "effects.h"
#include "fake_engine.h"
#include "steps.h"

namespace {

class EffectsTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    // Start values go in before the call log is cleared, so each test counts only the engine calls
    // it causes itself.
    SetStartValues();
    eng_.ClearCalls();
  }
  int LiveParticles() const {
    return static_cast<int>(std::count_if(G.ParticleArr.begin(), G.ParticleArr.end(),
                                          [](const Particle& p) { return p.Life > 0; }));
  }
  int LiveSplats() const {
    return static_cast<int>(std::count_if(G.BloodSplats.begin(), G.BloodSplats.end(),
                                          [](const BloodSplat& b) { return b.Life > 0; }));
  }
};

TEST_F(EffectsTest, ScoreNumberAboveTheScreenIsBankedOnItsThirdMove) {
  G.ScrollY = 60;
  // Scroll is added before the clamp: -500 + 60 is still above the screen and becomes 0, whereas
  // clamping first would give 60.
  AddScorePopup(7, 100, -500, 5);
  ASSERT_EQ(G.ScorePopups[0].Value, 7);
  EXPECT_EQ(G.ScorePopups[0].Y, 0);
  EXPECT_EQ(G.ScorePopups[0].X, 100 + G.ScrollX);
  MoveScorePopups();
  MoveScorePopups();
  EXPECT_EQ(G.Score, 0);
  // Two moves of 5 bring Y from 0 to -10, which is not yet far enough to bank the points.
  EXPECT_NEAR(G.ScorePopups[0].Y, -10, 1e-4);
  MoveScorePopups();
  EXPECT_EQ(G.Score, 7);
  EXPECT_EQ(G.ScorePopups[0].Value, 0);
}

TEST_F(EffectsTest, ScoreNumberPositionIsClampedToTheScreen) {
  AddScorePopup(1, 5000, 5000, 10);
  EXPECT_EQ(G.ScorePopups[0].X, 770);
  EXPECT_EQ(G.ScorePopups[0].Y, 570);
  EXPECT_EQ(G.ScorePopups[0].Angle, 270);
}

TEST_F(EffectsTest, TwentySecondScoreNumberGoesStraightIntoTheScore) {
  // Twenty-one numbers fill the pool, and as none has moved the score stays at 0. The next one
  // finds no slot and is added at once.
  for (int i = 0; i < 21; ++i) AddScorePopup(2, 400, 300, 1);
  EXPECT_EQ(G.Score, 0);
  AddScorePopup(5, 400, 300, 1);
  EXPECT_EQ(G.Score, 5);
  AddScorePopup(0, 400, 300, 1);  // nothing to add
  EXPECT_EQ(G.Score, 5);
}

TEST_F(EffectsTest, ScoreValueIsRoundedHalfToEven) {
  // 2.5 is the telling case: rounding halves upward would give 3, while 3.5 becomes 4 either way.
  AddScorePopup(2.5f, 0, 300, 1);
  AddScorePopup(3.5f, 0, 300, 1);
  EXPECT_EQ(G.ScorePopups[0].Value, 2);
  EXPECT_EQ(G.ScorePopups[1].Value, 4);
}

TEST_F(EffectsTest, BloodDropDiesAtLifeTwentyLeavingASplatSometimes) {
  for (float r : {0.5f, 0.0f}) {  // floor(r * 3) = 1 leaves a splat, 0 does not
    ResetGameState();
    SetStartValues();
    rnd_.fallback = r;
    // Both fade rates are 1, so 29 steps take Life from 50 to 21 and the thirtieth reaches 20,
    // where the drop dies.
    SpawnParticle(2, 500, 500, 0, 0, 50, 1, 1, 0, 0);
    for (int step = 0; step < 29; ++step) DrawParticles(0);
    ASSERT_EQ(LiveParticles(), 1);
    EXPECT_FLOAT_EQ(G.ParticleArr[0].Life, 21);
    DrawParticles(0);
    EXPECT_EQ(LiveParticles(), 0);
    EXPECT_EQ(LiveSplats(), r == 0.5f ? 1 : 0) << r;
    EXPECT_EQ(G.BloodCount, r == 0.5f ? 1 : 0);
  }
}

TEST_F(EffectsTest, ParticleFadesFastAboveFiftyThenSlow) {
  // The fast rate 2 takes 52 to 50. As 50 itself is not above the limit, the slow rate 0.5 follows
  // and gives 49.5.
  SpawnParticle(3, 0, 0, 0, 0, 52, 2, 0.5f, 0, 0);
  DrawParticles(0);
  EXPECT_FLOAT_EQ(G.ParticleArr[0].Life, 50);
  DrawParticles(0);
  EXPECT_FLOAT_EQ(G.ParticleArr[0].Life, 49.5f);
}

TEST_F(EffectsTest, ParticleMovesSpinsAndGrows) {
  SpawnParticle(3, 100, 100, 90, 4, 100, 1, 1, 3, 2);
  // The starting rotation is not passed in, so it is read first and only the change is checked.
  float rot = G.ParticleArr[0].Rotation;
  DrawParticles(0);
  EXPECT_NEAR(G.ParticleArr[0].X, 100, 1e-4);
  EXPECT_NEAR(G.ParticleArr[0].Y, 104, 1e-4);
  EXPECT_FLOAT_EQ(G.ParticleArr[0].Rotation, rot + 3);
  EXPECT_FLOAT_EQ(G.ParticleArr[0].Size, 2);
}

TEST_F(EffectsTest, KindsZeroOneAndSixAreDrawnOnlyInTheFirstPass) {
  for (int kind = 0; kind <= 8; ++kind) {
    // A fresh state per kind leaves one live particle, so the draw count is the number of passes
    // that show it.
    ResetGameState();
    SetStartValues();
    eng_.ClearCalls();
    SpawnParticle(static_cast<int16_t>(kind), 400, 300, 0, 0, 100, 1, 1, 0, 0);
    DrawParticles(0);
    DrawParticles(-1);
    size_t expected = (kind == 0 || kind == 1 || kind == 6) ? 1 : 2;
    EXPECT_EQ(eng_.Count("Draw"), expected) << "kind " << kind;
    // Every picture is tinted and the tint is put back afterwards.
    auto tints = eng_.Named("AmbientColor");
    ASSERT_FALSE(tints.empty());
    EXPECT_EQ(tints.back().args, (std::vector<double>{255, 255, 255}));
  }
}

TEST_F(EffectsTest, ParticleArrayGrowsWhenFullToItsTop) {
  for (int i = 0; i < 200; ++i) SpawnParticle(3, 0, 0, 0, 0, 100, 1, 1, 0, 0);
  // Drawing refreshes ParticleCount, which SpawnParticle goes by when it decides to grow, so this
  // call must come before the next spawn.
  DrawParticles(0);
  EXPECT_EQ(G.ParticleCount, 200);
  SpawnParticle(3, 0, 0, 0, 0, 100, 1, 1, 0, 0);
  EXPECT_EQ(UBound(G.ParticleArr), 210);
  EXPECT_EQ(G.ParticleCount, 0);
  EXPECT_EQ(LiveParticles(), 201);
}

TEST_F(EffectsTest, ParticleArrayShrinksWithoutDroppingLiveRecords) {
  for (int i = 0; i < 5; ++i) SpawnParticle(3, 0, 0, 0, 0, 100, 1, 1, 0, 0);
  // This live record sits far above the five packed at the bottom: trimming must stop at index 150
  // although only six are in use.
  G.ParticleArr[150].Life = 100;
  G.ParticleArr[150].Kind = 3;
  DrawParticles(0);
  ASSERT_EQ(G.ParticleCount, 6);
  DrawParticles(-1);
  EXPECT_EQ(UBound(G.ParticleArr), 150);
  EXPECT_EQ(LiveParticles(), 6);
}

TEST_F(EffectsTest, SkidMarkWidthFollowsTheSpeed) {
  // The widths fit 5 + IntDiv(speed, 2), capped at 11: 11.5 rounds to 12 and gives 5 + 6, while
  // 10.5 rounds to 10 and gives 5 + 5.
  struct Case { float speed; float width; } cases[] = {{3.01f, 6}, {5, 7}, {10.5f, 10}, {11.5f, 11}, {20, 11}};
  for (auto c : cases) {
    G.SkidMarkArr.assign(101, SkidMark{});
    G.CarSpeed = c.speed;
    AddSkidMark(10, 20, 45);
    EXPECT_EQ(G.SkidMarkArr[0].Width, c.width) << c.speed;
    EXPECT_EQ(G.SkidMarkArr[0].Life, 100);
    EXPECT_EQ(G.SkidMarkArr[0].Angle, 45);
  }
}

TEST_F(EffectsTest, NoSkidMarkAtThreeOrSlower) {
  G.CarSpeed = 3;
  AddSkidMark(10, 20, 45);
  EXPECT_EQ(G.SkidMarkArr[0].Life, 0);
  DrawSkidMarks();
  EXPECT_EQ(eng_.Count("Draw"), 0u);
}

TEST_F(EffectsTest, SkidMarkUnderTurboIsMarked) {
  G.CarSpeed = 8;
  G.TurboKey = true;
  AddSkidMark(0, 0, 0);
  // The key stays down, yet without nitro the second mark is an ordinary one.
  G.Nitro = 0;
  AddSkidMark(0, 0, 0);
  EXPECT_TRUE(G.SkidMarkArr[0].Turbo);
  EXPECT_FALSE(G.SkidMarkArr[1].Turbo);
}

TEST_F(EffectsTest, LayingMarksTrimsAFreeTopOneAtATime) {
  G.CarSpeed = 8;
  AddSkidMark(0, 0, 0);
  AddSkidMark(0, 0, 0);
  // Each call drops the top slot if it is free, so two calls take the top from 100 to 98.
  EXPECT_EQ(UBound(G.SkidMarkArr), 98);
  EXPECT_EQ(G.SkidMarkArr[1].Life, 100);
}

TEST_F(EffectsTest, HundredLiveSkidMarksGrowTheArrayTo110) {
  G.CarSpeed = 8;
  for (int i = 0; i < 100; ++i) G.SkidMarkArr[i].Life = 100;
  DrawSkidMarks();
  EXPECT_EQ(G.SkidMarkCount, 100);
  AddSkidMark(0, 0, 0);
  EXPECT_EQ(UBound(G.SkidMarkArr), 110);
}

TEST_F(EffectsTest, SkidMarksBeyondTheSixtyFifthFadeFastWhileTheCarIsFast) {
  G.CarSpeed = 8;
  for (int i = 0; i < 70; ++i) {
    G.SkidMarkArr[i].Life = 100;
    G.SkidMarkArr[i].Width = 9;
  }
  DrawSkidMarks();
  // Index 64 is the sixty-fifth mark and loses 0.125; index 65 is the first to lose 2.
  EXPECT_FLOAT_EQ(G.SkidMarkArr[64].Life, 99.875f);
  EXPECT_FLOAT_EQ(G.SkidMarkArr[65].Life, 98);
  auto draws = eng_.Named("Draw");
  ASSERT_EQ(draws.size(), 70u);
  EXPECT_EQ(draws[0].args[5], 50);  // alpha at most 50
  EXPECT_EQ(draws[0].args[3], 9);   // height = width
}

TEST_F(EffectsTest, BloodSplatFadesFasterOffScreen) {
  AddBloodSplat(100, 100, 30);     // on screen with no scroll
  AddBloodSplat(5000, 5000, 30);   // off screen
  DrawBloodSplats();
  EXPECT_FLOAT_EQ(G.BloodSplats[0].Life, 299.9f);
  EXPECT_FLOAT_EQ(G.BloodSplats[1].Life, 299.75f);
  auto draws = eng_.Named("Draw");
  // The splat off screen still ages but is not drawn.
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].args[5], 30);
  // One fade of 0.1 takes 0.05 below zero, so only the off-screen splat is left in the count.
  G.BloodSplats[0].Life = 0.05f;
  DrawBloodSplats();
  EXPECT_EQ(G.BloodCount, 1);
}

}  // namespace
