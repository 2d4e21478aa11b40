// Keyboard and mouse: one snapshot a frame (taken by RenderAll) and the edge latches on it.
#include <cstring>

#include "engine_object.h"
#include "input/keymap.h"
#include "numeric.h"
#include "system.h"

namespace vantor {

InputState::~InputState() {
  if (wheelHandler >= 0) sys::RemoveHandler(wheelHandler);
}

namespace {

bool HasFocus(int32_t handle) {
  SDL_Window* w = sys::WindowFromHandle(handle);
  return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_INPUT_FOCUS);
}

// The SDL keyboard state is a level, current as of the last message processing.
bool ReadRealKeyboard(uint8_t keys[256]) {
  int n = 0;
  const Uint8* state = SDL_GetKeyboardState(&n);
  if (!state) return false;
  for (int sc = 0; sc < n; ++sc)
    if (state[sc])
      if (uint8_t code = KeyCodeOf(static_cast<SDL_Scancode>(sc))) keys[code] = 128;
  return true;
}

bool ReadRealMouse(InputState& in, MouseData* out) {
  int dx = 0, dy = 0;
  Uint32 buttons = SDL_GetMouseState(nullptr, nullptr);
  SDL_GetRelativeMouseState(&dx, &dy);
  out->X = dx;
  out->Y = dy;
  out->Z = RoundToI32(in.wheelPending);
  in.wheelPending -= out->Z;  // a smooth wheel keeps its fraction for the next frame
  out->Buttons[0] = (buttons & SDL_BUTTON_LMASK) ? 128 : 0;
  out->Buttons[1] = (buttons & SDL_BUTTON_RMASK) ? 128 : 0;
  out->Buttons[2] = (buttons & SDL_BUTTON_MMASK) ? 128 : 0;
  out->Buttons[3] = (buttons & SDL_BUTTON_X1MASK) ? 128 : 0;
  return true;
}

bool KeyIndex(const int32_t* key, int* index) {
  if (!key || *key < 0 || *key > 255) return false;
  *index = *key;
  return true;
}

}  // namespace

void EngineObject::Initilize_DxInput() {
  ReleaseInput();
  InputState& in = input;
  int32_t handle = Module().WindowHandle;
  if (!sys::WindowFromHandle(handle)) {
    // The keyboard is the first device: without it the mouse is not created either.
    WriteLog("Error in Initilize_DxInput() : Invalid handle");
    return;
  }
  in.windowHandle = handle;
  in.KeyboardDevice = in.KeyboardAcquired = true;
  in.MouseDevice = in.MouseAcquired = true;
  in.wheelPending = 0;
  // Wheel turns arrive as events; message processing (shared with the game) hands them here.
  in.wheelHandler = sys::AddWindowHandler(handle, [&in](const SDL_Event& e) {
    if (e.type != SDL_MOUSEWHEEL || !in.MouseDevice || !HasFocus(in.windowHandle)) return;
    double notches = e.wheel.preciseY;
    if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
    in.wheelPending += notches * 120.0;
  });
  SDL_GetRelativeMouseState(nullptr, nullptr);  // movement counts from now
}

void EngineObject::ReleaseInput() {
  InputState& in = input;
  if (in.wheelHandler >= 0) sys::RemoveHandler(in.wheelHandler);
  in.wheelHandler = -1;
  in.KeyboardDevice = in.KeyboardAcquired = false;
  in.MouseDevice = in.MouseAcquired = false;
  std::memset(in.KeyState, 0, sizeof in.KeyState);
  in.MouseState = MouseData{};
  in.wheelPending = 0;
}

void EngineObject::SnapshotInput() {
  InputState& in = input;
  uint8_t keys[256]{};
  bool keyboardOk;
  if (in.keyboardSource) {
    keyboardOk = in.keyboardSource(keys);
  } else {
    keyboardOk = in.KeyboardDevice && in.KeyboardAcquired && HasFocus(in.windowHandle) && ReadRealKeyboard(keys);
    if (!keyboardOk) in.KeyboardAcquired = false;
  }
  // A failed read leaves no key held: keys must not stick while another window has the focus.
  if (keyboardOk) std::memcpy(in.KeyState, keys, sizeof keys);
  else std::memset(in.KeyState, 0, sizeof in.KeyState);

  MouseData mouse;
  bool mouseOk;
  if (in.mouseSource) {
    mouseOk = in.mouseSource(&mouse);
  } else {
    mouseOk = in.MouseDevice && in.MouseAcquired && HasFocus(in.windowHandle) && ReadRealMouse(in, &mouse);
    if (!mouseOk) in.MouseAcquired = false;
  }
  in.MouseState = mouseOk ? mouse : MouseData{};

  int cx = 0, cy = 0;
  bool cursorOk = in.cursorSource ? in.cursorSource(&cx, &cy) : sys::GetCursorPos(&cx, &cy);
  if (cursorOk) {
    in.CursorX = cx;
    in.CursorY = cy;
  }

  if (!keyboardOk || !mouseOk) {
    // Acquire again; it succeeds once the window has the focus, and the next frame reads.
    bool focus = HasFocus(in.windowHandle);
    if (in.KeyboardDevice) in.KeyboardAcquired = focus;
    if (in.MouseDevice) in.MouseAcquired = focus;
  }
}

