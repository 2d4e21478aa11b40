// The crate, its bonuses, the bomb blast and the two banners, through the recording engine.
#include <cmath>

#include "test_crates_fixture.h"

#include "steps.h"
#include "system.h"

namespace {

using CrateTest = CrateBulletTest;

// ---- placing a crate

struct ChoiceCase {
  const char* name;
  float r;            // the draw that picks the bonus
  float gun1, gun2;   // gun health at placement
  const char* bonus;
};

class CrateChoiceTest : public CrateTest, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(CrateChoiceTest, NewCrateHoldsTheDrawnBonus) {
  const ChoiceCase& c = GetParam();
  G.Gun1HP = c.gun1;
  G.Gun2HP = c.gun2;
  rnd_.queue = {0.0f, 0.9999999f, c.r};
  UpdateCrate();
  EXPECT_EQ(G.CrateBonus, c.bonus);
  EXPECT_FLOAT_EQ(G.CrateX, 128);
  EXPECT_FLOAT_EQ(G.CrateY, 2047);
  EXPECT_FLOAT_EQ(G.CrateHP, 100);
  EXPECT_FLOAT_EQ(G.BonusDelay, 50);
}

INSTANTIATE_TEST_SUITE_P(
    Bonuses, CrateChoiceTest,
    ::testing::Values(ChoiceCase{"repair", 0.1f, 100, 100, "repair"}, ChoiceCase{"nitro", 0.3f, 100, 100, "nitro"},
                      ChoiceCase{"froze", 0.5f, 100, 100, "froze"}, ChoiceCase{"bomb", 0.7f, 100, 100, "bomb"},
                      ChoiceCase{"bullets", 0.9f, 100, 100, "bullets"},
                      ChoiceCase{"one_gun_left", 0.9f, -10, 20, "bullets"},
                      ChoiceCase{"both_guns_gone", 0.9f, 0, 0, "repair"},
                      ChoiceCase{"guns_cancel_out", 0.9f, -5, 5, "repair"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CrateTest, NoBulletsCrateWithBothGunsGone) {
  G.Gun1HP = 0;
  G.Gun2HP = -3;
  for (int i = 0; i < 500; ++i) {
    rnd_.queue = {(i % 97) / 97.0f, (i % 89) / 89.0f, i / 500.0f};
    G.CrateHP = 0;
    G.CrateBonus = "";
    UpdateCrate();
    ASSERT_NE(G.CrateBonus, "bullets") << "draw " << i;
    ASSERT_GE(G.CrateX, 128);
    ASSERT_LE(G.CrateX, 2047);
    ASSERT_EQ(G.CrateX, std::floor(G.CrateX));
  }
}

TEST_F(CrateTest, BrokenCrateWithItsBonusIsNotReplaced) {
  PutCrate(500, 500, "nitro", 0);
  UpdateCrate();
  EXPECT_FLOAT_EQ(G.CrateX, 500);
  EXPECT_EQ(G.CrateBonus, "nitro");
  EXPECT_EQ(DrawsOf("crate_broken").size(), 1u);
  EXPECT_TRUE(DrawsOf("crate").empty());
}

// ---- ramming, sliding, the blast

struct RamCase {
  const char* name;
  float speed;
  float dir;    // CrateDir after the blow (r = 0.5 for every draw)
  float hp;     // CrateHP after the blow
  float slide;  // CrateSlide after the frame's slide step
};

class CrateRamTest : public CrateTest, public ::testing::WithParamInterface<RamCase> {};

TEST_P(CrateRamTest, BlowSendsTheCrateAlongTheCarsTravel) {
  const RamCase& c = GetParam();
  PutCrate(1000, 1000, "bomb");
  CarOnCrate();
  G.CarSpeed = c.speed;
  G.CarMoveAngle = 30;
  rnd_.fallback = 0.5f;
  UpdateCrate();
  EXPECT_FLOAT_EQ(G.CrateHP, c.hp);
  EXPECT_FLOAT_EQ(G.CrateDir, c.dir);
  EXPECT_NEAR(G.CrateSlide, c.slide, 1e-5);
  // Moved by the slide along offset angle CrateDir (travel angle CrateDir - 90).
  double a = (c.dir - 90) * M_PI / 180;
  EXPECT_NEAR(G.CrateX, 1000 + c.slide * std::cos(a), 1e-3);
  EXPECT_NEAR(G.CrateY, 1000 + c.slide * std::sin(a), 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Speeds, CrateRamTest,
                         ::testing::Values(
                             // 11 pixels a frame, tumbling: -0.2 twice in the frame.
                             RamCase{"forward", 10, 120, 80, 10.6f},
                             RamCase{"reverse", -4, 300, 92, 4.6f},
                             // A slow push below 3 only loses 0.2.
                             RamCase{"crawl", 1, 120, 98, 1.8f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CrateTest, FiveBlowsAtTenBreakTheCrate) {
  PutCrate(1000, 1000, "bomb");
  G.CarSpeed = 10;
  rnd_.fallback = 0.5f;
  for (int i = 0; i < 5; ++i) {
    ASSERT_GT(G.CrateHP, 0);
    CarOnCrate();
    UpdateCrate();
  }
  EXPECT_FLOAT_EQ(G.CrateHP, 0);
}

TEST_F(CrateTest, SlideTumblesAboveThreeAndStops) {
  PutCrate(1000, 1000, "bomb");
  G.CrateSlide = 4.9f;
  G.CrateDir = 90;
  rnd_.fallback = 0.5f;  // the wobble adds 0, the tumble adds 180
  UpdateCrate();
  EXPECT_NEAR(G.CrateSlide, 4.5, 1e-5);
  EXPECT_FLOAT_EQ(G.CrateSpin, 180);
  EXPECT_NEAR(G.CrateX, 1004.5, 1e-3);  // offset angle 90 slides to the right
  for (int i = 0; i < 60; ++i) UpdateCrate();
  EXPECT_FLOAT_EQ(G.CrateSlide, 0);
  EXPECT_FLOAT_EQ(G.CrateSpin, 180 * 5);  // tumbled while above 3: 4.9, 4.5, 4.1, 3.7, 3.3
  G.CrateSlide = 3;  // exactly 3 no longer tumbles
  UpdateCrate();
  EXPECT_FLOAT_EQ(G.CrateSpin, 180 * 5);
  EXPECT_NEAR(G.CrateSlide, 2.8, 1e-5);
}

TEST_F(CrateTest, BlastBreaksTheCrateWhereTheViewPutsIt) {
  PutCrate(1000, 1000, "bomb");
  G.ScrollX = -600;
  G.ScrollY = -700;
  // Started at the crate's screen position; the view then moves 100 pixels.
  BombBlast(true, 1008 + G.ScrollX, 1008 + G.ScrollY);
  G.ScrollX -= 100;
  G.BombOuter = 100;
  UpdateCrate();
  EXPECT_GT(G.CrateHP, 0);  // the blast's world centre moved 100 pixels away with the view
  G.BombOuter = 101;
  UpdateCrate();
  EXPECT_FLOAT_EQ(G.CrateHP, 0);
}

// ---- bonus pick-up

TEST_F(CrateTest, BonusWaitsFiftyFramesAfterTheBreak) {
  PutCrate(800, 800, "bomb", 0);
  CarOnCrate();
  G.BombCount = 1;
  for (int f = 1; f <= 50; ++f) {
    UpdateCrate();
    ASSERT_EQ(G.BombCount, 1) << "frame " << f;
  }
  UpdateCrate();
  EXPECT_EQ(G.BombCount, 2);
  EXPECT_EQ(G.CrateBonus, "");
  rnd_.fallback = 0.5f;
  UpdateCrate();  // a new crate the next frame
  EXPECT_FLOAT_EQ(G.CrateHP, 100);
  EXPECT_EQ(G.CrateBonus, "froze");
}

TEST_F(CrateTest, PickUpNeedsTheCarWithin48) {
  PutCrate(800, 800, "bomb", 0);
  G.BonusDelay = 0;
  G.BombCount = 0;
  CarOnCrate();
  G.CarX += 48;  // exactly 48 away: not yet
  UpdateCrate();
  EXPECT_EQ(G.BombCount, 0);
  G.CarX -= 0.5f;
  UpdateCrate();
  EXPECT_EQ(G.BombCount, 1);
}

struct RepairCase {
  float carHP, carAfter;
  float tire, tireAfter;
  float gun, gunAfter;
};

class RepairTest : public CrateTest, public ::testing::WithParamInterface<RepairCase> {};

TEST_P(RepairTest, RepairAddsTwentyFiveWithItsCaps) {
  const RepairCase& c = GetParam();
  PutCrate(800, 800, "repair", 0);
  G.BonusDelay = 0;
  CarOnCrate();
  G.CarHP = c.carHP;
  G.TireHP1 = G.TireHP2 = G.TireHP3 = G.TireHP4 = c.tire;
  G.Gun1HP = G.Gun2HP = c.gun;
  UpdateCrate();
  EXPECT_FLOAT_EQ(G.CarHP, c.carAfter);
  for (float t : {G.TireHP1, G.TireHP2, G.TireHP3, G.TireHP4}) EXPECT_FLOAT_EQ(t, c.tireAfter);
  EXPECT_FLOAT_EQ(G.Gun1HP, c.gunAfter);
  EXPECT_FLOAT_EQ(G.Gun2HP, c.gunAfter);
  EXPECT_EQ(G.CrateBonus, "");
}

INSTANTIATE_TEST_SUITE_P(Caps, RepairTest,
                         ::testing::Values(RepairCase{74, 99, 50, 75, -30, 25},     // 99 is not above 99
                                           RepairCase{74.5f, 100, 76, 100, 0, 25},  // 99.5 is
                                           RepairCase{80, 100, 100, 100, 90, 100}, RepairCase{0, 25, 0, 25, 75, 100}));

TEST_F(CrateTest, BonusEffects) {
  struct Case {
    const char* bonus;
    std::function<void()> check;
  };
  const Case cases[] = {
      {"nitro", [] { EXPECT_FLOAT_EQ(G.Nitro, 180); EXPECT_TRUE(G.NitroTextShow); }},
      {"froze", [] { EXPECT_FLOAT_EQ(G.FreezeTime, 700); EXPECT_TRUE(G.FreezeTextShow); }},
      {"bomb", [] { EXPECT_EQ(G.BombCount, 2); }},
      // Gun 1 is gone: only gun 2 gets 100 + r * 100.
      {"bullets", [] { EXPECT_FLOAT_EQ(G.Gun1Ammo, 10); EXPECT_FLOAT_EQ(G.Gun2Ammo, 10 + 125); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bonus);
    G.Nitro = 30;
    G.FreezeTime = 1;  // counted down to 0 before the pick-up
    G.BombCount = 1;
    G.Gun1HP = 0;
    G.Gun2HP = 40;
    G.Gun1Ammo = G.Gun2Ammo = 10;
    G.NitroTextShow = G.FreezeTextShow = false;
    PutCrate(800, 800, c.bonus, 0);
    G.BonusDelay = 0;
    CarOnCrate();
    rnd_.fallback = 0.25f;
    UpdateCrate();
    c.check();
  }
  // A bomb picked up with a full stock keeps the stock at its limit.
  G.BombCount = 32767;
  PutCrate(800, 800, "bomb", 0);
  G.BonusDelay = 0;
  CarOnCrate();
  UpdateCrate();
  EXPECT_EQ(G.BombCount, 32767);
}

TEST_F(CrateTest, FreezeCountsDownOnceAFrame) {
  PutCrate(500, 500, "bomb");
  G.FreezeTime = 3;
  for (float expected : {2.0f, 1.0f, 0.0f, 0.0f}) {
    UpdateCrate();
    EXPECT_FLOAT_EQ(G.FreezeTime, expected);
  }
}

// ---- drawing the crate and the bonus

TEST_F(CrateTest, WholeCrateWithItsYellowGlow) {
  PutCrate(500, 400, "bomb");
  G.ScrollX = -100;
  G.ScrollY = -50;
  G.CrateDir = 10;
  G.CrateSpin = 5;
  UpdateCrate();
  auto crate = DrawsOf("crate");
  ASSERT_EQ(crate.size(), 1u);
  EXPECT_EQ(crate[0].args, (std::vector<double>{400, 350, 32, 32, 15, 100, 0, 0, 16, 16, -1, -1}));
  auto glow = DrawsOf("particles");
  ASSERT_EQ(glow.size(), 1u);
  EXPECT_EQ(glow[0].args, (std::vector<double>{346, 296, 32, 32, 0, 30, 0, 0, 128, 128, -1, -1}));
  // Tinted yellow for the glow only.
  auto tints = eng_.Named("AmbientColor");
  ASSERT_EQ(tints.size(), 2u);
  EXPECT_EQ(tints[0].args, (std::vector<double>{200, 200, 0}));
  EXPECT_EQ(tints[1].args, (std::vector<double>{255, 255, 255}));
}

struct PictureCase {
  const char* bonus;
  const char* tex;
  double dx, dy, w, srcX, scaleW, scaleH;
};

class BonusPictureTest : public CrateTest, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(BonusPictureTest, ReadyPictureAtRestSize) {
  const PictureCase& c = GetParam();
  PutCrate(500, 400, c.bonus, 0);
  G.BonusDelay = 1;  // ready after this frame's count-down
  UpdateCrate();
  // The green ready glow first.
  auto glow = DrawsOf("particles");
  ASSERT_FALSE(glow.empty());
  EXPECT_EQ(glow[0].args[0], 476);
  EXPECT_EQ(glow[0].args[5], 40);
  auto pic = DrawsOf(c.tex);
  ASSERT_FALSE(pic.empty());
  const auto& a = pic.back().args;
  EXPECT_DOUBLE_EQ(a[0], 500 + c.dx);
  EXPECT_DOUBLE_EQ(a[1], 400 + c.dy);
  EXPECT_DOUBLE_EQ(a[2], c.w);
  EXPECT_EQ(a[5], 100);  // fully faded in
  EXPECT_DOUBLE_EQ(a[6], c.srcX);
  EXPECT_DOUBLE_EQ(a[8], c.scaleW);
  EXPECT_DOUBLE_EQ(a[9], c.scaleH);
}

INSTANTIATE_TEST_SUITE_P(Pictures, BonusPictureTest,
                         ::testing::Values(PictureCase{"repair", "tool_repair", -8, -8, 32, 0, 32, 32},
                                           PictureCase{"nitro", "tool_nitro", -8, -8, 32, 0, 32, 32},
                                           PictureCase{"froze", "particles", -2, -8, 32, 32, 32, 32},
                                           PictureCase{"bomb", "tool_bomb", -8, -4, 32, 0, 24, 24},
                                           PictureCase{"bullets", "tool_bullets", 0, 0, 16, 0, 16, 16}),
                         [](const auto& info) { return std::string(info.param.bonus); });

// The bonus pictures turn by 100 degrees a second of the seconds counter. However long the
// machine has been up, and across the wrap of its 32-bit tick count, a frame of 20 ms turns
// them by 2 degrees.
class BonusSpinTest : public CrateTest, public ::testing::WithParamInterface<uint32_t> {
 protected:
  void SetUp() override {
    CrateTest::SetUp();
    clock_.ticks = [this] { return ticks_; };
    sys::SetClock(&clock_);
  }
  void TearDown() override {
    sys::SetClock(nullptr);
    CrateTest::TearDown();
  }
  uint32_t ticks_ = 0;
  sys::Clock clock_;
};

TEST_P(BonusSpinTest, TurnsSmoothlyWhateverTheUptime) {
  ticks_ = GetParam();
  SetStartValues();  // the program starts
  G.CarX = G.CarY = -3000;
  PutCrate(500, 400, "repair", 0);
  std::vector<double> turns;
  for (uint32_t frame = 0; frame < 4; ++frame) {
    ticks_ = GetParam() + 7000 + frame * 20;
    eng_.ClearCalls();
    UpdateCrate();
    auto pic = DrawsOf("tool_repair");
    ASSERT_EQ(pic.size(), 1u);
    turns.push_back(pic[0].args[4]);
  }
  EXPECT_NEAR(turns[0], 700, 0.01);  // 7 seconds after the start
  for (size_t i = 1; i < turns.size(); ++i) EXPECT_NEAR(turns[i] - turns[i - 1], 2, 0.01) << "frame " << i;
}

INSTANTIATE_TEST_SUITE_P(Uptimes, BonusSpinTest,
                         ::testing::Values(0u, 3600000u, 12u * 86400000u, 49u * 86400000u,
                                           4294967295u - 3000u),  // the tick count wraps in the 8th second
                         [](const auto& info) { return "tick" + std::to_string(info.param); });

TEST_F(CrateTest, BonusPictureShrinksAndFadesIn) {
  PutCrate(500, 400, "repair", 0);
  UpdateCrate();  // delay 50 -> 49 before the drawing
  auto pic = DrawsOf("tool_repair");
  ASSERT_EQ(pic.size(), 1u);
  const double g = 0.32 * 49;
  EXPECT_NEAR(pic[0].args[0], 500 - 8 - g / 2, 1e-3);
  EXPECT_EQ(pic[0].args[5], 51);
  EXPECT_NEAR(pic[0].args[8], g + 32, 1e-3);
  EXPECT_TRUE(DrawsOf("particles").empty());  // no ready glow yet
}

// ---- the bomb blast

TEST_F(CrateTest, BlastRunsThirtyThreeFrames) {
  BombBlast(true, 400, 300);
  ASSERT_TRUE(G.BombActive);
  rnd_.fallback = 0.5f;
  for (int k = 1; k <= 34; ++k) {
    SCOPED_TRACE("frame " + std::to_string(k));
    if (k == 20) BombBlast(true, 10, 10);  // a second start while one runs changes nothing
    eng_.ClearCalls();
    BombBlast(false, 0, 0);
    if (k == 34) {
      EXPECT_TRUE(eng_.calls.empty());
      break;
    }
    EXPECT_FLOAT_EQ(G.BombInner, std::min(20 * k, 300));
    EXPECT_FLOAT_EQ(G.BombOuter, k >= 10 ? std::min(50 * (k - 9), 1200) : 0);
    EXPECT_EQ(G.BombActive, k < 33);
    EXPECT_FLOAT_EQ(G.BombX, 400);
    // Fire ball, shock wave, then white.
    ASSERT_EQ(eng_.calls.size(), 5u);
    EXPECT_EQ(eng_.calls[0].args, (std::vector<double>{255, 215, 48}));
    EXPECT_EQ(eng_.calls[2].args, (std::vector<double>{255, 220, 70}));
    EXPECT_EQ(eng_.calls[4].args, (std::vector<double>{255, 255, 255}));
    const auto& ball = eng_.calls[1].args;
    const auto& wave = eng_.calls[3].args;
    EXPECT_EQ(eng_.calls[1].tex, "particles");
    EXPECT_EQ(eng_.calls[3].tex, "bomb_explosion");
    double inner = G.BombInner, outer = G.BombOuter;
    EXPECT_DOUBLE_EQ(ball[0], 400 - inner / 2);
    EXPECT_DOUBLE_EQ(ball[8], 3 * inner + 1);
    EXPECT_DOUBLE_EQ(ball[4], outer <= 300 ? 180 : 0);
    EXPECT_DOUBLE_EQ(wave[0], 400 - outer / 2);
    EXPECT_DOUBLE_EQ(wave[8], outer + 1);
    EXPECT_EQ(wave[5], std::nearbyint(outer <= 600 ? outer / 60 : (1200 - outer) / 60));
    EXPECT_GE(ball[5], 0);
    EXPECT_LE(ball[5], 100);
  }
  EXPECT_FALSE(G.BombActive);
  BombBlast(true, 10, 10);  // over: a new blast may start
  EXPECT_TRUE(G.BombActive);
  EXPECT_FLOAT_EQ(G.BombX, 10);
  EXPECT_FLOAT_EQ(G.BombOuter, 0);
}

// ---- banners

TEST_F(CrateTest, FreezeBannerSlidesInAndSparkles) {
  G.FreezeTextShow = true;
  G.FreezeTime = 700;
  rnd_.fallback = 0.25f;  // floor(2.5) = 2: a spark at every offset once the banner is in
  std::vector<float> xs;
  for (int f = 1; f <= 12; ++f) {
    DrawFreezeBanner();
    xs.push_back(G.FreezeTextX);
    if (f < 12) {
      EXPECT_EQ(LiveParticles(7), 0) << "frame " << f;
    }
  }
  EXPECT_FLOAT_EQ(xs[0], -206);
  EXPECT_FLOAT_EQ(xs[10], 294);
  EXPECT_FLOAT_EQ(xs[11], 272);
  EXPECT_TRUE(G.FreezeTextArrived);
  EXPECT_EQ(LiveParticles(7), 11);
  // Sliding in it trails nine copies; once in, one picture a frame.
  eng_.ClearCalls();
  DrawFreezeBanner();
  EXPECT_EQ(DrawsOf("text_freeze").size(), 1u);
}

TEST_F(CrateTest, FreezeBannerStopsSparklingNearTheEnd) {
  G.FreezeTextShow = true;
  G.FreezeTime = 50;
  rnd_.fallback = 0.25f;
  for (int f = 1; f <= 20; ++f) DrawFreezeBanner();
  EXPECT_FLOAT_EQ(G.FreezeTextX, 272);
  EXPECT_EQ(LiveParticles(7), 0);
  G.FreezeTime = 0;
  DrawFreezeBanner();
  EXPECT_FALSE(G.FreezeTextShow);
  EXPECT_FLOAT_EQ(G.FreezeTextTime, 0);
}

TEST_F(CrateTest, FreezeBannerFadesOverAHundredFrames) {
  G.FreezeTextShow = true;
  G.FreezeTime = 5000;
  int drawnFrames = 0;
  for (int f = 1; f <= 150; ++f) {
    eng_.ClearCalls();
    DrawFreezeBanner();
    if (!DrawsOf("text_freeze").empty()) ++drawnFrames;
  }
  EXPECT_EQ(drawnFrames, 99);
  EXPECT_TRUE(G.FreezeTextShow);  // the banner stays up (unseen) while the freeze lasts
}

TEST_F(CrateTest, NitroBannerShowsFortyOneFrames) {
  G.NitroTextShow = true;
  int frames = 0;
  while (G.NitroTextShow && frames < 100) {
    eng_.ClearCalls();
    DrawNitroBanner();
    ++frames;
    auto d = DrawsOf("text_nitro");
    ASSERT_EQ(d.size(), 1u);
    double t = G.NitroTextShow ? G.NitroTextSize : 201;
    EXPECT_DOUBLE_EQ(d[0].args[0], 400 - 1.5 * t);
    EXPECT_DOUBLE_EQ(d[0].args[8], 3 * t);
    EXPECT_GE(d[0].args[5], 0);
  }
  EXPECT_EQ(frames, 41);
  EXPECT_FLOAT_EQ(G.NitroTextSize, 0);
}

}  // namespace
