// Gamepads of a started engine, driven by SDL virtual joysticks attached in this process: held
// buttons and their press edges, axes with the dead zone, plugging in and out while running, and
// pad, button and axis numbers that are not there.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "engine2_rig.h"
#include "virtual_pad.h"
#include "vantor_keys.h"

namespace {

using kvtest::Engine2Rig;
using kvtest::Via;

// The shared virtual pad, whatever failed on it reported as a test failure.
class VirtualPad : public kvtest::VirtualPad {
 public:
  explicit VirtualPad(const char* name) : kvtest::VirtualPad(name) { EXPECT_TRUE(ok()) << error(); }
  ~VirtualPad() {
    Unplug();
    EXPECT_TRUE(ok()) << error();
  }
};

// The buttons the virtual pad's mapping has (every one but the touchpad's).
constexpr int kMappedButtons = PAD_PADDLE4 + 1;

class Pads : public testing::TestWithParam<Via> {
 protected:
  void SetUp() override {
    // The test's windows never have the input focus; SDL would drop pad changes without this.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    // Pads of the machine come first; the test's own follow them.
    for (int i = 0; i < SDL_NumJoysticks(); ++i) first_ += SDL_IsGameController(i) ? 1 : 0;
  }
  void TearDown() override { SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER); }
  int first_ = 0;
};

TEST_P(Pads, NoneBeforeStartNoneAfterUnload) {
  VirtualPad pad("Early Pad");
  pad.Button(PAD_A, true);
  pad.Axis(PAD_AXIS_LEFTX, 32767);
  Engine2Rig rig(GetParam(), /*start=*/false);
  ASSERT_TRUE(rig.ready());
  EXPECT_EQ(rig.PadCount(), 0);
  EXPECT_EQ(rig.PadName(0), "");
  EXPECT_FALSE(rig.PadButton(0, PAD_A));
  EXPECT_FALSE(rig.PadPressed(0, PAD_A));
  EXPECT_EQ(rig.PadAxis(0, PAD_AXIS_LEFTX), 0.0f);

  int32_t window = rig.window();
  kvtest::TempFolder app("pads-app");
  VARIANT_BOOL started = VARIANT_FALSE;
  kvtest::StartEngine(rig.engine(), window, app.path(), 320, 240, false, false, started);
  ASSERT_TRUE(started);
  // Seen from the start on, before the first frame.
  ASSERT_EQ(rig.PadCount(), first_ + 1);
  EXPECT_EQ(rig.PadName(first_), "Early Pad");
  EXPECT_TRUE(rig.PadButton(first_, PAD_A));
  EXPECT_EQ(rig.PadAxis(first_, PAD_AXIS_LEFTX), 1.0f);

  EXPECT_EQ(rig.engine()->Vantor_Unload(), S_OK);
  EXPECT_EQ(rig.PadCount(), 0);
  EXPECT_FALSE(rig.PadButton(first_, PAD_A));
  EXPECT_EQ(rig.PadName(first_), "");
  rig.Frame();  // a frame after the unload opens nothing again
  EXPECT_EQ(rig.PadCount(), 0);
}

TEST_P(Pads, ButtonsHeldAndPressedOncePerPush) {
  VirtualPad pad("Button Pad");
  Engine2Rig rig(GetParam(), true);
  ASSERT_TRUE(rig.ready());
  const int p = first_;
  ASSERT_EQ(rig.PadCount(), p + 1);
  for (int button = 0; button < kMappedButtons; ++button) {
    SCOPED_TRACE("button " + std::to_string(button));
    pad.Button(button, true);
    rig.Frame();
    for (int other = 0; other < SDL_CONTROLLER_BUTTON_MAX; ++other)
      EXPECT_EQ(rig.PadButton(p, other), other == button) << "button " << other;
    // The edge: once, then not again while the button stays down, across frames.
    EXPECT_TRUE(rig.PadPressed(p, button));
    EXPECT_FALSE(rig.PadPressed(p, button));
    rig.Frame();
    EXPECT_FALSE(rig.PadPressed(p, button));
    EXPECT_TRUE(rig.PadButton(p, button));

    pad.Button(button, false);
    rig.Frame();
    EXPECT_FALSE(rig.PadButton(p, button));
    EXPECT_FALSE(rig.PadPressed(p, button));
    // Down again: a new push.
    pad.Button(button, true);
    rig.Frame();
    EXPECT_TRUE(rig.PadPressed(p, button));
    pad.Button(button, false);
    rig.Frame();
  }
}