HRESULT EngineObject::GetKeyDown(int32_t* Key, VARIANT_BOOL* result) {
  int k;
  bool down = KeyIndex(Key, &k) && input.KeyState[k] == 128;
  if (result) *result = VBool(down);
  return S_OK;
}

HRESULT EngineObject::GetKeyUp(int32_t* Key, VARIANT_BOOL* result) {
  int k;
  bool released = false;
  if (KeyIndex(Key, &k)) {
    KeyLatchEntry& latch = input.KeyLatch[k];
    if (input.KeyState[k] == 128) {
      latch.UpLatch = true;
    } else if (latch.UpLatch) {
      latch.UpLatch = false;
      released = true;
    }
  }
  if (result) *result = VBool(released);
  return S_OK;
}

HRESULT EngineObject::GetKeyPressed(int32_t* Key, VARIANT_BOOL* result) {
  int k;
  bool pressed = false;
  if (KeyIndex(Key, &k)) {
    KeyLatchEntry& latch = input.KeyLatch[k];
    if (input.KeyState[k] == 128) {
      pressed = !latch.PressLatch;
      latch.PressLatch = true;
    } else {
      latch.PressLatch = false;
    }
  }
  if (result) *result = VBool(pressed);
  return S_OK;
}

HRESULT EngineObject::GetMouseState(Mouse* ret_Mouse, VARIANT_BOOL* result) {
  if (result) *result = VARIANT_FALSE;
  if (!ret_Mouse) return E_POINTER;
  ModuleState& m = Module();
  Mouse& last = m.LastMouse;

  if (m.FullScreenMode) {
    // The game's screen is letterboxed on the desktop: map the cursor back into it.
    int x = input.CursorX, y = input.CursorY;
    if (NoticeLostWindow(gfx)) {
      int wx = 0, wy = 0;
      SDL_GetWindowPosition(gfx.window, &wx, &wy);
      float lx = 0, ly = 0;
      WindowToBackBuffer(gfx, x - wx, y - wy, &lx, &ly);
      x = RoundToI32(lx);
      y = RoundToI32(ly);
    }
    last.X = x;
    last.Y = y;
  } else {
    int wx = 0, wy = 0;
    sys::GetWindowRect(m.WindowHandle, &wx, &wy, nullptr, nullptr);
    last.X = input.CursorX - wx;
    last.Y = input.CursorY - wy;
  }
  last.Wheel = RoundToI32(input.MouseState.Z / 120.0 + last.Wheel);

  Mouse out{};
  out.X = last.X;
  out.Y = last.Y;
  out.Wheel = last.Wheel;
  VARIANT_BOOL Mouse::*down[3] = {&Mouse::B1Down, &Mouse::B2Down, &Mouse::B3Down};
  VARIANT_BOOL Mouse::*up[3] = {&Mouse::B1Up, &Mouse::B2Up, &Mouse::B3Up};
  VARIANT_BOOL Mouse::*clicked[3] = {&Mouse::B1Clicked, &Mouse::B2Clicked, &Mouse::B3Clicked};
  for (int n = 0; n < 3; ++n) {
    bool held = input.MouseState.Buttons[n] != 0;
    // press edge
    if (held && !(last.*clicked[n])) {
      last.*clicked[n] = VARIANT_TRUE;
      out.*clicked[n] = VARIANT_TRUE;
    } else if (!held) {
      last.*clicked[n] = VARIANT_FALSE;
    }
    // level
    last.*down[n] = VBool(held);
    out.*down[n] = last.*down[n];
    // release edge
    if (held) {
      last.*up[n] = VARIANT_TRUE;
    } else if (last.*up[n] != 0) {
      last.*up[n] = VARIANT_FALSE;
      out.*up[n] = VARIANT_TRUE;
    }
  }
  *ret_Mouse = out;
  return S_OK;
}

}  // namespace vantor
