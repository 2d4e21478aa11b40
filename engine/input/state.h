// Keyboard and mouse state of one Engine object.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct _SDL_GameController;

namespace vantor {

// One immediate mouse read: relative movement, wheel units (120 a notch, forward positive) and
// four button bytes (non-zero while held: left, right, middle, fourth).
struct MouseData {
  int32_t X = 0, Y = 0, Z = 0;
  uint8_t Buttons[4]{};
};

struct KeyLatchEntry {
  bool UpLatch = false;
  bool PressLatch = false;
};

// Where a snapshot comes from. Each returns false when the read fails (window without the
// input focus). Tests install their own; empty ones mean the real keyboard, mouse and cursor.
using KeyboardSource = std::function<bool(uint8_t keys[256])>;
using MouseSource = std::function<bool(MouseData* mouse)>;
using CursorSource = std::function<bool(int* x, int* y)>;

// Gamepads as the last snapshot saw them (input/pads.cpp), buttons and axes numbered as SDL's
// game controller API numbers them.
constexpr int kPadButtons = 21;
constexpr int kPadAxes = 6;

struct PadEntry {
  _SDL_GameController* controller = nullptr;
  int32_t instance = -1;  // SDL's joystick instance id: a pad plugged in again gets a new one
  std::string name;
  bool held[kPadButtons]{};
  bool pressLatch[kPadButtons]{};
  int16_t axes[kPadAxes]{};
};

struct PadState {
  bool subsystem = false;       // SDL's game controller subsystem taken by this object
  std::vector<PadEntry> pads;   // in the order they were connected: pad 0 is the first
};

// Typed text waiting for GetTextInput; what would go beyond it is dropped until it is read.
constexpr size_t kMaxPendingText = 64 * 1024;

struct InputState {
  InputState() = default;
  InputState(const InputState&) = delete;
  InputState& operator=(const InputState&) = delete;
  ~InputState();

  bool KeyboardDevice = false, MouseDevice = false;  // created by Initilize_DxInput
  bool KeyboardAcquired = false, MouseAcquired = false;
  uint8_t KeyState[256]{};
  MouseData MouseState;
  int32_t CursorX = 0, CursorY = 0;  // screen pixels
  KeyLatchEntry KeyLatch[256];

  KeyboardSource keyboardSource;
  MouseSource mouseSource;
  CursorSource cursorSource;

  int wheelHandler = -1;    // message-processing handler that counts wheel units
  double wheelPending = 0;  // units since the last mouse read
  int32_t windowHandle = 0;

  PadState pads;

  int textHandler = -1;      // message-processing handler that collects typed text
  std::string textPending;   // UTF-8 typed since the last GetTextInput, at most kMaxPendingText
  bool textWasActive = false;  // SDL's text input before the engine started it
};

}  // namespace vantor
