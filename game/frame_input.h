// One frame of the player's input as the keyboard step reads it: each key query of that step is a
// slot, answered from the engine's keyboard (through the player's bindings) together with the
// pads, or from a replay. A recording keeps every frame's answers.
#pragma once

#include <cstdint>

#include "controls.h"

// The keyboard step's queries, in its order (Up is asked twice).
enum class KeySlot : uint8_t {
  Screenshot, Up, Down, Space, Left, Right, RShift, LShift, TurboUp, Bomb, LCtrl, RCtrl,
  T, Y, G, Equals, R, Q, E, Minus, B, Zero, Nine, Eight, Escape,
};
inline constexpr int kKeySlotCount = 25;

// The answers of one frame: bit n is slot n, from the keyboard and from the pads.
struct FrameInput {
  uint32_t keys = 0;
  uint32_t pad = 0;
  bool operator==(const FrameInput&) const = default;
};

namespace input {
// The player's bindings (the defaults until the settings are read).
Bindings& CurrentBindings();

// Reads the pads for this frame (the keyboard step reads them itself when nobody has).
void PollPads();
// A pad control went down since the last frame.
bool PadPressed(int32_t control);
// Starts a frame of the keyboard step: reads the pads once, or takes the replay's next frame.
void BeginFrame();
// Ends it: a recording keeps the frame's answers.
void EndFrame();
bool KeyDown(KeySlot s);
bool KeyPressed(KeySlot s);

// Tests: the pads the next frames see instead of the engine's.
void SetPadFrame(const PadFrame& p);
const PadFrame& CurrentPad();
// The pad's contribution to the keyboard step's slots, from this frame's and the last frame's pad
// (pressed slots take the press, down slots the level). `framesSinceBack` times Back presses:
// two within two seconds quit.
uint32_t PadSlots(const PadFrame& now, const PadFrame& before, const Bindings& b, int& framesSinceBack);

// Tests: forget the pad and the edges seen so far.
void ResetForTest();
}  // namespace input
