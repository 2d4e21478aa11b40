/*
 * Answers the game's key queries for one frame, merging keyboard, pads and replay into one bit per
 * KeySlot. A frame runs BeginFrame, then the KeyDown and KeyPressed queries, then EndFrame, with
 * g_frame holding the bits gathered so far. PadSlots works out the pad bits at the start from the
 * present and previous pad states, while Ask adds a key bit as each query comes. In a replay
 * g_frame arrives complete, and these steps read neither keyboard nor pads.
 */
#include "frame_input.h"

#include "engine_api.h"
#include "replay.h"

namespace {

Bindings g_bindings = DefaultBindings();
PadFrame g_pad, g_padBefore, g_padNext;
bool g_padSetByTest = false;
bool g_padPolled = false;  // read this frame already
// Starts far above kBackTwiceFrames, so a first press of Back does not quit.
int g_framesSinceBack = 1 << 20;
FrameInput g_frame;  // this frame's answers so far (live) or the replay's frame

// The 25 slots fit in the 32 bits; a slot numbered 32 or more would not.
constexpr uint32_t Bit(KeySlot s) { return 1u << static_cast<int>(s); }
// Two presses of Back within this many frames quit (two seconds).
constexpr int kBackTwiceFrames = 98;

// Up and TurboUp share one bound key; T through Escape are fixed and ignore the bindings.
int32_t SlotKey(KeySlot s) {
  auto key = [](Action a) { return g_bindings.keys[static_cast<int>(a)]; };
  switch (s) {
    case KeySlot::Screenshot: return key(Action::Screenshot);
    case KeySlot::Up: case KeySlot::TurboUp: return key(Action::Up);
    case KeySlot::Down: return key(Action::Down);
    case KeySlot::Space: return key(Action::HandBrake);
    case KeySlot::Left: return key(Action::Left);
    case KeySlot::Right: return key(Action::Right);
    case KeySlot::RShift: return key(Action::Turbo);
    case KeySlot::LShift: return key(Action::TurboWithUp);
    case KeySlot::Bomb: return key(Action::Bomb);
    case KeySlot::LCtrl: return key(Action::Fire);
    case KeySlot::RCtrl: return key(Action::Fire2);
    case KeySlot::T: return DIK_T;
    case KeySlot::Y: return DIK_Y;
    case KeySlot::G: return DIK_G;
    case KeySlot::Equals: return DIK_EQUALS;
    case KeySlot::R: return DIK_R;
    case KeySlot::Q: return DIK_Q;
    case KeySlot::E: return DIK_E;
    case KeySlot::Minus: return DIK_MINUS;
    case KeySlot::B: return DIK_B;
    case KeySlot::Zero: return DIK_0;
    case KeySlot::Nine: return DIK_9;
    case KeySlot::Eight: return DIK_8;
    case KeySlot::Escape: return DIK_ESCAPE;
  }
  return 0;
}

// Down and pressed queries share the slot's one bit, which stays set for the rest of the frame, so
// a slot should be asked in one way only. The live answer is stored before it is returned, because
// EndFrame records just what was asked.
bool Ask(KeySlot s, bool pressed) {
  const uint32_t bit = Bit(s);
  if (replay::Replaying()) return ((g_frame.keys | g_frame.pad) & bit) != 0;
  const int32_t key = SlotKey(s);
  if (pressed ? eng::GetKeyPressed(key) : eng::GetKeyDown(key)) g_frame.keys |= bit;
  return ((g_frame.keys | g_frame.pad) & bit) != 0;
}

}  // namespace

namespace input {

Bindings& CurrentBindings() { return g_bindings; }

uint32_t PadSlots(const PadFrame& now, const PadFrame& before, const Bindings& b, int& framesSinceBack) {
  if (!now.connected) {
    framesSinceBack = 1 << 20;
    return 0;
  }
  auto down = [&](const PadFrame& p, Action a) { return PadControlDown(p, b.pad[static_cast<int>(a)]); };
  auto pressed = [&](Action a) { return down(now, a) && !down(before, a); };
  uint32_t bits = 0;
  auto set = [&](KeySlot s, bool on) {
    if (on) bits |= Bit(s);
  };
  set(KeySlot::Screenshot, pressed(Action::Screenshot));
  set(KeySlot::Up, PadSteer(now, Action::Up));
  set(KeySlot::TurboUp, PadSteer(now, Action::Up));
  set(KeySlot::Down, PadSteer(now, Action::Down));
  set(KeySlot::Left, PadSteer(now, Action::Left));
  set(KeySlot::Right, PadSteer(now, Action::Right));
  set(KeySlot::Space, down(now, Action::HandBrake));
  set(KeySlot::RShift, down(now, Action::Turbo));
  set(KeySlot::LShift, down(now, Action::TurboWithUp));
  set(KeySlot::Bomb, pressed(Action::Bomb));
  set(KeySlot::LCtrl, down(now, Action::Fire));
  set(KeySlot::RCtrl, down(now, Action::Fire2));
  // Stops at 1 << 20, so it cannot overflow. A Back press sets it to 0; a second one 98 frames
  // later finds 98 and sets Escape, while one 99 frames later only starts a new wait.
  if (framesSinceBack < (1 << 20)) ++framesSinceBack;
  if (PadControlDown(now, GAMEPAD_BACK) && !PadControlDown(before, GAMEPAD_BACK)) {
    set(KeySlot::Escape, framesSinceBack <= kBackTwiceFrames);
    framesSinceBack = 0;
  }
  return bits;
}

void BeginFrame() {
  g_frame = FrameInput{};
  if (replay::Replaying()) {
    g_frame = replay::NextInput();
    return;
  }
  // A second poll in the same frame would copy the new state over g_padBefore and lose the
  // presses, so a poll already made is used.
  if (!g_padPolled) PollPads();
  g_padPolled = false;
  g_frame.pad = PadSlots(g_pad, g_padBefore, g_bindings, g_framesSinceBack);
}

void PollPads() {
  g_padPolled = true;
  // Must be saved before the new read, as a press is found by comparing the two.
  g_padBefore = g_pad;
  if (g_padSetByTest)
    g_pad = g_padNext;
  else
    eng::ReadPads(g_pad);
}

bool PadPressed(int32_t control) { return PadControlDown(g_pad, control) && !PadControlDown(g_padBefore, control); }

void EndFrame() {
  if (replay::Recording()) replay::RecordInput(g_frame);
}

bool KeyDown(KeySlot s) { return Ask(s, false); }
bool KeyPressed(KeySlot s) { return Ask(s, true); }

void SetPadFrame(const PadFrame& p) {
  // Takes effect at the next PollPads, so a button new in this state counts as a press there.
  g_padNext = p;
  g_padSetByTest = true;
}
const PadFrame& CurrentPad() { return g_pad; }

void ResetForTest() {
  g_pad = g_padBefore = g_padNext = PadFrame{};
  g_padSetByTest = false;
  g_padPolled = false;
  g_framesSinceBack = 1 << 20;
  g_frame = FrameInput{};
  g_bindings = DefaultBindings();
}

}  // namespace input
