// The player's pads through the real engine: SDL virtual joysticks attached in this process are
// read by the loaded libvantor.so, and the game's input step turns them into the frame's key
// slots as the main loop does (the engine's snapshot in RenderAll, the controls step's pad read,
// the keyboard step's slots). Pads plugged in and out while playing, and two pads at once. Also
// the window switch of F11 and the pause menu on the same engine.
#include <gtest/gtest.h>

#include <SDL.h>

#include <functional>
#include <memory>
#include <string>

#include "engine_api.h"
#include "frame_input.h"
#include "main_loop.h"
#include "settings.h"
#include "state.h"
#include "steps.h"
#include "vantor_test_support.h"
#include "virtual_pad.h"

namespace {

using kvtest::VirtualPad;

constexpr uint32_t Bit(KeySlot s) { return 1u << static_cast<int>(s); }
template <class... S>
constexpr uint32_t Bits(S... s) {
  return (0u | ... | Bit(s));
}
// The debug keys and Escape: never from a pad (Escape only from Back pressed twice).
constexpr uint32_t kKeyboardOnly = Bits(KeySlot::T, KeySlot::Y, KeySlot::G, KeySlot::Equals, KeySlot::R, KeySlot::Q,
                                        KeySlot::E, KeySlot::Minus, KeySlot::B, KeySlot::Zero, KeySlot::Nine,
                                        KeySlot::Eight, KeySlot::Escape);

std::string SlotNames(uint32_t bits) {
  static const char* const names[kKeySlotCount] = {
      "Screenshot", "Up", "Down", "Space", "Left", "Right", "RShift", "LShift", "TurboUp", "Bomb", "LCtrl", "RCtrl",
      "T", "Y", "G", "Equals", "R", "Q", "E", "Minus", "B", "Zero", "Nine", "Eight", "Escape"};
  std::string s;
  for (int i = 0; i < kKeySlotCount; ++i)
    if (bits & (1u << i)) s += std::string(s.empty() ? "" : " ") + names[i];
  return s.empty() ? "(none)" : s;
}

class RealEnginePads : public testing::Test {
 protected:
  void SetUp() override {
    // The test's window never has the input focus; SDL would drop pad changes without this.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
      if (SDL_IsGameController(i)) GTEST_SKIP() << "a pad of this machine is connected";
    engine_ = kvtest::CreateVantor<_Engine>(CLSID_Engine, IID__Engine);
    extra_ = kvtest::CreateVantor<_Extra>(CLSID_Extra, IID__Extra);
    ASSERT_TRUE(engine_ && extra_);
    SetEngineObjectsForTest(engine_, extra_);
    window_ = kvtest::HiddenWindow("karvola pads", 800, 600);
    ASSERT_TRUE(eng::VantorStart(window_, app_.str(), false));
    started_ = true;
    ASSERT_TRUE(eng::HasEngine2());
    input::ResetForTest();
    ResetGameState();
  }
  void TearDown() override {
    pads_.clear();
    if (started_) eng::VantorUnload();
    SetEngineObjectsForTest(nullptr, nullptr);
    if (engine_) engine_->Release();
    if (extra_) extra_->Release();
    if (window_) sys::DestroyAppWindow(window_);
    input::ResetForTest();
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  }

  VirtualPad& Plug(const char* name) {
    pads_.push_back(std::make_unique<VirtualPad>(name));
    EXPECT_TRUE(pads_.back()->ok()) << pads_.back()->error();
    return *pads_.back();
  }

  // One frame of the main loop's input: the engine's snapshot taken at the end of the frame
  // before, the controls step's pad read, then the keyboard step's slots, each asked once.
  uint32_t Frame() {
    eng::RenderAll();
    input::PollPads();
    input::BeginFrame();
    uint32_t bits = 0;
    for (int s = 0; s < kKeySlotCount; ++s)
      if (input::KeyDown(static_cast<KeySlot>(s))) bits |= 1u << s;
    input::EndFrame();
    return bits;
  }

