// Keyboard and mouse state of one Engine object.
#pragma once
#include <cstdint>
#include <functional>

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
};

}  // namespace vantor
