// Textures, the font and the keyboard.
#include <cstring>

#include "fake_engine.h"
#include "load.h"
#include "steps.h"

namespace {

// Runs the loading steps and the key reading against a fake engine that records each call made to
// it. The texture and font tests load, then compare the recorded calls and the global Tex with
// what is expected. The keyboard tests put key codes into eng_.down, run a frame and look at the
// global G, or at the recorded calls where the order of queries matters. Because G, Tex and the
// fake are shared by the code under test, a test with several cases clears the held keys between
// them.
struct Expected { const char* file; int color; };
// Row order matters: row i is compared with the i-th CreateTexture call, so a picture added to the
// loader needs its row at the same position here.
const Expected kTextures[] = {
    {"font_default.dds", 0}, {"car1.dds", 0}, {"car2.dds", 0}, {"car3.dds", 0}, {"car4.dds", 0}, {"car5.dds", 0},
    {"car6.dds", 0}, {"car7.dds", 0}, {"car8.dds", 0}, {"car9.dds", 0}, {"car10.dds", 0}, {"car_tire.dds", 0},
    {"car_tire_flat.dds", 0}, {"cargun.dds", 0}, {"bullet.dds", 0}, {"skidmark.dds", 0}, {"spark.bmp", 0},
    {"bunkerf.dds", 0}, {"bunkerr.dds", 0}, {"spikes.dds", 0}, {"zombie_ani.dds", 0}, {"zombie_dead.dds", 0},
    {"boss_ani.dds", 0}, {"boss_freeze.dds", 0}, {"z_dead_1.bmp", 0xFF00FF}, {"z_dead_2.bmp", 0xFF00FF},
    {"z_dead_3.bmp", 0xFF00FF}, {"z_dead_4.bmp", 0xFF0000}, {"z_dead_5.bmp", 0xFF0000}, {"z_dead_6.bmp", 0xFF0000},
    {"z_dead_7.bmp", 0xFF0000}, {"z_dead_8.bmp", 0xFF0000}, {"ghost.dds", 0}, {"blood_1.bmp", 0xFF00FF},
    {"asfalt.bmp", 0}, {"ground.bmp", 0}, {"ground_side.bmp", 0}, {"ground_topdown.bmp", 0},
    {"ground_corner.bmp", 0}, {"ground_corner2.bmp", 0}, {"steeringwheel.dds", 0}, {"arrow.dds", 0},
    {"minimap.dds", 0}, {"dot_red.bmp", 0}, {"dot_green.bmp", 0}, {"hp_main.bmp", 0xFFFFFF},
    {"hp_car.bmp", 0xFF00FF}, {"hp_tire.bmp", 0xFF00FF}, {"checkpoint.dds", 0}, {"checkpoint_arrow.dds", 0},
    {"checkpoint_pulse.dds", 0}, {"dot_checkpoint.dds", 0}, {"smeter_main.dds", 0}, {"smeter_arrow.dds", 0},
    {"smeter_max.dds", 0}, {"smeter_turbo.dds", 0}, {"smeter_turbobar.dds", 0}, {"particles.png", 0},
    {"light.dds", 0}, {"crate.bmp", 0}, {"crate_broken.dds", 0}, {"tool_repair.dds", 0}, {"tool_nitro.dds", 0},
    {"tool_bomb.dds", 0}, {"Tool_text_freeze.dds", 0}, {"Tool_text_nitro.dds", 0}, {"tool_bullets.dds", 0},
    {"bomb_explosion.dds", 0}, {"bonus_bomb.bmp", 0}, {"bonus_froze.bmp", 0}, {"bonus_cargunl.bmp", 0}};

TEST_F(GameTest, LoadTexturesCreatesEveryPictureInOrder) {
  LoadTextures();
  auto calls = eng_.Named("CreateTexture");
  // Asserted rather than expected, because the loop below indexes kTextures by the number of
  // recorded calls and would run past its end if there were more.
  ASSERT_EQ(calls.size(), std::size(kTextures));
  ASSERT_EQ(eng_.calls.size(), std::size(kTextures));  // nothing else is asked of the engine
  for (size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].text, std::string("textures\\") + kTextures[i].file) << i;
    EXPECT_EQ(calls[i].args[0], kTextures[i].color) << kTextures[i].file;
  }
  EXPECT_EQ(fake::FakeEngine::TexName(&Tex.texCar[1]), "textures\\car1.dds");
  EXPECT_EQ(fake::FakeEngine::TexName(&Tex.texZDead[8]), "textures\\z_dead_8.bmp");
  EXPECT_EQ(fake::FakeEngine::TexName(&Tex.texBonusCargunl), "textures\\bonus_cargunl.bmp");
  // The numbered pictures start at 1, so index 0 of these arrays has no file and stays null.
  EXPECT_EQ(Tex.texCar[0], nullptr);
  EXPECT_EQ(Tex.texBlood[0], nullptr);
}

