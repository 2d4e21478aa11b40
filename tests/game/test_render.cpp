// The camera and the frame's layers, through the recorded engine calls.
#include <algorithm>

#include "effects.h"
#include "fake_engine.h"
#include "render.h"
#include "steps.h"

namespace {

// Sets up a scene in G, lets UpdateCamera and DrawFrame work on it, and checks what reached the
// fake engine. Each recorded call is turned into a short label, and the tests count the calls with
// a label, compare their positions or read their arguments. SetUp goes from start values through
// textures and font to the camera and then clears the record, so that loading does not show up in
// it. A test that draws repeatedly has to clear the record itself if it wants the last frame only.
class RenderTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    SetStartValues();
    LoadTextures();
    LoadFonts();
    UpdateCamera();
    eng_.ClearCalls();
  }
  // One label per recorded call: the picture's stem for Draw, the first word for texts.
  static std::string Label(const fake::Call& c) {
    // For example "textures\car1.dds" becomes "car1", the font text "normal|FPS: 48" becomes
    // "font:FPS:" and the text "Score: 41" becomes "text:Score:". Other calls keep their own name.
    if (c.name == "Draw") {
      std::string f = c.tex;
      auto s = f.find_last_of('\\');
      if (s != std::string::npos) f = f.substr(s + 1);
      return f.substr(0, f.find('.'));
    }
    if (c.name == "DrawFont") {
      // Without a bar, find returns npos and adding 1 wraps to 0, so the whole text is kept.
      std::string t = c.text.substr(c.text.find('|') + 1);
      return "font:" + t.substr(0, t.find(' '));
    }
    if (c.name == "DrawText") return "text:" + c.text.substr(0, c.text.find(' '));
    return c.name;
  }
  std::vector<std::string> Labels() const {
    std::vector<std::string> out;
    for (auto& c : eng_.calls) out.push_back(Label(c));
    return out;
  }
  // Draws of the picture where the car is (the turbo trail starts out at the world's origin).
  std::vector<fake::Call> AtTheCar(const std::string& stem) const {
    std::vector<fake::Call> out;
    for (auto& c : DrawsOf(stem))
      if (c.args[0] == G.CarX + G.ScrollX && c.args[1] == G.CarY + G.ScrollY) out.push_back(c);
    return out;
  }
  std::vector<fake::Call> DrawsOf(const std::string& stem) const {
    std::vector<fake::Call> out;
    for (auto& c : eng_.calls)
      if (c.name == "Draw" && Label(c) == stem) out.push_back(c);
    return out;
  }
  // Index of the first/last call with the label, -1 when absent.
  int First(const std::string& l) const {
    auto v = Labels();
    auto it = std::find(v.begin(), v.end(), l);
    return it == v.end() ? -1 : static_cast<int>(it - v.begin());
  }
  int Last(const std::string& l) const {
    auto v = Labels();
    auto it = std::find(v.rbegin(), v.rend(), l);
    // Turns a reverse iterator into a forward index: for a match at index 2 of 5, rend - it is 3,
    // and less 1 gives 2.
    return it == v.rend() ? -1 : static_cast<int>(v.rend() - it) - 1;
  }
};

TEST_F(RenderTest, CameraPutsTheCarNearTheMiddle) {
  // The scroll is added to a world position to get the place on screen: 288 + 80 = 368 and 224 +
  // 60 = 284, which is 32 left of and 16 above the middle of the 800 x 600 view.
  EXPECT_EQ(G.ScrollX, 80);
  EXPECT_EQ(G.ScrollY, 60);
  EXPECT_EQ(G.CarX + G.ScrollX, 368);
  EXPECT_EQ(G.CarY + G.ScrollY, 284);
}

