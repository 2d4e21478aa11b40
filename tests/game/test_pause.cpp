// The pause: the world stands still, the play time too; the menu; rebinding on the keys screen.
#include <gtest/gtest.h>

#include "main_loop.h"
#include "pause.h"
#include "settings.h"
#include "test_replay_fixture.h"

namespace {

// Plays 100 scripted frames of a real game, then pauses it and works the menu through taps of
// keys. The world is compared by its state hash, the picture by the recorded engine calls, and the
// settings both in memory and as read back from disk. Settings, bindings, the pause itself and
// XDG_CONFIG_HOME outlive a test, so SetUp puts known values in and TearDown takes them out again.
// The base SetUp must run first, since the settings directory is named after its file_.
class PauseTest : public RecordedGameTest {
 protected:
  void SetUp() override {
    RecordedGameTest::SetUp();
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // Copied at once, because the pointer from getenv may no longer be valid after the setenv
    // below.
    oldConfig_ = old ? old : "";
    // file_ contains the process id and the test's name, so tests running side by side do not
    // write each other's settings.
    config_ = file_ + ".config";
    setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
    CurrentSettings() = Settings{};
    input::CurrentBindings() = DefaultBindings();
    Start();
    for (int f = 0; f < 100; ++f) Play(f);
  }
  void TearDown() override {
    // A pause left open by a failed assertion would otherwise carry over into the next test.
    if (pausing::Active()) pausing::End();
    CurrentSettings() = Settings{};
    if (oldConfig_.empty()) unsetenv("XDG_CONFIG_HOME");
    else setenv("XDG_CONFIG_HOME", oldConfig_.c_str(), 1);
    std::filesystem::remove_all(config_);
    RecordedGameTest::TearDown();
  }
 public:
  // This and the two helpers below are public because the lambdas of the first test call them
  // through a PauseTest&, which a derived test class may not do with protected members.
  void Play(int f) {
    Script(f);
    Frame();
  }
  void Frame() {
    ticks_ += 20;
    RunFrame();
  }
  // A key pressed for one frame, then let go for one.
  void Tap(int key) {
    eng_.down = {key};
    Frame();
    eng_.down.clear();
    Frame();
  }
 protected:
  std::string oldConfig_, config_;
};

TEST_F(PauseTest, EveryWayToPauseStopsTheWorldAndThePlayTime) {
  struct Way {
    const char* what;
    std::function<void(PauseTest&)> pause;
  } ways[] = {
      {"P", [](PauseTest& t) { t.Tap(DIK_P); }},
      {"the Pause key", [](PauseTest& t) { t.Tap(DIK_PAUSE); }},
      {"Start on a pad",
       [](PauseTest& t) {
         PadFrame p;
         p.connected = true;
         p.buttons = 1u << GAMEPAD_START;
         input::SetPadFrame(p);
         t.Frame();
         input::SetPadFrame(PadFrame{});
         t.Frame();
       }},
      {"losing the focus",
       [](PauseTest& t) {
         // The event is handed straight to the window handler, so no real window is needed; the
         // frame after it completes the pause.
         SDL_Event e{};
         e.type = SDL_WINDOWEVENT;
         e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
         OnWindowEvent(e);
         t.Frame();
       }},
  };
  // The script goes on where SetUp stopped and is not restarted for each way: 100 to 129 after the
  // first, 130 to 159 after the second.
  int f = 100;
  for (auto& w : ways) {
    w.pause(*this);
    ASSERT_TRUE(pausing::Active()) << w.what;
    const uint64_t before = HashGameState();
    const float playTime = G.PlayTime;
    eng_.ClearCalls();
    // 245 frames of 20 ticks move the clock on by 4900, far more than the one second of slack
    // allowed for the play time below.
    for (int i = 0; i < 49 * 5; ++i) {
      eng_.down = {DIK_UP, DIK_LCONTROL, DIK_MINUS};  // held keys do nothing while paused
      Frame();
    }
    EXPECT_EQ(HashGameState(), before) << w.what;
    EXPECT_EQ(eng_.Count("RenderAll"), 245u) << "the paused screen is still drawn";
    // During play Escape ends the game, so the pause screen has to use up this press itself.
    Tap(DIK_ESCAPE);
    ASSERT_FALSE(pausing::Active()) << w.what;
    EXPECT_TRUE(G.Running) << "Escape on the pause screen resumes";
    for (int i = 0; i < 30; ++i) Play(f++);
    EXPECT_LE(G.PlayTime, playTime + 1) << w.what << ": five paused seconds are no play time";
  }
}

TEST_F(PauseTest, ThePausedFrameIsTheLastOneDimmed) {
  eng_.ClearCalls();
  Play(100);
  auto played = eng_.Named("Draw");
  Tap(DIK_P);
  eng_.ClearCalls();
  Frame();
  auto paused = eng_.Named("Draw");
  // The paused frame may draw more, such as the menu, but it must begin with the same draws. Their
  // arguments stay equal because the dimming is done through the ambient colour.
  ASSERT_GE(paused.size(), played.size());
  for (size_t i = 0; i < played.size(); ++i) {
    EXPECT_EQ(paused[i].args, played[i].args) << i;
    EXPECT_EQ(paused[i].tex, played[i].tex) << i;
  }
  auto tints = eng_.Named("AmbientColor");
  ASSERT_FALSE(tints.empty());
  EXPECT_LT(tints.front().args[0], 255) << "dimmed";
}

TEST_F(PauseTest, MenuVolumesQuitAndEscapeDuringPlay) {
  Tap(DIK_P);
  Tap(DIK_DOWN);
  Tap(DIK_DOWN);  // Effects volume
  ASSERT_EQ(pausing::Selected(), pausing::kEffects);
  Tap(DIK_LEFT);
  Tap(DIK_LEFT);
  Tap(DIK_DOWN);
  // Far more taps than needed, to run into the upper limit.
  for (int i = 0; i < 30; ++i) Tap(DIK_RIGHT);  // Music stops at 100
  EXPECT_EQ(CurrentSettings().effectsVolume, 90);
  EXPECT_EQ(CurrentSettings().musicVolume, 100);
  EXPECT_EQ(LoadSettings(SettingsPath()).effectsVolume, 90) << "written at once";
  // From Music, at position 3, four steps up pass 2, 1 and 0 and wrap round to the last entry.
  Tap(DIK_UP);
  Tap(DIK_UP);
  Tap(DIK_UP);
  Tap(DIK_UP);  // round to Quit
  ASSERT_EQ(pausing::Selected(), pausing::kQuit);
  Tap(DIK_RETURN);
  EXPECT_FALSE(G.Running);
  EXPECT_FALSE(pausing::Active());
}

TEST_F(PauseTest, RebindingOnTheKeysScreenSwapsAndIsSaved) {
  Tap(DIK_P);
  // The selection starts at 0, so an entry's number is also the count of taps that reaches it.
  for (int i = 0; i < pausing::kKeys; ++i) Tap(DIK_DOWN);
  Tap(DIK_RETURN);
  ASSERT_EQ(pausing::CurrentScreen(), pausing::Screen::Keys);
  for (int i = 0; i < static_cast<int>(Action::Fire); ++i) Tap(DIK_DOWN);
  Tap(DIK_RETURN);
  ASSERT_EQ(pausing::CurrentScreen(), pausing::Screen::Waiting);
  Tap(DIK_T);  // a debug key: refused, still waiting
  EXPECT_EQ(pausing::CurrentScreen(), pausing::Screen::Waiting);
  Tap(DIK_SPACE);  // the hand brake's key
  EXPECT_EQ(pausing::CurrentScreen(), pausing::Screen::Keys);
  const Bindings& b = CurrentSettings().bindings;
  EXPECT_EQ(b.keys[static_cast<int>(Action::Fire)], DIK_SPACE);
  // The hand brake receives the key that Fire gave up, so neither action is left without a key and
  // no key serves both.
  EXPECT_EQ(b.keys[static_cast<int>(Action::HandBrake)], DIK_LCONTROL);
  EXPECT_EQ(LoadSettings(SettingsPath()).bindings, b);
  // A pad button for the bomb.
  Tap(DIK_DOWN);
  Tap(DIK_DOWN);
  Tap(DIK_DOWN);
  Tap(DIK_DOWN);
  Tap(DIK_DOWN);  // Bomb
  Tap(DIK_RETURN);
  PadFrame p;
  p.connected = true;
  // A connected pad with no button down must not be taken as an answer.
  input::SetPadFrame(p);
  Frame();
  EXPECT_EQ(pausing::CurrentScreen(), pausing::Screen::Waiting);
  Tap(DIK_ESCAPE);  // keeps the old binding
  EXPECT_EQ(pausing::CurrentScreen(), pausing::Screen::Keys);
  EXPECT_EQ(b.pad[static_cast<int>(Action::Bomb)], GAMEPAD_B);
  // One Escape for each level: the first left the waiting state, this one leaves the keys screen
  // and the next closes the pause.
  Tap(DIK_ESCAPE);
  Tap(DIK_ESCAPE);
  EXPECT_FALSE(pausing::Active());
  // The game now fires with Space.
  eng_.down = {DIK_SPACE};
  Frame();
  // The flags belong to the actions and not to the keys: Space now sets the fire flag and no
  // longer its old one.
  EXPECT_TRUE(G.KeyFire);
  EXPECT_FALSE(G.KeySpace);
}

}  // namespace
