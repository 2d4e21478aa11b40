// Keyboard and mouse snapshots and their edge latches, driven through replaceable sources.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <vector>

#include "engine_object.h"
#include "input/keymap.h"
#include "system.h"

using namespace vantor;

namespace {

// One Engine object whose keyboard, mouse and cursor come from the test.
struct Rig {
  EngineObject* e = new EngineObject();
  std::set<int> held;
  MouseData mouse;
  int cursorX = 0, cursorY = 0;
  bool focus = true;

  Rig() {
    Module() = ModuleState{};
    e->input.keyboardSource = [this](uint8_t keys[256]) {
      if (!focus) return false;
      for (int k : held) keys[k] = 128;
      return true;
    };
    e->input.mouseSource = [this](MouseData* m) {
      if (!focus) return false;
      *m = mouse;
      return true;
    };
    e->input.cursorSource = [this](int* x, int* y) {
      *x = cursorX;
      *y = cursorY;
      return true;
    };
  }
  ~Rig() { e->Release(); }
  void Frame() { e->SnapshotInput(); }
  bool Down(int32_t k) { VARIANT_BOOL r; e->GetKeyDown(&k, &r); return r != 0; }
  bool Up(int32_t k) { VARIANT_BOOL r; e->GetKeyUp(&k, &r); return r != 0; }
  bool Pressed(int32_t k) { VARIANT_BOOL r; e->GetKeyPressed(&k, &r); return r != 0; }
  Mouse State() {
    Mouse m{};
    VARIANT_BOOL r = VARIANT_TRUE;
    EXPECT_EQ(e->GetMouseState(&m, &r), S_OK);
    EXPECT_EQ(r, VARIANT_FALSE);  // always false
    return m;
  }
};

constexpr int kSpace = 57, kLeft = 203;

TEST(Keys, HeldOverThreeFrames) {
  Rig rig;
  rig.held = {kSpace};
  std::vector<bool> down, pressed, up;
  for (int frame = 0; frame < 4; ++frame) {
    if (frame == 3) rig.held.clear();
    rig.Frame();
    down.push_back(rig.Down(kSpace));
    pressed.push_back(rig.Pressed(kSpace));
    up.push_back(rig.Up(kSpace));
  }
  EXPECT_EQ(down, (std::vector<bool>{true, true, true, false}));
  EXPECT_EQ(pressed, (std::vector<bool>{true, false, false, false}));
  EXPECT_EQ(up, (std::vector<bool>{false, false, false, true}));
  rig.Frame();
  EXPECT_FALSE(rig.Up(kSpace));  // reported once
}

TEST(Keys, LatchesMoveOnlyWhenAsked) {
  Rig rig;
  // GetKeyUp never called while held: no release for that press.
  rig.held = {kLeft};
  rig.Frame();
  EXPECT_TRUE(rig.Pressed(kLeft));
  rig.held.clear();
  rig.Frame();
  EXPECT_FALSE(rig.Up(kLeft));

  // GetKeyPressed every other frame misses a one-frame tap.
  rig.Frame();
  EXPECT_FALSE(rig.Pressed(kLeft));
  rig.held = {kLeft};
  rig.Frame();  // tapped: not asked this frame
  rig.held.clear();
  rig.Frame();
  EXPECT_FALSE(rig.Pressed(kLeft));

  // A press already reported is not reported again until a call sees the key up.
  rig.held = {kLeft};
  rig.Frame();
  EXPECT_TRUE(rig.Pressed(kLeft));
  rig.held.clear();
  rig.Frame();  // released, but nobody asked
  rig.held = {kLeft};
  rig.Frame();
  EXPECT_FALSE(rig.Pressed(kLeft));
  EXPECT_TRUE(rig.Down(kLeft));
}

TEST(Keys, SeveralCallsInOneFrameSeeOneSnapshot) {
  Rig rig;
  rig.held = {kSpace};
  EXPECT_FALSE(rig.Down(kSpace));  // before the first frame: all zero
  rig.Frame();
  rig.held.clear();  // released after the snapshot: not seen until the next frame
  EXPECT_TRUE(rig.Down(kSpace));
  EXPECT_TRUE(rig.Down(kSpace));
  EXPECT_TRUE(rig.Pressed(kSpace));
  EXPECT_FALSE(rig.Pressed(kSpace));
}

TEST(Keys, CodesOutsideTheTableAreNeverDown) {
  Rig rig;
  rig.held = {0, 255};
  rig.Frame();
  for (int32_t k : {-1, 256, 1000, INT32_MIN}) {
    EXPECT_FALSE(rig.Down(k));
    EXPECT_FALSE(rig.Pressed(k));
    EXPECT_FALSE(rig.Up(k));
  }
  EXPECT_TRUE(rig.Down(255));
}

TEST(Keys, LostFocusReleasesEverythingAndAcquiresAgain) {
  Rig rig;
  rig.held = {kSpace};
  rig.Frame();
  EXPECT_TRUE(rig.Down(kSpace));
  EXPECT_TRUE(rig.Up(kSpace) == false);
  rig.focus = false;
  rig.mouse.Buttons[0] = 128;
  rig.Frame();
  EXPECT_FALSE(rig.Down(kSpace));  // no key stays stuck while another window has the focus
  EXPECT_TRUE(rig.Up(kSpace));
  EXPECT_EQ(rig.State().B1Down, VARIANT_FALSE);
  rig.focus = true;
  rig.Frame();
  EXPECT_TRUE(rig.Down(kSpace));
}

TEST(Mouse, ButtonEdges) {
  Rig rig;
  struct Step {
    bool held;
    bool down, clicked, up;
  };
  // Button 2 held for two frames, then released.
  const Step steps[] = {{true, true, true, false}, {true, true, false, false}, {false, false, false, true},
                        {false, false, false, false}};
  for (const Step& s : steps) {
    rig.mouse.Buttons[1] = s.held ? 128 : 0;
    rig.Frame();
    Mouse m = rig.State();
    EXPECT_EQ(m.B2Down != 0, s.down);
    EXPECT_EQ(m.B2Clicked != 0, s.clicked);
    EXPECT_EQ(m.B2Up != 0, s.up);
    EXPECT_EQ(m.B1Down | m.B1Clicked | m.B1Up | m.B3Down | m.B3Clicked | m.B3Up, 0);
  }
}

TEST(Mouse, ButtonsMapLeftRightMiddle) {
  Rig rig;
  rig.mouse.Buttons[0] = 128;
  rig.mouse.Buttons[2] = 1;  // any non-zero byte is held
  rig.Frame();
  Mouse m = rig.State();
  EXPECT_NE(m.B1Down, 0);
  EXPECT_EQ(m.B2Down, 0);
  EXPECT_NE(m.B3Down, 0);
}

TEST(Mouse, WheelCountsNotchesPerCall) {
  Rig rig;
  rig.mouse.Z = 120;
  rig.Frame();
  EXPECT_EQ(rig.State().Wheel, 1);
  EXPECT_EQ(rig.State().Wheel, 2);  // twice in one frame adds it twice
  rig.mouse.Z = -360;
  rig.Frame();
  EXPECT_EQ(rig.State().Wheel, -1);
  rig.mouse.Z = 60;  // half a notch: 0.5 + -1 = -0.5, ties to even
  rig.Frame();
  EXPECT_EQ(rig.State().Wheel, 0);
}

TEST(Mouse, PositionWindowedAndFullScreen) {
  ASSERT_TRUE(sys::EnsureVideo());
  int32_t window = sys::CreateAppWindow("input", 200, 100, SDL_WINDOW_HIDDEN);
  ASSERT_NE(window, 0);
  ASSERT_TRUE(sys::SetWindowPos(window, 40, 30, 200, 100, false));
  int wx = 0, wy = 0;
  ASSERT_TRUE(sys::GetWindowRect(window, &wx, &wy, nullptr, nullptr));
  {
    Rig rig;
    Module().WindowHandle = window;
    rig.cursorX = wx;
    rig.cursorY = wy;
    rig.Frame();
    Mouse m = rig.State();
    EXPECT_EQ(m.X, 0);
    EXPECT_EQ(m.Y, 0);
    rig.cursorX = wx + 15;
    rig.cursorY = wy - 3;
    rig.Frame();
    m = rig.State();
    EXPECT_EQ(m.X, 15);
    EXPECT_EQ(m.Y, -3);
    // Full screen without a device: the cursor's screen position as it is.
    Module().FullScreenMode = true;
    m = rig.State();
    EXPECT_EQ(m.X, wx + 15);
    EXPECT_EQ(m.Y, wy - 3);
    EXPECT_EQ(Module().LastMouse.X, wx + 15);
  }
  sys::DestroyAppWindow(window);
  Module() = ModuleState{};
}

TEST(Devices, RealWheelEventsArriveThroughMessageProcessing) {
  ASSERT_TRUE(sys::EnsureVideo());
  int32_t window = sys::CreateAppWindow("wheel", 64, 64, 0);
  ASSERT_NE(window, 0);
  Module() = ModuleState{};
  Module().WindowHandle = window;
  auto* e = new EngineObject();
  e->Initilize_DxInput();
  EXPECT_TRUE(e->input.MouseDevice);
  EXPECT_GE(e->input.wheelHandler, 0);
  SDL_Window* w = sys::WindowFromHandle(window);
  SDL_RaiseWindow(w);
  SDL_SetWindowInputFocus(w);
  sys::ProcessMessages();
  if (!(SDL_GetWindowFlags(w) & SDL_WINDOW_INPUT_FOCUS)) {
    // Without the focus nothing is read and nothing is counted.
    e->SnapshotInput();
    EXPECT_FALSE(e->input.KeyboardAcquired);
  }
  // The handler counts a wheel event for this window (focus permitting) without polling itself.
  SDL_Event ev{};
  ev.type = SDL_MOUSEWHEEL;
  ev.wheel.windowID = static_cast<Uint32>(window);
  ev.wheel.y = 2;
  ev.wheel.preciseY = 2;
  ev.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  SDL_PushEvent(&ev);
  sys::ProcessMessages();
  bool focused = SDL_GetWindowFlags(w) & SDL_WINDOW_INPUT_FOCUS;
  EXPECT_DOUBLE_EQ(e->input.wheelPending, focused ? 240.0 : 0.0);
  e->Release();  // removes the handler: later wheel events must not reach a dead object
  SDL_PushEvent(&ev);
  sys::ProcessMessages();
  sys::DestroyAppWindow(window);
  Module() = ModuleState{};
}

TEST(Devices, BadWindowLogsAndLeavesBothDevicesAbsent) {
  Module() = ModuleState{};
  char tmpl[] = "/tmp/kvinput-XXXXXX";
  Module().AppPath = mkdtemp(tmpl);
  Module().WindowHandle = 987654;
  auto* e = new EngineObject();
  e->Initilize_DxInput();
  EXPECT_FALSE(e->input.KeyboardDevice);
  EXPECT_FALSE(e->input.MouseDevice);
  std::FILE* f = std::fopen((Module().AppPath + "/log.txt").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  char buf[256] = {};
  std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  EXPECT_STREQ(buf, "Error in Initilize_DxInput() : Invalid handle\r\n");
  // Without devices every member answers from an all-zero snapshot.
  e->SnapshotInput();
  int32_t k = kSpace;
  VARIANT_BOOL r = VARIANT_TRUE;
  e->GetKeyDown(&k, &r);
  EXPECT_EQ(r, VARIANT_FALSE);
  e->Release();
  std::remove((Module().AppPath + "/log.txt").c_str());
  std::remove(Module().AppPath.c_str());
  Module() = ModuleState{};
}

// ---- the key table

TEST(KeyTable, PositionsOfThePcKeyboard) {
  const std::pair<SDL_Scancode, int> known[] = {
      {SDL_SCANCODE_ESCAPE, 1},   {SDL_SCANCODE_EQUALS, 13}, {SDL_SCANCODE_RETURN, 28}, {SDL_SCANCODE_LCTRL, 29},
      {SDL_SCANCODE_LSHIFT, 42},  {SDL_SCANCODE_RSHIFT, 54}, {SDL_SCANCODE_SPACE, 57},  {SDL_SCANCODE_RCTRL, 157},
      {SDL_SCANCODE_UP, 200},     {SDL_SCANCODE_LEFT, 203},  {SDL_SCANCODE_RIGHT, 205}, {SDL_SCANCODE_DOWN, 208},
      {SDL_SCANCODE_A, 30},       {SDL_SCANCODE_Z, 44},      {SDL_SCANCODE_P, 25},      {SDL_SCANCODE_F1, 59},
      {SDL_SCANCODE_F10, 68},     {SDL_SCANCODE_F11, 87},    {SDL_SCANCODE_F12, 88},    {SDL_SCANCODE_KP_ENTER, 156},
      {SDL_SCANCODE_KP_0, 82},    {SDL_SCANCODE_KP_DIVIDE, 181}, {SDL_SCANCODE_RALT, 184}, {SDL_SCANCODE_PAUSE, 197},
      {SDL_SCANCODE_DELETE, 211}, {SDL_SCANCODE_LGUI, 219},  {SDL_SCANCODE_NONUSBACKSLASH, 86},
  };
  for (auto [sc, code] : known) EXPECT_EQ(KeyCodeOf(sc), code) << SDL_GetScancodeName(sc);
}

TEST(KeyTable, EveryKeyOfAFullKeyboardHasItsOwnCode) {
  // Letters to keypad period, the ISO key, the menu key and the eight modifiers.
  std::vector<SDL_Scancode> keys;
  for (int sc = SDL_SCANCODE_A; sc <= SDL_SCANCODE_KP_PERIOD; ++sc) keys.push_back(SDL_Scancode(sc));
  keys.push_back(SDL_SCANCODE_NONUSBACKSLASH);
  keys.push_back(SDL_SCANCODE_APPLICATION);
  for (int sc = SDL_SCANCODE_LCTRL; sc <= SDL_SCANCODE_RGUI; ++sc) keys.push_back(SDL_Scancode(sc));
  std::map<int, SDL_Scancode> seen;
  for (SDL_Scancode sc : keys) {
    int code = KeyCodeOf(sc);
    EXPECT_NE(code, 0) << SDL_GetScancodeName(sc);
    if (code == 0) continue;
    // One position, two names: the key left of Return on US and ISO boards.
    bool alias = sc == SDL_SCANCODE_NONUSHASH || seen[code] == SDL_SCANCODE_NONUSHASH;
    if (seen.count(code) && seen[code] != SDL_SCANCODE_UNKNOWN && !alias)
      ADD_FAILURE() << SDL_GetScancodeName(sc) << " and " << SDL_GetScancodeName(seen[code]) << " share " << code;
    seen[code] = sc;
  }
  EXPECT_EQ(KeyCodeOf(SDL_SCANCODE_UNKNOWN), 0);
  EXPECT_EQ(KeyCodeOf(SDL_Scancode(SDL_NUM_SCANCODES)), 0);
}

}  // namespace

namespace {

// Full screen: the back buffer is letterboxed on the desktop, and the cursor maps back into it.
TEST(Mouse, FullScreenMapsThroughTheLetterbox) {
  ASSERT_TRUE(sys::EnsureVideo());
  char tmpl[] = "/tmp/kvinput-XXXXXX";
  std::string app = mkdtemp(tmpl);
  int32_t window = sys::CreateAppWindow("full", 320, 200, SDL_WINDOW_HIDDEN);
  auto* e = new EngineObject();
  Bstr path(app);
  float rw = 400, rh = 100, sw = 0, sh = 0;
  VARIANT_BOOL fs = VARIANT_TRUE, top = VARIANT_FALSE, ok = VARIANT_FALSE;
  e->Vantor_Start(&window, path.ref(), &rw, &rh, &fs, &sw, &sh, &top, &ok);
  ASSERT_EQ(ok, VARIANT_TRUE);
  ASSERT_TRUE(Module().FullScreenMode);
  int wx = 0, wy = 0, ww = 0, wh = 0;
  SDL_GetWindowPosition(e->gfx.window, &wx, &wy);
  SDL_GetWindowSize(e->gfx.window, &ww, &wh);
  double scale = std::min(ww / 400.0, wh / 100.0);
  double vx = (ww - 400 * scale) / 2, vy = (wh - 100 * scale) / 2;
  struct Case {
    double lx, ly;  // where in the back buffer the cursor is
  };
  for (Case c : {Case{200, 50}, Case{0, 0}, Case{399, 99}}) {
    int cx = wx + static_cast<int>(vx + c.lx * scale), cy = wy + static_cast<int>(vy + c.ly * scale);
    e->input.cursorSource = [&](int* x, int* y) { *x = cx; *y = cy; return true; };
    e->SnapshotInput();
    Mouse m{};
    VARIANT_BOOL r;
    e->GetMouseState(&m, &r);
    EXPECT_NEAR(m.X, c.lx, 1) << ww << "x" << wh;
    EXPECT_NEAR(m.Y, c.ly, 1) << ww << "x" << wh;
  }
  e->Vantor_Unload();
  e->Release();
  sys::DestroyAppWindow(window);
  std::filesystem::remove_all(app);
  Module() = ModuleState{};
}

}  // namespace