TEST_F(RenderTest, TurboShakesTheView) {
  G.TurboKey = true;
  // The next two random numbers, one for each axis. The shake adds up to 6: 80 + 0.5 * 6 = 83 and
  // 60 + 0.99 * 6 = 65.94.
  rnd_.queue = {0.5f, 0.99f};
  UpdateCamera();
  EXPECT_FLOAT_EQ(G.ScrollX, 83);
  EXPECT_NEAR(G.ScrollY, 65.94f, 1e-3);
  // The key is still held, but without nitro the view must settle again.
  G.Nitro = 0;
  UpdateCamera();
  EXPECT_EQ(G.ScrollX, 80);
}

TEST_F(RenderTest, LayersComeInTheirOrder) {
  // Something in every world layer, all on screen.
  AddBloodSplat(300, 250, 0);
  G.Corpses[0] = {500, 300, 250, 0, 1, "", 0, 0, 0};
  G.CarSpeed = 5;
  AddSkidMark(280, 260, 0);
  G.CarSpeed = 0;
  G.CheckpointType = "1";
  G.CheckpointX = 200;
  G.CheckpointY = 200;
  G.CheckpointFade = 50;
  G.Zombies[2] = Zombie{};
  G.Zombies[2].HP = 20;
  G.Zombies[2].X = 350;
  G.Zombies[2].Y = 250;
  G.Zombies[2].Alive = true;
  SpawnParticle(3, 300, 300, 0, 0, 100, 1, 1, 0, 0);
  G.ScorePopups[0] = {3, 100, 100, 270, 1};
  // The green dots in the list below are drawn only while a freeze runs.
  G.FreezeTime = 100;
  DrawFrame();

  // Only the first call with each label is compared, so a layer may draw again later, as the
  // particles do.
  std::vector<std::string> order = {
      "asfalt", "ground", "ground_side", "ground_topdown", "ground_corner", "particles" /* blood */, "spikes",
      "z_dead_1", "skidmark", "checkpoint", "zombie_ani", "car_tire", "cargun", "car1", "light", "font:3",
      "minimap", "dot_green", "dot_red", "hp_main", "hp_car", "hp_tire", "smeter_main", "smeter_max",
      "smeter_turbobar", "smeter_arrow", "bonus_bomb", "bonus_froze", "bonus_cargunl", "font:FPS:",
      "font:PlayTime:", "font:Zombies:", "font:Z.Killed:", "font:Debug", "text:Score:", "RenderAll"};
  int prev = -1;
  for (auto& l : order) {
    int at = First(l);
    ASSERT_GE(at, 0) << l << " is not drawn";
    EXPECT_GT(at, prev) << l << " comes too early";
    // Keeps the furthest position reached, so after one misplaced layer the following ones are
    // still measured against the right mark.
    prev = std::max(prev, at);
  }
  EXPECT_EQ(eng_.calls.front().name, "AmbientColor");
  EXPECT_EQ(eng_.calls.back().name, "RenderAll");
  EXPECT_EQ(eng_.Count("RenderAll"), 1u);
  // The asphalt finishes before the plain ground starts; the particle's second pass comes after the car.
  EXPECT_LT(Last("asfalt"), First("ground"));
  EXPECT_GT(Last("particles"), First("car1"));
}

TEST_F(RenderTest, StartViewShowsTheTopLeftOfTheFieldWithBorderAndSpikes) {
  DrawFrame();
  auto asphalt = DrawsOf("asfalt");
  // Columns 0..2 and rows 0..2 reach into the 800 x 600 view.
  EXPECT_EQ(asphalt.size(), 3u * 3u);
  for (auto& d : asphalt) EXPECT_TRUE(GroundVisible(static_cast<float>(d.args[0]), static_cast<float>(d.args[1])));
  EXPECT_FALSE(DrawsOf("ground_side").empty());
  EXPECT_FALSE(DrawsOf("ground_topdown").empty());
  EXPECT_FALSE(DrawsOf("ground_corner").empty());
  EXPECT_TRUE(DrawsOf("ground_corner2").empty());
  EXPECT_FALSE(DrawsOf("spikes").empty());
}