TEST_F(GameTest, UnloadTexturesReleasesEverySlot) {
  LoadTextures();
  UnloadTextures();
  // Checks both halves of a release: the reference count of each created texture is back at zero,
  // and below, the slot that pointed to it is null, so nothing can be used or released again
  // through it.
  for (auto& t : eng_.textures) EXPECT_EQ(t->refs, 0) << t->file;
  for (auto& e : TextureTable()) EXPECT_EQ(*e.slot, nullptr) << e.file;
}

TEST_F(GameTest, LoadFontsCreatesTheNormalFont) {
  LoadFonts();
  auto calls = eng_.Named("CreateFont");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].text, "normal|Verdana");
  EXPECT_EQ(calls[0].args, (std::vector<double>{7, 0, 0}));
}

class KeyboardTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    SetStartValues();
    // Set by hand so that the Escape test has a true value to see fall.
    G.Running = true;
  }
  // One frame: read the keys, then end the frame as the engine does.
  void Frame() {
    ReadKeyboard();
    // Closing the frame is what lets a later query tell a new press from a key still held.
    eng_.RenderAll();
  }
};

TEST_F(KeyboardTest, TurboCombination) {
  // All eight combinations. The rows amount to right Shift XOR (left Shift AND Up): left Shift
  // with Up gives turbo without right Shift, and adding right Shift to those two switches it off
  // again.
  struct Case { bool rshift, lshift, up, turbo; } cases[] = {
      {false, false, false, false}, {true, false, false, true}, {false, true, false, false},
      {false, true, true, true},    {true, true, true, false},  {true, false, true, true},
      {false, false, true, false},  {true, true, false, true}};
  for (auto c : cases) {
    eng_.down.clear();
    if (c.rshift) eng_.Hold(DIK_RSHIFT);
    if (c.lshift) eng_.Hold(DIK_LSHIFT);
    if (c.up) eng_.Hold(DIK_UP);
    Frame();
    EXPECT_EQ(G.TurboKey, c.turbo) << c.rshift << c.lshift << c.up;
  }
}

TEST_F(KeyboardTest, KeysAreQueriedInTheirOrder) {
  // Called directly instead of through Frame(), whose RenderAll would otherwise end up in the
  // recorded list.
  ReadKeyboard();
  std::vector<std::pair<std::string, int>> got;
  for (auto& c : eng_.calls) got.push_back({c.name == "GetKeyDown" ? "down" : "pressed", int(c.args[0])});
  // Up is asked twice, the second time after the two Shift keys for the turbo combination. No key
  // is held here, yet left Shift and that second Up are still expected, so the combination must
  // not skip a query once its result is known.
  std::vector<std::pair<std::string, int>> want = {
      {"pressed", DIK_S}, {"down", DIK_UP}, {"down", DIK_DOWN}, {"down", DIK_SPACE}, {"down", DIK_LEFT},
      {"down", DIK_RIGHT}, {"down", DIK_RSHIFT}, {"down", DIK_LSHIFT}, {"down", DIK_UP}, {"pressed", DIK_LMENU},
      {"down", DIK_LCONTROL}, {"down", DIK_RCONTROL}, {"down", DIK_T}, {"down", DIK_Y}, {"down", DIK_G},
      {"down", DIK_EQUALS}, {"down", DIK_R}, {"down", DIK_Q}, {"down", DIK_E}, {"down", DIK_MINUS},
      {"down", DIK_B}, {"pressed", DIK_0}, {"down", DIK_9}, {"down", DIK_8}, {"pressed", DIK_ESCAPE}};
  EXPECT_EQ(got, want);
}