  kvtest::TempFolder app_{"karvola-pads"};
  _Engine* engine_ = nullptr;
  _Extra* extra_ = nullptr;
  int32_t window_ = 0;
  bool started_ = false;
  std::vector<std::unique_ptr<VirtualPad>> pads_;
};

constexpr int kFull = 32767;

TEST_F(RealEnginePads, EachControlOfThePadLayoutReachesItsKeySlot) {
  struct Case {
    const char* what;
    std::function<void(VirtualPad&)> set;
    uint32_t first, held;  // the slots of the first frame, and of the next with the pad unchanged
  } cases[] = {
      {"A fires", [](VirtualPad& p) { p.Button(SDL_CONTROLLER_BUTTON_A, true); }, Bits(KeySlot::LCtrl),
       Bits(KeySlot::LCtrl)},
      {"B drops one bomb", [](VirtualPad& p) { p.Button(SDL_CONTROLLER_BUTTON_B, true); }, Bits(KeySlot::Bomb), 0},
      {"X holds the hand brake", [](VirtualPad& p) { p.Button(SDL_CONTROLLER_BUTTON_X, true); },
       Bits(KeySlot::Space), Bits(KeySlot::Space)},
      {"Y takes one screenshot", [](VirtualPad& p) { p.Button(SDL_CONTROLLER_BUTTON_Y, true); },
       Bits(KeySlot::Screenshot), 0},
      {"right trigger pulled: turbo", [](VirtualPad& p) { p.Axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, kFull); },
       Bits(KeySlot::RShift), Bits(KeySlot::RShift)},
      {"right trigger touched: nothing", [](VirtualPad& p) { p.Axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 8000); }, 0, 0},
      {"left trigger: nothing", [](VirtualPad& p) { p.Axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, kFull); }, 0, 0},
      {"stick up drives", [](VirtualPad& p) { p.Axis(SDL_CONTROLLER_AXIS_LEFTY, -32768); },
       Bits(KeySlot::Up, KeySlot::TurboUp), Bits(KeySlot::Up, KeySlot::TurboUp)},
      {"stick down", [](VirtualPad& p) { p.Axis(SDL_CONTROLLER_AXIS_LEFTY, kFull); }, Bits(KeySlot::Down),
       Bits(KeySlot::Down)},
      {"stick left", [](VirtualPad& p) { p.Axis(SDL_CONTROLLER_AXIS_LEFTX, -32768); }, Bits(KeySlot::Left),
       Bits(KeySlot::Left)},
      {"stick right", [](VirtualPad& p) { p.Axis(SDL_CONTROLLER_AXIS_LEFTX, kFull); }, Bits(KeySlot::Right),
       Bits(KeySlot::Right)},
      // The engine's tenth of rest, then the game's 35 % of the rest of the travel: 41.5 %.
      {"stick right at 40 %: inside the dead zone", [](VirtualPad& p) { p.Axis(SDL_CONTROLLER_AXIS_LEFTX, 13100); },
       0, 0},
      {"stick right at 44 %: past the dead zone", [](VirtualPad& p) { p.Axis(SDL_CONTROLLER_AXIS_LEFTX, 14400); },
       Bits(KeySlot::Right), Bits(KeySlot::Right)},
      {"right stick: nothing", [](VirtualPad& p) { p.Axis(SDL_CONTROLLER_AXIS_RIGHTX, kFull); }, 0, 0},
      {"d-pad up drives", [](VirtualPad& p) { p.Button(SDL_CONTROLLER_BUTTON_DPAD_UP, true); },
       Bits(KeySlot::Up, KeySlot::TurboUp), Bits(KeySlot::Up, KeySlot::TurboUp)},
      {"d-pad down", [](VirtualPad& p) { p.Button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true); }, Bits(KeySlot::Down),
       Bits(KeySlot::Down)},
      {"d-pad left", [](VirtualPad& p) { p.Button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true); }, Bits(KeySlot::Left),
       Bits(KeySlot::Left)},
      {"d-pad right", [](VirtualPad& p) { p.Button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true); }, Bits(KeySlot::Right),
       Bits(KeySlot::Right)},
      {"Start and Back once: no key slot",
       [](VirtualPad& p) {
         p.Button(SDL_CONTROLLER_BUTTON_START, true);
         p.Button(SDL_CONTROLLER_BUTTON_BACK, true);
       },
       0, 0},
      {"every button at once: no debug key",
       [](VirtualPad& p) {
         for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b) p.Button(b, true);
       },
       Bits(KeySlot::Screenshot, KeySlot::Up, KeySlot::TurboUp, KeySlot::Down, KeySlot::Left, KeySlot::Right,
            KeySlot::Space, KeySlot::Bomb, KeySlot::LCtrl),
       Bits(KeySlot::Up, KeySlot::TurboUp, KeySlot::Down, KeySlot::Left, KeySlot::Right, KeySlot::Space,
            KeySlot::LCtrl)},
  };
  VirtualPad& pad = Plug("Layout Pad");
  ASSERT_TRUE(pad.ok());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    input::ResetForTest();  // Back pressed by an earlier case is not a first press of two
    pad.AllAtRest();
    Frame();
    ASSERT_EQ(SlotNames(Frame()), SlotNames(0));
    ASSERT_TRUE(input::CurrentPad().connected);
    c.set(pad);
    const uint32_t first = Frame(), held = Frame();
    EXPECT_EQ(SlotNames(first), SlotNames(c.first));
    EXPECT_EQ(SlotNames(held), SlotNames(c.held));
    EXPECT_EQ(first & kKeyboardOnly, 0u);
  }
  EXPECT_TRUE(pad.ok()) << pad.error();
}