TEST_F(RenderTest, CarPictureFollowsTheDamage) {
  // The rows fit one stage for every 9 points lost, 1 + (100 - hp) / 9 in whole numbers, held
  // between 1 and 9: 92 gives 1 + 0, 91 gives 1 + 1, 29 gives 1 + 7 and 28 gives 1 + 8. Stage 10
  // comes from the wrecked flag and not from the health, as the row with 40 shows.
  struct Case { float hp; bool wrecked; int stage; } cases[] = {
      {100, false, 1}, {91, false, 2}, {92, false, 1}, {29, false, 8}, {28, false, 9}, {0, false, 9},
      {-40, false, 9}, {40, true, 10}, {150, false, 1}};
  for (auto c : cases) {
    G.CarHP = c.hp;
    G.CarWrecked = c.wrecked;
    // Drops the fade left by the previous case, which could otherwise bring an earlier picture
    // into this one.
    G.CarFade = {};
    eng_.ClearCalls();
    DrawFrame();
    EXPECT_EQ(G.CarDamageStage, c.stage) << c.hp;
    std::string pic = "car" + std::to_string(c.stage);
    auto draws = DrawsOf(pic);
    ASSERT_FALSE(draws.empty()) << pic;
    EXPECT_EQ(draws[0].args[4], G.CarAngle - 90);
  }
}

TEST_F(RenderTest, NewDamagePictureFadesInOverTheOldOne) {
  G.CarHP = 91;
  DrawFrame();
  auto older = AtTheCar("car1"), newer = AtTheCar("car2");
  ASSERT_EQ(older.size(), 1u);
  ASSERT_EQ(newer.size(), 1u);
  // In the first frame after the change the two alphas still add up to 100, with the new picture
  // only one step in.
  EXPECT_EQ(older[0].args[5], 99);
  EXPECT_EQ(newer[0].args[5], 1);
  EXPECT_EQ(G.CarFade[1], 100);
}

TEST_F(RenderTest, TurboLeavesUpToTenFadingCopies) {
  G.TurboKey = true;
  // Two frames more than there are after-images, to show that their number stops growing.
  for (int i = 0; i < 12; ++i) {
    eng_.ClearCalls();
    DrawFrame();
  }
  // Body (two pictures: the empty slot 0 and car1) plus ten after-images.
  EXPECT_EQ(DrawsOf("car1").size(), 1u + 10u);
  EXPECT_EQ(DrawsOf("smeter_turbo").size(), 1u);
  EXPECT_TRUE(DrawsOf("smeter_max").empty());
  G.TurboKey = false;
  // The copies do not vanish with the key but run out over the next frames; after eleven only the
  // car itself is left.
  for (int i = 0; i < 11; ++i) {
    eng_.ClearCalls();
    DrawFrame();
  }
  EXPECT_EQ(DrawsOf("car1").size(), 1u);
}

TEST_F(RenderTest, LightGrowsWithPlayTime) {
  // The alpha is a quarter of the play time without its fraction, so 10 gives 2 and not 2.5. It
  // stops at 28, which is reached at 112.
  struct Case { float playTime; int alpha; } cases[] = {{0, 0}, {4, 1}, {10, 2}, {112, 28}, {500, 28}};
  for (auto c : cases) {
    G.PlayTime = c.playTime;
    eng_.ClearCalls();
    DrawFrame();
    auto light = DrawsOf("light");
    ASSERT_EQ(light.size(), 1u);
    EXPECT_EQ(light[0].args[5], c.alpha) << c.playTime;
  }
}

TEST_F(RenderTest, ZombieDotsOnlyWhileTheFreezeRuns) {
  for (auto& z : G.Zombies) {
    z.HP = 10;
    z.Alive = true;
    // Outside the view, since 1000 + 80 lies beyond 800: the dots must not depend on the zombie
    // being visible.
    z.X = 1000;
    z.Y = 1000;
  }
  DrawFrame();
  EXPECT_TRUE(DrawsOf("dot_green").empty());
  G.FreezeTime = 300;
  eng_.ClearCalls();
  DrawFrame();
  EXPECT_EQ(DrawsOf("dot_green").size(), G.Zombies.size());
}