TEST_F(KeyboardTest, HeldKeysSetTheirFlags) {
  // Each row pairs a key with a pointer to the flag it sets. Both Control keys lead to KeyFire,
  // and each flag must fall again in the first frame without its key.
  struct Case { int key; bool GameState::*flag; } cases[] = {
      {DIK_UP, &GameState::KeyUp},     {DIK_DOWN, &GameState::KeyDown},     {DIK_LEFT, &GameState::KeyLeft},
      {DIK_RIGHT, &GameState::KeyRight}, {DIK_SPACE, &GameState::KeySpace}, {DIK_LCONTROL, &GameState::KeyFire},
      {DIK_RCONTROL, &GameState::KeyFire}, {DIK_T, &GameState::KeyT},       {DIK_EQUALS, &GameState::KeyEquals},
      {DIK_R, &GameState::KeyR},       {DIK_Q, &GameState::KeyQ}};
  for (auto c : cases) {
    eng_.down = {c.key};
    Frame();
    EXPECT_TRUE(G.*c.flag) << c.key;
    eng_.down.clear();
    Frame();
    EXPECT_FALSE(G.*c.flag) << c.key;
  }
}

TEST_F(KeyboardTest, PressedKeysActOncePerPressHeldKeysEveryFrame) {
  eng_.Hold(DIK_S);
  eng_.Hold(DIK_0);
  eng_.Hold(DIK_MINUS);
  eng_.Hold(DIK_9);
  eng_.Hold(DIK_8);
  float ammo1 = G.Gun1Ammo;
  // Three frames with everything held: the screenshot and the extra bomb happen once (1 + 1 = 2
  // bombs), while the others add up, 50 nitro and 10 rounds a frame.
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_EQ(eng_.Count("SaveScreenshot"), 1u);
  EXPECT_EQ(G.BombCount, 2);
  EXPECT_EQ(G.Nitro, 30 + 3 * 50);
  EXPECT_EQ(G.Gun1Ammo, ammo1 + 30);
  EXPECT_EQ(G.FreezeTime, 150);
  // The key has to be up for a whole frame before holding it counts as a new press, which takes
  // the bombs from 2 to 3.
  eng_.Lift(DIK_0);
  Frame();
  eng_.Hold(DIK_0);
  Frame();
  EXPECT_EQ(G.BombCount, 3);
}

TEST_F(KeyboardTest, RepairAndDamageTestKeys) {
  eng_.Hold(DIK_E);
  eng_.Hold(DIK_B);
  // Both keys are down in the same frame and E is queried before B, so one frame has to give this
  // single outcome.
  Frame();
  for (float t : {G.TireHP1, G.TireHP2, G.TireHP3, G.TireHP4}) EXPECT_EQ(t, 0);
  EXPECT_EQ(G.CarHP, 14);
}

