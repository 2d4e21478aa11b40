// What the player's keys and pads mean to the game: the actions a player may move to other keys
// or pad buttons, their names, and the pad layout. The keyboard step reads its keys through the
// bindings; with the default bindings it asks the engine for exactly the keys it always did.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantor_keys.h"

enum class Action : uint8_t { Up, Down, Left, Right, Fire, Fire2, HandBrake, Turbo, TurboWithUp, Bomb, Screenshot, Pause };
inline constexpr int kActionCount = 12;

// Pad controls, numbered as SDL numbers game-controller buttons; the two triggers follow.
enum PadControl : int32_t {
  GAMEPAD_A = 0, GAMEPAD_B, GAMEPAD_X, GAMEPAD_Y, GAMEPAD_BACK, GAMEPAD_GUIDE, GAMEPAD_START, GAMEPAD_LEFTSTICK, GAMEPAD_RIGHTSTICK,
  GAMEPAD_LEFTSHOULDER, GAMEPAD_RIGHTSHOULDER, GAMEPAD_DPAD_UP, GAMEPAD_DPAD_DOWN, GAMEPAD_DPAD_LEFT, GAMEPAD_DPAD_RIGHT,
  GAMEPAD_LEFTTRIGGER = 100, GAMEPAD_RIGHTTRIGGER = 101,
  GAMEPAD_NONE = -1,
};
// Axes, numbered as SDL numbers game-controller axes.
enum GamepadAxis : int32_t { GAMEPAD_AXIS_LEFTX = 0, GAMEPAD_AXIS_LEFTY, GAMEPAD_AXIS_RIGHTX, GAMEPAD_AXIS_RIGHTY, GAMEPAD_AXIS_TRIGGERLEFT, GAMEPAD_AXIS_TRIGGERRIGHT };

struct Bindings {
  std::array<int32_t, kActionCount> keys{};  // keyboard code per action
  std::array<int32_t, kActionCount> pad{};   // pad control per action, GAMEPAD_NONE when it has none
  bool operator==(const Bindings&) const = default;
};
Bindings DefaultBindings();

// "Up", "Fire (second key)", ...: shown on the keys screen.
const char* ActionTitle(Action a);
// "up", "fire2", ...: the action's name in the settings file.
const char* ActionId(Action a);
// Steering stays on the stick and the d-pad: only the other actions take pad buttons.
bool ActionTakesPadButton(Action a);

// Key names as the keys screen and the settings file write them ("Up", "Right Shift", "A").
std::string KeyName(int32_t key);
std::optional<int32_t> KeyFromName(std::string_view name);  // case-blind
std::string PadControlName(int32_t control);
std::optional<int32_t> PadControlFromName(std::string_view name);
// Every key code a binding may use, for scanning the keyboard while a new key is awaited.
const std::vector<int32_t>& BindableKeys();
const std::vector<int32_t>& BindablePadControls();
// Keys the game keeps for itself (the debug keys, Escape, F11, the Pause key): never bound.
bool IsReservedKey(int32_t key);

// Moves `a` to `key`; an action that held the key takes `a`'s old key, so no action loses its
// key. False (and nothing changes) for a reserved or unknown key.
bool BindKey(Bindings& b, Action a, int32_t key);
bool BindPad(Bindings& b, Action a, int32_t control);

// One frame of the pads, all of them taken together.
struct PadFrame {
  bool connected = false;
  float leftX = 0, leftY = 0;      // -1..1, y down
  float leftTrigger = 0, rightTrigger = 0;  // 0..1
  uint32_t buttons = 0;            // bit n: SDL button n
};
inline constexpr float kStickDeadZone = 0.35f;
inline constexpr float kTriggerThreshold = 0.5f;
bool PadControlDown(const PadFrame& p, int32_t control);
// The stick past the dead zone or the d-pad, as the arrow keys.
bool PadSteer(const PadFrame& p, Action direction);
