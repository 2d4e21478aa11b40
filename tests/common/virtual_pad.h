// A gamepad made by SDL's virtual joystick driver in this process: every game-controller button
// and axis, which SDL maps in its own order (button n is controller button n, axis n is
// controller axis n), so the engine opens it as a game controller like a real pad. The joystick
// subsystem must be up. Failures are kept in error() rather than reported, so that programs
// without a test framework can use it too.
#pragma once

#include <SDL.h>

#include <algorithm>
#include <string>

namespace kvtest {

class VirtualPad {
 public:
  explicit VirtualPad(const char* name) {
    SDL_VirtualJoystickDesc d{};
    d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    d.naxes = SDL_CONTROLLER_AXIS_MAX;
    d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    d.name = name;
    const int index = SDL_JoystickAttachVirtualEx(&d);
    if (index < 0) {
      Fail("attaching");
      return;
    }
    if (!SDL_IsGameController(index)) {
      Fail("SDL maps no virtual joystick as a game controller");
      return;
    }
    joystick_ = SDL_JoystickOpen(index);
    if (!joystick_) {
      Fail("opening");
      return;
    }
    id_ = SDL_JoystickInstanceID(joystick_);
  }
  ~VirtualPad() { Unplug(); }
  VirtualPad(const VirtualPad&) = delete;
  VirtualPad& operator=(const VirtualPad&) = delete;

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

  void Unplug() {
    if (!joystick_) return;
    SDL_JoystickClose(joystick_);
    joystick_ = nullptr;
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
      if (SDL_JoystickGetDeviceInstanceID(i) == id_) {
        if (SDL_JoystickDetachVirtual(i) != 0) Fail("detaching");
        break;
      }
  }
  // SDL_Quit closed and detached the joystick already: nothing is left to let go.
  void Forget() { joystick_ = nullptr; }
  void Button(int button, bool down) {
    if (joystick_ && SDL_JoystickSetVirtualButton(joystick_, button, down ? SDL_PRESSED : SDL_RELEASED) != 0)
      Fail("setting a button");
  }
  // `raw` as SDL's controller API gives the axis: sticks -32768..32767, triggers 0..32767. A
  // trigger's joystick axis runs over the whole range, which SDL maps onto 0..32767.
  void Axis(int axis, int raw) {
    int value = raw;
    if (axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT || axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT)
      value = raw >= 32767 ? 32767 : std::clamp(2 * raw - 32768, -32768, 32767);
    if (joystick_ && SDL_JoystickSetVirtualAxis(joystick_, axis, static_cast<Sint16>(value)) != 0)
      Fail("setting an axis");
  }
  void AllAtRest() {
    for (int a = 0; a < SDL_CONTROLLER_AXIS_MAX; ++a) Axis(a, 0);
    for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b) Button(b, false);
  }

 private:
  void Fail(const char* what) {
    if (error_.empty()) error_ = std::string(what) + ": " + SDL_GetError();
  }
  SDL_Joystick* joystick_ = nullptr;
  SDL_JoystickID id_ = -1;
  std::string error_;
};

}  // namespace kvtest