TEST_F(KeyboardTest, BombOnlyWithStockAndNoRunningBlast) {
  // Different scroll values for the two axes make a mix-up visible. With the car at 288, 224 the
  // bomb lands at 288 + 80 + 16 = 384 and 224 + 92 + 32 = 348, so the position includes the
  // scroll.
  G.ScrollX = 80;
  G.ScrollY = 92;
  eng_.Hold(DIK_LMENU);
  Frame();
  EXPECT_TRUE(G.BombActive);
  EXPECT_EQ(G.BombX, 288 + 80 + 16);
  EXPECT_EQ(G.BombY, 224 + 92 + 32);
  EXPECT_EQ(G.BombCount, 0);

  // No stock: nothing, even for a new press after the blast.
  G.BombActive = false;
  eng_.Lift(DIK_LMENU);
  Frame();
  eng_.Hold(DIK_LMENU);
  Frame();
  EXPECT_FALSE(G.BombActive);
  EXPECT_EQ(G.BombCount, 0);

  // Stock but a blast runs: the press is lost.
  G.BombCount = 2;
  G.BombActive = true;
  // A marker: a second bomb would overwrite it with the car's position.
  G.BombX = 1;
  eng_.Lift(DIK_LMENU);
  Frame();
  eng_.Hold(DIK_LMENU);
  Frame();
  EXPECT_EQ(G.BombCount, 2);
  EXPECT_EQ(G.BombX, 1);
}

TEST_F(KeyboardTest, ExtraBombStopsAtTheCounterLimit) {
  // The largest signed 16-bit value; one more press has to leave it alone instead of wrapping to a
  // negative stock.
  G.BombCount = 32767;
  eng_.Hold(DIK_0);
  Frame();
  EXPECT_EQ(G.BombCount, 32767);
}

TEST_F(KeyboardTest, EscapeEndsTheGame) {
  // A frame without the key comes first, so that the end can be put down to Escape alone.
  Frame();
  EXPECT_TRUE(G.Running);
  eng_.Hold(DIK_ESCAPE);
  Frame();
  EXPECT_FALSE(G.Running);
}

TEST_F(KeyboardTest, YSendsEveryZombieToTheMiddle) {
  eng_.Hold(DIK_Y);
  Frame();
  for (const Zombie& z : G.Zombies) {
    EXPECT_EQ(z.TargetX, 1152);
    EXPECT_EQ(z.TargetY, 1152);
    EXPECT_TRUE(z.HasTarget);
  }
}

TEST_F(KeyboardTest, GMakesOrdinaryZombiesFollowTheFirstLivingBoss) {
  // Leader -1 means that the zombie follows nobody; it is reset here so that a leader seen later
  // was set by the key.
  auto make = [](int i, const char* kind, float hp) {
    G.Zombies[i].Kind = KindOf(kind);
    G.Zombies[i].HP = hp;
    G.Zombies[i].Leader = -1;
  };
  make(0, "", 10);
  make(1, "boss", 0);  // dead boss: skipped
  make(2, "", 12);
  make(3, "boss", 1000);
  make(4, "ghost", 15);
  make(5, "boss", 1000);
  eng_.Hold(DIK_G);
  Frame();
  EXPECT_EQ(G.Zombies[0].Leader, -1);  // index 0 is never a follower
  // Slot 1 is a boss without health and slot 5 comes later, so 3 is the leader. Only the zombie
  // with the empty kind is given one: the ghost and the bosses keep -1.
  EXPECT_EQ(G.Zombies[2].Leader, 3);
  EXPECT_EQ(G.Zombies[3].Leader, -1);
  EXPECT_EQ(G.Zombies[4].Leader, -1);
  EXPECT_EQ(G.Zombies[5].Leader, -1);
}

TEST_F(KeyboardTest, GWithoutALivingBossChangesNothing) {
  // Everyone gets health, so there are zombies that could follow; the one boss is then given none.
  for (auto& z : G.Zombies) {
    z.HP = 10;
    z.Leader = -1;
  }
  G.Zombies[3].Kind = "boss";
  G.Zombies[3].HP = 0;
  eng_.Hold(DIK_G);
  Frame();
  for (auto& z : G.Zombies) EXPECT_EQ(z.Leader, -1);
}

}  // namespace
