// Gamepads of one Engine object: taken at the input set-up, read once a frame, let go at unload.
#pragma once
#include <string>

#include "input/state.h"

namespace vantor {

// Takes SDL's game controller subsystem and opens the pads connected now. False with `why` when
// SDL refuses; the engine then runs without pads.
bool StartPads(PadState& s, std::string* why);
// Closes every pad and lets the subsystem go (nothing when it was not taken).
void StopPads(PadState& s);
// The once-a-frame read: pads unplugged since the last one are closed (those after them move
// up), new ones are opened after the others, and every pad's buttons and axes are read.
void SnapshotPads(PadState& s);

// An axis as the members give it: sticks -1 to 1, triggers 0 to 1, with the dead zone.
float PadAxisValue(int axis, int16_t raw);
// Part of an axis's travel around rest that reads 0; the rest of the travel is spread over 0..1.
constexpr double kPadDeadZone = 0.1;

}  // namespace vantor