TEST_F(RenderTest, CheckpointPointerOnlyWhenTheRingIsOffScreen) {
  G.CheckpointType = "2";
  G.CheckpointFade = 100;
  G.CheckpointX = 300;
  G.CheckpointY = 300;
  DrawFrame();
  EXPECT_TRUE(DrawsOf("checkpoint_arrow").empty());
  G.CheckpointX = 2000;
  eng_.ClearCalls();
  DrawFrame();
  auto arrow = DrawsOf("checkpoint_arrow");
  ASSERT_EQ(arrow.size(), 1u);
  // The ring would be at 2000 + 80, so the pointer is held 8 short of the right edge, 800 - 8. Its
  // height still follows the ring.
  EXPECT_EQ(arrow[0].args[0], 792);
  EXPECT_EQ(arrow[0].args[1], 300 + 60 + 64);
  // The ring is still off screen, so it is the done flag alone that removes the pointer.
  G.CheckpointDone = true;
  eng_.ClearCalls();
  DrawFrame();
  EXPECT_TRUE(DrawsOf("checkpoint_arrow").empty());
}

TEST_F(RenderTest, ZombiesOffScreenAreNotDrawn) {
  G.Zombies[0].HP = 15;
  G.Zombies[0].X = 2000;
  G.Zombies[0].Y = 2000;
  G.Zombies[1].HP = 15;
  G.Zombies[1].X = 300;
  G.Zombies[1].Y = 300;
  G.Zombies[1].Speed = 2;
  DrawFrame();
  auto z = DrawsOf("zombie_ani");
  ASSERT_EQ(z.size(), 1u);
  EXPECT_EQ(z[0].args[0], 380);
  // Drawing moves the walk on by the zombie's speed, 0 + 2 after one frame; the one that is not
  // drawn stays at 0.
  EXPECT_EQ(G.Zombies[1].WalkPhase, 2);
  EXPECT_EQ(G.Zombies[0].WalkPhase, 0);
}

TEST_F(RenderTest, StockColumnAndTexts) {
  G.BombCount = 2;
  G.Gun1X = 1;  // the guns have been placed before
  G.Gun1HP = 100;
  G.Gun2HP = 0;
  G.Gun1Ammo = 120.5f;
  G.Gun2Ammo = 90;
  G.PlayTime = 3;
  G.ZombiesAlive = 4;
  G.ZombieMax = 6.5f;
  G.Score = 41.9f;
  eng_.fps = 48;
  DrawFrame();
  auto bombs = DrawsOf("bonus_bomb");
  ASSERT_EQ(bombs.size(), 2u);
  EXPECT_EQ(bombs[1].args[1], 44);
  auto gun = DrawsOf("bonus_cargunl");
  ASSERT_EQ(gun.size(), 1u);
  // The guns continue the same column: the second bomb is at 44 and the gun icon one step of 36
  // below it. Only one icon appears because gun 2 has no health.
  EXPECT_EQ(gun[0].args[1], 80);
  std::vector<std::string> texts;
  for (auto& c : eng_.Named("DrawFont")) texts.push_back(c.text);
  auto has = [&](const std::string& t) { return std::find(texts.begin(), texts.end(), t) != texts.end(); };
  EXPECT_TRUE(has("normal|120"));  // 120.5 rounds to the even 120; gun 2 is broken
  EXPECT_TRUE(has("normal|FPS: 48"));
  EXPECT_TRUE(has("normal|PlayTime: 3"));
  EXPECT_TRUE(has("normal|Zombies: 4 [6]"));
  EXPECT_TRUE(has("normal|Z.Killed: 0"));
  auto score = eng_.Named("DrawText");
  ASSERT_EQ(score.size(), 1u);
  // The score loses its fraction, where rounding would show 42. It is also the one text drawn with
  // the picture font instead of the normal one.
  EXPECT_EQ(score[0].text, "Score: 41");
  EXPECT_EQ(score[0].tex, "textures\\font_default.dds");
}

}  // namespace