TEST_F(RealEnginePads, StartPausesOncePerPushAndBackTwiceQuits) {
  VirtualPad& pad = Plug("Menu Pad");
  ASSERT_TRUE(pad.ok());
  Frame();
  pad.Button(SDL_CONTROLLER_BUTTON_START, true);
  Frame();
  EXPECT_TRUE(input::PadPressed(GAMEPAD_START));  // what the controls step pauses on
  Frame();
  EXPECT_FALSE(input::PadPressed(GAMEPAD_START));
  pad.Button(SDL_CONTROLLER_BUTTON_START, false);

  auto back = [&](bool down) {
    pad.Button(SDL_CONTROLLER_BUTTON_BACK, down);
    return Frame();
  };
  EXPECT_EQ(SlotNames(back(true)), SlotNames(0));
  EXPECT_EQ(SlotNames(back(false)), SlotNames(0));
  for (int i = 0; i < 20; ++i) Frame();
  EXPECT_EQ(SlotNames(back(true)), SlotNames(Bits(KeySlot::Escape)));
  EXPECT_EQ(SlotNames(back(true)), SlotNames(0));  // held: quits once

  // Through the keyboard step itself: the game ends.
  back(false);
  G.Running = true;
  eng::RenderAll();
  pad.Button(SDL_CONTROLLER_BUTTON_BACK, true);
  eng::RenderAll();
  input::PollPads();
  ReadKeyboard();
  EXPECT_FALSE(G.Running);
}

TEST_F(RealEnginePads, APadPluggedInWhilePlayingDrivesAtOnceAndLeavesNoKeyHeld) {
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Frame(), 0u);
  EXPECT_FALSE(input::CurrentPad().connected);

  VirtualPad& pad = Plug("Late Pad");
  ASSERT_TRUE(pad.ok());
  pad.Button(SDL_CONTROLLER_BUTTON_A, true);
  pad.Axis(SDL_CONTROLLER_AXIS_LEFTY, -32768);
  EXPECT_EQ(SlotNames(Frame()), SlotNames(Bits(KeySlot::Up, KeySlot::TurboUp, KeySlot::LCtrl)));
  EXPECT_TRUE(input::CurrentPad().connected);

  // Pulled out with the stick pushed and A held: the car does not drive on by itself.
  pad.Unplug();
  EXPECT_EQ(SlotNames(Frame()), SlotNames(0));
  EXPECT_FALSE(input::CurrentPad().connected);

  // And in again.
  VirtualPad& again = Plug("Late Pad");
  again.Button(SDL_CONTROLLER_BUTTON_X, true);
  EXPECT_EQ(SlotNames(Frame()), SlotNames(Bits(KeySlot::Space)));
}