TEST_P(Pads, PressedEdgeIsKeptPerButtonUntilAsked) {
  VirtualPad pad("Edge Pad");
  Engine2Rig rig(GetParam(), true);
  ASSERT_TRUE(rig.ready());
  const int p = first_;
  pad.Button(PAD_A, true);
  pad.Button(PAD_B, true);
  rig.Frame();
  rig.Frame();
  rig.Frame();  // frames pass before anyone asks: the push is still news
  EXPECT_TRUE(rig.PadPressed(p, PAD_A));
  EXPECT_TRUE(rig.PadPressed(p, PAD_B)) << "asking for A used up B's push";
  EXPECT_FALSE(rig.PadPressed(p, PAD_A));
  EXPECT_FALSE(rig.PadPressed(p, PAD_B));
}

struct AxisCase {
  int axis;
  int raw;          // as SDL's controller API reads it
  float expected;   // the member's value
};

class PadAxes : public Pads {};

// Sticks -1..1, triggers 0..1; a tenth of the travel around rest reads 0 and the rest of the
// travel is spread over the whole range, so the value grows from 0 where the dead zone ends.
const AxisCase kAxisCases[] = {
    {PAD_AXIS_LEFTX, 0, 0.0f},          {PAD_AXIS_LEFTX, 32767, 1.0f},
    {PAD_AXIS_LEFTX, -32768, -1.0f},    {PAD_AXIS_LEFTX, 3000, 0.0f},
    {PAD_AXIS_LEFTX, -3000, 0.0f},      {PAD_AXIS_LEFTX, 16384, 0.44445f},
    {PAD_AXIS_LEFTX, -16384, -0.44444f}, {PAD_AXIS_LEFTX, 4000, 0.02452f},
    {PAD_AXIS_LEFTY, 32767, 1.0f},      {PAD_AXIS_LEFTY, -16384, -0.44444f},
    {PAD_AXIS_LEFTY, 3276, 0.0f},       {PAD_AXIS_RIGHTX, -32768, -1.0f},
    {PAD_AXIS_RIGHTX, 24576, 0.72223f}, {PAD_AXIS_RIGHTY, 16384, 0.44445f},
    {PAD_AXIS_RIGHTY, -3000, 0.0f},     {PAD_AXIS_TRIGGERLEFT, 0, 0.0f},
    {PAD_AXIS_TRIGGERLEFT, 32767, 1.0f}, {PAD_AXIS_TRIGGERLEFT, 3000, 0.0f},
    {PAD_AXIS_TRIGGERLEFT, 16384, 0.44445f}, {PAD_AXIS_TRIGGERRIGHT, 32767, 1.0f},
    {PAD_AXIS_TRIGGERRIGHT, 8192, 0.16668f}, {PAD_AXIS_TRIGGERRIGHT, 2000, 0.0f},
};

TEST_P(PadAxes, ValuesWithTheDeadZone) {
  VirtualPad pad("Axis Pad");
  Engine2Rig rig(GetParam(), true);
  ASSERT_TRUE(rig.ready());
  const int p = first_;
  for (const AxisCase& c : kAxisCases) {
    SCOPED_TRACE("axis " + std::to_string(c.axis) + " at " + std::to_string(c.raw));
    pad.AllAtRest();
    pad.Axis(c.axis, c.raw);
    rig.Frame();
    for (int a = 0; a < SDL_CONTROLLER_AXIS_MAX; ++a)
      EXPECT_NEAR(rig.PadAxis(p, a), a == c.axis ? c.expected : 0.0f, 1e-3) << "axis " << a;
    // An axis is not a button.
    for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b) EXPECT_FALSE(rig.PadButton(p, b));
  }
}

