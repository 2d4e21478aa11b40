// Keyboard and mouse: one snapshot a frame (taken by RenderAll) and the edge latches on it.
#include <cstring>

#include "engine_object.h"
#include "input/keymap.h"
#include "input/pads.h"
#include "numeric.h"
#include "system.h"

namespace vantor {

InputState::~InputState() {
  if (wheelHandler >= 0) sys::RemoveHandler(wheelHandler);
  if (textHandler >= 0) {
    sys::RemoveHandler(textHandler);
    if (!textWasActive && SDL_WasInit(SDL_INIT_VIDEO)) SDL_StopTextInput();
  }
  StopPads(pads);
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

// Length of the well-formed UTF-8 character at the start of `s` (shortest form, no surrogates,
// at most U+10FFFF), 0 when it is not one.
size_t Utf8CharLength(std::string_view s) {
  auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  auto cont = [&](size_t i) { return i < s.size() && (b(i) & 0xC0) == 0x80; };
  unsigned char c = b(0);
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (!cont(1) || !cont(2)) return 0;
    if (c == 0xE0 && b(1) < 0xA0) return 0;   // overlong
    if (c == 0xED && b(1) >= 0xA0) return 0;  // surrogate
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return 0;
    if (c == 0xF0 && b(1) < 0x90) return 0;   // overlong
    if (c == 0xF4 && b(1) >= 0x90) return 0;  // beyond U+10FFFF
    return 4;
  }
  return 0;
}

// One text event's characters, appended whole or not at all; a byte that does not start a
// well-formed character stands as U+FFFD.
void CollectText(std::string& pending, std::string_view text) {
  std::string clean;
  while (!text.empty()) {
    size_t n = Utf8CharLength(text);
    if (n == 0) {
      clean += "\xEF\xBF\xBD";
      n = 1;
    } else {
      clean.append(text.substr(0, n));
    }
    text.remove_prefix(n);
  }
  if (pending.size() + clean.size() <= kMaxPendingText) pending += clean;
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

  // Typed text: the system's text input, on while the engine runs. Events for no window (none
  // had the focus) are taken too; those for another window are not.
  in.textPending.clear();
  in.textWasActive = SDL_IsTextInputActive() == SDL_TRUE;
  SDL_StartTextInput();
  in.textHandler = sys::AddGlobalHandler([&in](const SDL_Event& e) {
    if (e.type != SDL_TEXTINPUT) return;
    int32_t win = static_cast<int32_t>(e.text.windowID);
    if (win != 0 && win != in.windowHandle) return;
    CollectText(in.textPending, std::string_view(e.text.text, strnlen(e.text.text, sizeof e.text.text)));
  });

  std::string why;
  if (!StartPads(in.pads, &why)) WriteLog("Error in Initilize_DxInput() : no gamepads: " + why);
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
  if (in.textHandler >= 0) {
    sys::RemoveHandler(in.textHandler);
    if (!in.textWasActive && SDL_WasInit(SDL_INIT_VIDEO)) SDL_StopTextInput();
  }
  in.textHandler = -1;
  in.textPending.clear();
  StopPads(in.pads);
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

  SnapshotPads(in.pads);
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

HRESULT EngineObject::GetTextInput(BSTR* result) {
  if (!result) return E_POINTER;
  *result = SysAllocString(input.textPending);
  input.textPending.clear();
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