TEST_F(RealEnginePads, TwoPadsDriveTheOneCar) {
  VirtualPad& one = Plug("Pad One");
  VirtualPad& two = Plug("Pad Two");
  ASSERT_TRUE(one.ok() && two.ok());
  Frame();

  // Each pad's buttons count; the stick pushed furthest steers.
  one.Button(SDL_CONTROLLER_BUTTON_A, true);
  two.Axis(SDL_CONTROLLER_AXIS_LEFTX, kFull);
  EXPECT_EQ(SlotNames(Frame()), SlotNames(Bits(KeySlot::Right, KeySlot::LCtrl)));
  one.Axis(SDL_CONTROLLER_AXIS_LEFTX, -8000);  // resting a thumb on it steers nothing
  EXPECT_EQ(SlotNames(Frame()), SlotNames(Bits(KeySlot::Right, KeySlot::LCtrl)));
  one.Axis(SDL_CONTROLLER_AXIS_LEFTX, -32768);
  two.Axis(SDL_CONTROLLER_AXIS_LEFTX, 20000);
  EXPECT_EQ(SlotNames(Frame()), SlotNames(Bits(KeySlot::Left, KeySlot::LCtrl)));

  // A press on the second pad while the first holds the same button still acts once.
  one.Button(SDL_CONTROLLER_BUTTON_B, true);
  EXPECT_TRUE(Frame() & Bit(KeySlot::Bomb));
  two.Button(SDL_CONTROLLER_BUTTON_B, true);
  EXPECT_FALSE(Frame() & Bit(KeySlot::Bomb));

  // The keyboard step sees one car's worth of keys.
  one.AllAtRest();
  two.AllAtRest();
  one.Button(SDL_CONTROLLER_BUTTON_A, true);
  two.Button(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
  two.Axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, kFull);
  eng::RenderAll();
  input::PollPads();
  ReadKeyboard();
  EXPECT_TRUE(G.KeyFire);
  EXPECT_TRUE(G.KeyUp);
  EXPECT_TRUE(G.TurboKey);
  EXPECT_FALSE(G.KeyDown || G.KeyLeft || G.KeyRight || G.KeySpace);

  // The first pad goes; the second drives on alone.
  one.Unplug();
  EXPECT_EQ(SlotNames(Frame()), SlotNames(Bits(KeySlot::Up, KeySlot::TurboUp, KeySlot::RShift)));
}

// The window switch of F11 and the pause menu: the setting follows, and the cursor hides exactly
// while the game fills the screen, however often a mode is asked for twice.
using RealEngineWindow = RealEnginePads;

TEST_F(RealEngineWindow, TheCursorHidesExactlyWhileTheGameFillsTheScreen) {
  const std::string config = app_.str() + "/config";
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  CurrentSettings() = Settings{};
  ASSERT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
  struct Step {
    bool fullScreen;
  } steps[] = {{true}, {true}, {false}, {false}, {true}, {false}};
  for (const Step& step : steps) {
    SetFullScreenMode(step.fullScreen);
    ASSERT_EQ(eng::IsFullScreen(), step.fullScreen);
    EXPECT_EQ(CurrentSettings().windowed, !step.fullScreen);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), step.fullScreen ? SDL_DISABLE : SDL_ENABLE)
        << (step.fullScreen ? "full screen" : "window");
  }
  CurrentSettings() = Settings{};
  unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