TEST_P(Pads, PluggedInAndOutWhileRunning) {
  auto one = std::make_unique<VirtualPad>("Pad One");
  Engine2Rig rig(GetParam(), true);
  ASSERT_TRUE(rig.ready());
  const int p = first_;
  ASSERT_EQ(rig.PadCount(), p + 1);

  auto two = std::make_unique<VirtualPad>("Pad Two");
  two->Button(PAD_X, true);
  two->Axis(PAD_AXIS_RIGHTY, -32768);
  rig.Frame();
  ASSERT_EQ(rig.PadCount(), p + 2);
  EXPECT_EQ(rig.PadName(p), "Pad One");
  EXPECT_EQ(rig.PadName(p + 1), "Pad Two");
  EXPECT_FALSE(rig.PadButton(p, PAD_X));
  EXPECT_TRUE(rig.PadButton(p + 1, PAD_X));
  EXPECT_EQ(rig.PadAxis(p + 1, PAD_AXIS_RIGHTY), -1.0f);
  EXPECT_TRUE(rig.PadPressed(p + 1, PAD_X));

  // The first goes: the second moves up to its number, its state and its edge with it.
  one->Unplug();
  rig.Frame();
  ASSERT_EQ(rig.PadCount(), p + 1);
  EXPECT_EQ(rig.PadName(p), "Pad Two");
  EXPECT_TRUE(rig.PadButton(p, PAD_X));
  EXPECT_FALSE(rig.PadPressed(p, PAD_X)) << "the push was already taken";
  EXPECT_EQ(rig.PadAxis(p, PAD_AXIS_RIGHTY), -1.0f);
  EXPECT_EQ(rig.PadName(p + 1), "");
  EXPECT_FALSE(rig.PadButton(p + 1, PAD_X));

  // A pad plugged in again is a new pad after the others, with its button pushed anew.
  one = std::make_unique<VirtualPad>("Pad One");
  one->Button(PAD_X, true);
  rig.Frame();
  ASSERT_EQ(rig.PadCount(), p + 2);
  EXPECT_EQ(rig.PadName(p), "Pad Two");
  EXPECT_EQ(rig.PadName(p + 1), "Pad One");
  EXPECT_TRUE(rig.PadPressed(p + 1, PAD_X));

  two->Unplug();
  one->Unplug();
  rig.Frame();
  EXPECT_EQ(rig.PadCount(), p);
  EXPECT_EQ(rig.PadName(p), "");
  EXPECT_FALSE(rig.PadButton(p, PAD_X));
  EXPECT_EQ(rig.PadAxis(p, PAD_AXIS_RIGHTY), 0.0f);
}

struct BadNumber {
  int32_t pad;
  int32_t index;  // button or axis
};

TEST_P(Pads, NumbersThatAreNotThereReadNothing) {
  VirtualPad pad("Full Pad");
  Engine2Rig rig(GetParam(), true);
  ASSERT_TRUE(rig.ready());
  for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b) pad.Button(b, true);
  for (int a = 0; a < SDL_CONTROLLER_AXIS_MAX; ++a) pad.Axis(a, 32767);
  rig.Frame();
  const int p = first_;
  ASSERT_EQ(rig.PadCount(), p + 1);
  // Everything held and every push taken: a read past the end of a pad's buttons would find
  // something set.
  for (int b = 0; b < kMappedButtons; ++b) ASSERT_TRUE(rig.PadPressed(p, b));

  const BadNumber pads[] = {{-1, 0}, {INT_MIN, 0}, {p + 1, 0}, {p + 2, 0}, {INT_MAX, 0}};
  for (const BadNumber& b : pads) {
    SCOPED_TRACE("pad " + std::to_string(b.pad));
    EXPECT_EQ(rig.PadName(b.pad), "");
    EXPECT_FALSE(rig.PadButton(b.pad, b.index));
    EXPECT_FALSE(rig.PadPressed(b.pad, b.index));
    EXPECT_EQ(rig.PadAxis(b.pad, b.index), 0.0f);
  }
  const int32_t buttons[] = {-1, INT_MIN, SDL_CONTROLLER_BUTTON_MAX, SDL_CONTROLLER_BUTTON_MAX + 1, 255, INT_MAX};
  for (int32_t b : buttons) {
    SCOPED_TRACE("button " + std::to_string(b));
    EXPECT_FALSE(rig.PadButton(p, b));
    EXPECT_FALSE(rig.PadPressed(p, b));
  }
  const int32_t axes[] = {-1, INT_MIN, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_AXIS_MAX + 1, INT_MAX};
  for (int32_t a : axes) EXPECT_EQ(rig.PadAxis(p, a), 0.0f) << "axis " << a;
  // The pad itself still reads.
  EXPECT_TRUE(rig.PadButton(p, PAD_START));
  EXPECT_EQ(rig.PadAxis(p, PAD_AXIS_TRIGGERRIGHT), 1.0f);
}

TEST(PadsSlots, NullResultIsRefused) {
  Engine2Rig rig(Via::Slot, /*start=*/false);
  ASSERT_TRUE(rig.ready());
  _Engine2* e = rig.engine();
  EXPECT_EQ(e->GetPadCount(nullptr), E_POINTER);
  EXPECT_EQ(e->GetPadName(0, nullptr), E_POINTER);
  EXPECT_EQ(e->GetPadButton(0, 0, nullptr), E_POINTER);
  EXPECT_EQ(e->GetPadButtonPressed(0, 0, nullptr), E_POINTER);
  EXPECT_EQ(e->GetPadAxis(0, 0, nullptr), E_POINTER);
}

INSTANTIATE_TEST_SUITE_P(Engine2, Pads, testing::Values(Via::Slot, Via::Name), kvtest::ViaName);
INSTANTIATE_TEST_SUITE_P(Engine2, PadAxes, testing::Values(Via::Slot, Via::Name), kvtest::ViaName);

}  // namespace
