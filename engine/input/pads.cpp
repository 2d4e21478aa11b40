// Gamepads through SDL's game controllers. The members read the snapshot RenderAll takes once a
// frame, so a frame sees one state of every pad, as it does of the keyboard.
#include "input/pads.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "engine_object.h"
#include "numeric.h"

namespace vantor {

// Keeps a list of open controllers and answers queries about them by position in that list. After
// StartPads succeeds, each SnapshotPads brings the list up to date and copies the button and axis
// values into it; until then it returns at once. The getters work on that copy and do not call SDL
// for pad state. An unknown pad, button or axis reads as empty, false or 0 with S_OK; only a null
// result pointer fails.
static_assert(kPadButtons == SDL_CONTROLLER_BUTTON_MAX);
static_assert(kPadAxes == SDL_CONTROLLER_AXIS_MAX);

bool StartPads(PadState& s, std::string* why) {
  // SDL counts subsystem starts, so a repeated start first gives back the one already held.
  StopPads(s);
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
    *why = SDL_GetError();
    return false;
  }
  s.subsystem = true;
  // Fills the list now, so pads are there before the first frame.
  SnapshotPads(s);
  return true;
}

void StopPads(PadState& s) {
  // After SDL_Quit the pads are closed already and the subsystem is gone.
  if (SDL_WasInit(SDL_INIT_GAMECONTROLLER))
    for (PadEntry& p : s.pads) SDL_GameControllerClose(p.controller);
  else
    s.subsystem = false;
  // PadEntry does not close its controller, so the handles must be closed before the entries go.
  s.pads.clear();
  if (s.subsystem) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  s.subsystem = false;
}

void SnapshotPads(PadState& s) {
  if (!s.subsystem) return;
  // Fresh state and plugging seen even when nobody processed messages since the last frame.
  SDL_GameControllerUpdate();

  std::erase_if(s.pads, [](PadEntry& p) {
    if (SDL_GameControllerGetAttached(p.controller)) return false;
    SDL_GameControllerClose(p.controller);
    return true;
  });
  const int devices = SDL_NumJoysticks();
  for (int i = 0; i < devices; ++i) {
    if (!SDL_IsGameController(i)) continue;
    SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
    // The device index i can change as pads come and go; the instance id tells whether a pad is
    // already open.
    if (id < 0 || std::any_of(s.pads.begin(), s.pads.end(), [id](const PadEntry& p) { return p.instance == id; }))
      continue;
    SDL_GameController* c = SDL_GameControllerOpen(i);
    if (!c) continue;
    PadEntry& p = s.pads.emplace_back();
    p.controller = c;
    p.instance = id;
    const char* name = SDL_GameControllerName(c);
    p.name = name ? name : "";
  }

  for (PadEntry& p : s.pads) {
    for (int b = 0; b < kPadButtons; ++b)
      p.held[b] = SDL_GameControllerGetButton(p.controller, static_cast<SDL_GameControllerButton>(b)) != 0;
    for (int a = 0; a < kPadAxes; ++a)
      p.axes[a] = SDL_GameControllerGetAxis(p.controller, static_cast<SDL_GameControllerAxis>(a));
  }
}

float PadAxisValue(int axis, int16_t raw) {
  // The raw range is lopsided, so each side has its own divisor: 32767 gives 1 and -32768 gives
  // -1.
  double v = raw >= 0 ? raw / 32767.0 : raw / 32768.0;
  bool trigger = axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT || axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
  if (trigger && v < 0) v = 0;
  double m = std::fabs(v);
  if (m <= kPadDeadZone) return 0.0f;
  // Raw 16384 is about 0.5, which becomes (0.5 - 0.1) / 0.9, about 0.44; starting from 0 at the
  // zone's edge avoids a jump.
  m = (m - kPadDeadZone) / (1.0 - kPadDeadZone);
  return static_cast<float>(v < 0 ? -m : m);
}

namespace {

PadEntry* FindPad(InputState& in, int32_t pad) {
  // The pointer holds only until a snapshot or stop changes the vector.
  if (pad < 0 || static_cast<size_t>(pad) >= in.pads.pads.size()) return nullptr;
  return &in.pads.pads[static_cast<size_t>(pad)];
}

bool ValidButton(int32_t button) { return button >= 0 && button < kPadButtons; }

}  // namespace

HRESULT EngineObject::GetPadCount(int32_t* result) {
  if (!result) return E_POINTER;
  *result = static_cast<int32_t>(input.pads.pads.size());
  return S_OK;
}

HRESULT EngineObject::GetPadName(int32_t Pad, BSTR* result) {
  if (!result) return E_POINTER;
  PadEntry* p = FindPad(input, Pad);
  *result = SysAllocString(p ? std::string_view(p->name) : std::string_view());
  return S_OK;
}

HRESULT EngineObject::GetPadButton(int32_t Pad, int32_t Button, VARIANT_BOOL* result) {
  if (!result) return E_POINTER;
  PadEntry* p = FindPad(input, Pad);
  *result = VBool(p && ValidButton(Button) && p->held[Button]);
  return S_OK;
}

HRESULT EngineObject::GetPadButtonPressed(int32_t Pad, int32_t Button, VARIANT_BOOL* result) {
  if (!result) return E_POINTER;
  PadEntry* p = FindPad(input, Pad);
  bool pressed = false;
  if (p && ValidButton(Button)) {
    bool& latch = p->pressLatch[Button];
    if (p->held[Button]) {
      // True once per hold: the latch clears only when a call finds the button up, so a release
      // between calls goes unseen.
      pressed = !latch;
      latch = true;
    } else {
      latch = false;
    }
  }
  *result = VBool(pressed);
  return S_OK;
}

HRESULT EngineObject::GetPadAxis(int32_t Pad, int32_t Axis, float* result) {
  if (!result) return E_POINTER;
  PadEntry* p = FindPad(input, Pad);
  *result = p && Axis >= 0 && Axis < kPadAxes ? PadAxisValue(Axis, p->axes[Axis]) : 0.0f;
  return S_OK;
}

}  // namespace vantor
