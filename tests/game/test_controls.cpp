// Bindings (swaps, reserved keys, names) and what a pad means to the keyboard step.
#include <gtest/gtest.h>

#include "controls.h"
#include "fake_engine.h"
#include "frame_input.h"
#include "steps.h"

namespace {

// Checks the path from a binding table to the keys the game acts on. The first tests change a copy
// of the default bindings and read it back; the PadSlots tests turn a pad frame, the frame before
// it and the bindings into a mask of key slots; the last group runs ReadKeyboard and looks at the
// key flags in G. Bindings and the pad frame persist between calls in that last group, so its
// fixture resets the input state around each test.
int Key(const Bindings& b, Action a) { return b.keys[static_cast<int>(a)]; }
int Pad(const Bindings& b, Action a) { return b.pad[static_cast<int>(a)]; }

TEST(Bindings, ATakenKeyIsSwappedNeverLost) {
  struct Case {
    Action action;
    int32_t key;
    Action other;  // the action that held the key
  } cases[] = {{Action::Fire, DIK_SPACE, Action::HandBrake},
               {Action::Up, DIK_DOWN, Action::Down},
               {Action::Pause, DIK_S, Action::Screenshot}};
  for (auto c : cases) {
    Bindings b = DefaultBindings();
    // The old key has to be read before BindKey, because afterwards the other action holds it. For
    // example, Fire takes Space and HandBrake ends up with Left Ctrl.
    const int32_t old = Key(b, c.action);
    ASSERT_TRUE(BindKey(b, c.action, c.key));
    EXPECT_EQ(Key(b, c.action), c.key);
    EXPECT_EQ(Key(b, c.other), old) << ActionId(c.other);
  }
  // A free key simply moves the action.
  Bindings b = DefaultBindings();
  // No action holds W by default, so there is nothing to swap, and Fire2 keeps its own key.
  ASSERT_TRUE(BindKey(b, Action::Fire, DIK_W));
  EXPECT_EQ(Key(b, Action::Fire), DIK_W);
  EXPECT_EQ(Key(b, Action::Fire2), DIK_RCONTROL);
}

// A refused key must leave the table as it was, so Fire still has Left Ctrl after each attempt.
// The values 0 and 999 stand for no bindable key.
TEST(Bindings, ReservedAndUnknownKeysAreRefused) {
  for (int32_t key : {int32_t{DIK_ESCAPE}, int32_t{DIK_F11}, int32_t{DIK_PAUSE}, int32_t{DIK_T}, int32_t{DIK_0}, int32_t{DIK_MINUS}, 0, 999}) {
    Bindings b = DefaultBindings();
    EXPECT_FALSE(BindKey(b, Action::Fire, key)) << key;
    EXPECT_EQ(Key(b, Action::Fire), DIK_LCONTROL);
  }
}

// B belongs to Bomb, so giving it to Fire hands A to Bomb. Refusals come from either side: Up
// takes no pad button at all, while Fire refuses Back and the d-pad.
TEST(Bindings, PadButtonsSwapAndSteeringStaysOnTheStick) {
  Bindings b = DefaultBindings();
  ASSERT_TRUE(BindPad(b, Action::Fire, GAMEPAD_B));
  EXPECT_EQ(Pad(b, Action::Fire), GAMEPAD_B);
  EXPECT_EQ(Pad(b, Action::Bomb), GAMEPAD_A);
  EXPECT_FALSE(BindPad(b, Action::Up, GAMEPAD_Y));
  EXPECT_FALSE(BindPad(b, Action::Fire, GAMEPAD_BACK)) << "Back quits";
  EXPECT_FALSE(BindPad(b, Action::Fire, GAMEPAD_DPAD_LEFT)) << "the d-pad steers";
}

TEST(Bindings, NamesReadBackCaseBlind) {
  for (int32_t key : BindableKeys()) {
    auto back = KeyFromName(KeyName(key));
    // The lookup returns an optional, so this must stop the test before the value is read.
    ASSERT_TRUE(back) << KeyName(key);
    EXPECT_EQ(*back, key);
  }
  EXPECT_EQ(KeyFromName("right shift"), DIK_RSHIFT);
  EXPECT_EQ(KeyFromName("Hyper"), std::nullopt);
  for (int32_t c : BindablePadControls()) EXPECT_EQ(PadControlFromName(PadControlName(c)), c);
}

// ---- the pad in the keyboard step

uint32_t Bit(KeySlot s) { return 1u << static_cast<int>(s); }

// Builds a connected pad with the sticks and trigger at rest unless given. Buttons are a mask of 1
// << button number, and a negative ly means the stick is pushed up.
PadFrame Pad(uint32_t buttons, float lx = 0, float ly = 0, float rt = 0) {
  PadFrame p;
  p.connected = true;
  p.buttons = buttons;
  p.leftX = lx;
  p.leftY = ly;
  p.rightTrigger = rt;
  return p;
}

TEST(PadSlots, LayoutOfTheDefaultBindings) {
  struct Case {
    const char* what;
    PadFrame pad;
    uint32_t slots;
  } cases[] = {
      {"stick up past the dead zone", Pad(0, 0, -0.6f), Bit(KeySlot::Up) | Bit(KeySlot::TurboUp)},
      {"stick inside the dead zone", Pad(0, 0.3f, -0.3f), 0},
      {"stick down-left", Pad(0, -0.9f, 0.9f), Bit(KeySlot::Down) | Bit(KeySlot::Left)},
      {"d-pad right", Pad(1u << GAMEPAD_DPAD_RIGHT), Bit(KeySlot::Right)},
      {"A fires", Pad(1u << GAMEPAD_A), Bit(KeySlot::LCtrl)},
      {"X is the hand brake", Pad(1u << GAMEPAD_X), Bit(KeySlot::Space)},
      {"right trigger is the turbo", Pad(0, 0, 0, 0.8f), Bit(KeySlot::RShift)},
      {"a light touch of the trigger", Pad(0, 0, 0, 0.2f), 0},
      {"B drops a bomb", Pad(1u << GAMEPAD_B), Bit(KeySlot::Bomb)},
      {"Y saves a screenshot", Pad(1u << GAMEPAD_Y), Bit(KeySlot::Screenshot)},
      {"Start is no key of the step", Pad(1u << GAMEPAD_START), 0},
  };
  for (auto& c : cases) {
    // Counts the frames since Back was last pressed; such a large start value means no recent
    // press, so no case can be taken for the second half of a double press.
    int sinceBack = 1 << 20;
    // The empty previous frame makes every button here a fresh press, which Bomb and Screenshot
    // need in order to show up.
    EXPECT_EQ(input::PadSlots(c.pad, PadFrame{}, DefaultBindings(), sinceBack), c.slots) << c.what;
  }
  int sinceBack = 1 << 20;
  PadFrame off = Pad(1u << GAMEPAD_A);
  off.connected = false;
  EXPECT_EQ(input::PadSlots(off, PadFrame{}, DefaultBindings(), sinceBack), 0u) << "an unplugged pad";
}

TEST(PadSlots, PressedButtonsActOnceHeldButtonsEveryFrame) {
  const PadFrame held = Pad((1u << GAMEPAD_A) | (1u << GAMEPAD_B) | (1u << GAMEPAD_Y));
  int sinceBack = 1 << 20;
  // Passing the same frame as current and previous means nothing was newly pressed. Only the fire
  // button remains in the mask; bomb and screenshot would otherwise repeat each frame.
  EXPECT_EQ(input::PadSlots(held, held, DefaultBindings(), sinceBack), Bit(KeySlot::LCtrl));
}

TEST(PadSlots, BackTwiceWithinTwoSecondsQuits) {
  const Bindings b = DefaultBindings();
  const PadFrame up = Pad(0), back = Pad(1u << GAMEPAD_BACK);
  auto run = [&](int gap) {
    int sinceBack = 1 << 20;
    uint32_t quit = 0;
    input::PadSlots(back, up, b, sinceBack);
    // PadSlots keeps the count through the sinceBack reference, so the released frames must really
    // be played. The first of them gets the Back frame as its predecessor to form a proper
    // release.
    for (int i = 0; i < gap; ++i) input::PadSlots(up, i == 0 ? back : up, b, sinceBack);
    quit = input::PadSlots(back, up, b, sinceBack);
    return (quit & Bit(KeySlot::Escape)) != 0;
  };
  EXPECT_TRUE(run(10));
  EXPECT_TRUE(run(96));
  EXPECT_FALSE(run(200));
}

class PadKeyboardTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    input::ResetForTest();
    SetStartValues();
    G.Running = true;
  }
  // The bindings and pad frame live outside G, so they are reset here too; a test that rebinds a
  // key would otherwise affect later ones.
  void TearDown() override {
    input::ResetForTest();
    GameTest::TearDown();
  }
  // Set the pad frame and held keys before calling this. Both stay in force for later frames until
  // they are changed.
  void Frame() {
    ReadKeyboard();
    eng_.RenderAll();
  }
};

TEST_F(PadKeyboardTest, PadAndKeyboardDriveTheOneCar) {
  input::SetPadFrame(Pad(1u << GAMEPAD_A, 0, -1));
  Frame();
  EXPECT_TRUE(G.KeyFire);
  EXPECT_TRUE(G.KeyUp);
  eng_.Hold(DIK_LEFT);
  Frame();
  EXPECT_TRUE(G.KeyLeft && G.KeyUp && G.KeyFire);
  // An empty frame is an unplugged pad: its Fire and Up must drop at once while Left, held on the
  // keyboard, goes on.
  input::SetPadFrame(PadFrame{});
  Frame();
  EXPECT_FALSE(G.KeyFire || G.KeyUp);
  EXPECT_TRUE(G.KeyLeft);
}

TEST_F(PadKeyboardTest, PadBombDropsOneBombPerPress) {
  G.BombCount = 3;
  input::SetPadFrame(Pad(1u << GAMEPAD_B));
  Frame();
  // Ending the blast by hand leaves the still held button as the only thing that can prevent a
  // second bomb; a running blast could hide a repeat. The stock goes from 3 to 2 and stays there.
  G.BombActive = false;
  Frame();
  EXPECT_EQ(G.BombCount, 2);
}

TEST_F(PadKeyboardTest, ReboundKeysAreTheOnesAsked) {
  // CurrentBindings gives access to the table ReadKeyboard uses, so the change takes effect from
  // the next frame.
  BindKey(input::CurrentBindings(), Action::Fire, DIK_W);
  eng_.Hold(DIK_LCONTROL);
  Frame();
  EXPECT_FALSE(G.KeyFire) << "Left Ctrl no longer fires";
  eng_.Hold(DIK_W);
  Frame();
  EXPECT_TRUE(G.KeyFire);
}

}  // namespace
