/*
 * Runs the pause screen as a small state machine with three screens: the menu, the list of keys,
 * and waiting for a new key. Begin opens it and stops the game clock, End closes it and starts the
 * clock again, and in between the main loop calls Frame once per pass instead of the game's steps.
 * Frame hands the input to the handler of the current screen, then draws whatever that handler
 * left in the single shared state. Pads must have been polled earlier in the same pass. Choices go
 * straight into the current settings, followed by SettingsChanged.
 */
#include "pause.h"

#include <algorithm>
#include <string>
#include <vector>

#include "clock.h"
#include "controls.h"
#include "engine_api.h"
#include "main_loop.h"
#include "frame_input.h"
#include "settings.h"
#include "state.h"

namespace pausing {

namespace {

struct PauseState {
  bool active = false;
  // Not cleared by End, so the fonts are made once and serve later pauses too.
  bool fontsMade = false;
  bool firstFrame = false;  // the frame the pause began in has had its keys
  Screen screen = Screen::Menu;
  int menu = kResume;
  // Below kDefaultsRow this is also the Action number. While a new key is awaited it stays put and
  // tells which action is being bound.
  int keysRow = 0;
  std::string message;
  // The pad as the previous frame saw it. A control counts as pressed when it is down now and was
  // not down here.
  PadFrame padBefore;
};
PauseState g;

constexpr int kKeysRows = kActionCount + 2;  // the actions, Defaults, Back
constexpr int kDefaultsRow = kActionCount;
constexpr int kBackRow = kActionCount + 1;
constexpr int kVolumeStep = 5;

// The engine answers a press once, and only to a key it is asked about while the key is down:
// asking about every key once brings their answers up to date, so an old press is not taken for
// a new one.
void PrimeKeys(const std::vector<int32_t>& keys) {
  // The answers are dropped on purpose; asking is the whole effect.
  for (int32_t k : keys) eng::GetKeyPressed(k);
}

// Keys that can't be bound to an action. WaitingFrame refuses them with a message and goes on
// waiting.
const std::vector<int32_t>& ReservedKeys() {
  static const std::vector<int32_t> keys = {DIK_T, DIK_Y, DIK_G, DIK_EQUALS, DIK_R, DIK_Q, DIK_E,
                                            DIK_MINUS, DIK_B, DIK_0, DIK_9, DIK_8, DIK_F11, DIK_PAUSE};
  return keys;
}

// Should list the fixed keys that ReadMenuKeys asks about, since Begin primes them from here. The
// bound pause key needs no entry: ReadPlayerControls has already asked about it in the pass that
// calls Begin.
const std::vector<int32_t>& MenuKeyCodes() {
  static const std::vector<int32_t> keys = {DIK_UP, DIK_DOWN, DIK_LEFT, DIK_RIGHT, DIK_RETURN, DIK_NUMPADENTER,
                                            DIK_ESCAPE, DIK_PAUSE};
  return keys;
}

// The menu's own keys: fixed, whatever the bindings, so a player can always find the way back.
struct MenuKeys {
  bool up, down, left, right, enter, back;
};

MenuKeys ReadMenuKeys(const PadFrame& pad) {
  // The pad reports what is held, not what was pressed, so both helpers compare with the previous
  // frame. A stick held down therefore moves the selection one row, not one row per frame.
  auto edge = [&](int32_t c) { return PadControlDown(pad, c) && !PadControlDown(g.padBefore, c); };
  auto steer = [&](Action a) { return PadSteer(pad, a) && !PadSteer(g.padBefore, a); };
  MenuKeys k{};
  k.up = eng::GetKeyPressed(DIK_UP) || steer(Action::Up);
  k.down = eng::GetKeyPressed(DIK_DOWN) || steer(Action::Down);
  k.left = eng::GetKeyPressed(DIK_LEFT) || steer(Action::Left);
  k.right = eng::GetKeyPressed(DIK_RIGHT) || steer(Action::Right);
  k.enter = eng::GetKeyPressed(DIK_RETURN) || eng::GetKeyPressed(DIK_NUMPADENTER) || edge(GAMEPAD_A);
  k.back = eng::GetKeyPressed(DIK_ESCAPE) || edge(GAMEPAD_B);
  // The pause controls close the menu too.
  const Bindings& b = input::CurrentBindings();
  const int p = static_cast<int>(Action::Pause);
  // The single | asks all three sources even when the first says yes. With || a skipped key would
  // keep its unanswered press and could report it in a later frame.
  const bool pauseKey = eng::GetKeyPressed(b.keys[p]) | eng::GetKeyPressed(DIK_PAUSE) | edge(b.pad[p]);
  // On the list of keys the pause key is read but ignored; only Escape or pad B leads back from
  // there.
  if (g.screen == Screen::Menu) k.back = k.back || pauseKey;
  return k;
}

// Without the engine's window switch the real mode can't change during play, so the stored setting
// is shown, and the menu item still flips when chosen.
bool FullScreenNow() { return eng::HasEngine2() ? eng::IsFullScreen() : !CurrentSettings().windowed; }

void StepVolume(int& volume, int direction) {
  // Held within 0 to 100: 98 stepped up gives 103, cut to 100, and the next step down gives 95.
  volume = std::clamp(volume + direction * kVolumeStep, 0, 100);
  SettingsChanged();
}

void MenuFrame(const MenuKeys& k) {
  if (k.back) {
    End();
    return;
  }
  // Adding kMenuItems - 1 steps back one row without going negative: from row 0 it gives the last
  // row. A plain -1 would leave -1, as % keeps the sign in C++.
  if (k.up) g.menu = (g.menu + kMenuItems - 1) % kMenuItems;
  if (k.down) g.menu = (g.menu + 1) % kMenuItems;
  Settings& s = CurrentSettings();
  // Left and right together cancel to 0, which changes nothing.
  const int dir = (k.right ? 1 : 0) - (k.left ? 1 : 0);
  // The selection has already moved, so Enter pressed in the same frame as up or down acts on the
  // new row.
  switch (g.menu) {
    case kResume:
      if (k.enter) End();
      break;
    case kFullScreen:
      if (k.enter || dir) SetFullScreenMode(!FullScreenNow());
      break;
    case kEffects:
      if (dir) StepVolume(s.effectsVolume, dir);
      break;
    case kMusic:
      if (dir) StepVolume(s.musicVolume, dir);
      break;
    case kKeys:
      if (k.enter) {
        g.screen = Screen::Keys;
        g.keysRow = 0;
        g.message.clear();
      }
      break;
    case kQuit:
      if (k.enter) {
        // With Running cleared, Frame returns before drawing and the main loop ends; End still
        // restarts the clock and frame keeping.
        G.Running = false;
        End();
      }
      break;
  }
}

void KeysFrame(const MenuKeys& k) {
  if (k.back) {
    g.screen = Screen::Menu;
    g.message.clear();
    return;
  }
  if (k.up) g.keysRow = (g.keysRow + kKeysRows - 1) % kKeysRows;
  if (k.down) g.keysRow = (g.keysRow + 1) % kKeysRows;
  if (!k.enter) return;
  if (g.keysRow == kBackRow) {
    g.screen = Screen::Menu;
    g.message.clear();
  } else if (g.keysRow == kDefaultsRow) {
    CurrentSettings().bindings = DefaultBindings();
    SettingsChanged();
    g.message = "Every key and button is back to its default.";
  } else {
    // Both lists are primed because WaitingFrame asks about both. Escape was asked about by
    // ReadMenuKeys earlier in this frame. A pad button that chose the row is still in padBefore
    // next frame, so it can't bind itself until it is released and pressed again.
    g.screen = Screen::Waiting;
    PrimeKeys(BindableKeys());
    PrimeKeys(ReservedKeys());
    const Action a = static_cast<Action>(g.keysRow);
    g.message = std::string("Press the new ") + (ActionTakesPadButton(a) ? "key or pad button" : "key") + " for " +
                ActionTitle(a) + " (Escape keeps the old one).";
  }
}

// Takes at most one binding per call, trying Escape, then bindable keys, then reserved keys, then
// the pad. If several keys go down together, the first in the list wins.
void WaitingFrame(const PadFrame& pad) {
  // Valid as an Action because this screen is entered only from a row above Defaults.
  const Action a = static_cast<Action>(g.keysRow);
  Bindings& b = CurrentSettings().bindings;
  if (eng::GetKeyPressed(DIK_ESCAPE)) {
    g.screen = Screen::Keys;
    g.message.clear();
    return;
  }
  for (int32_t key : BindableKeys()) {
    if (!eng::GetKeyPressed(key)) continue;
    BindKey(b, a, key);
    SettingsChanged();
    g.screen = Screen::Keys;
    g.message = std::string(ActionTitle(a)) + ": " + KeyName(key);
    return;
  }
  for (int32_t key : ReservedKeys()) {
    if (eng::GetKeyPressed(key)) {
      g.message = KeyName(key) + " is kept by the game; press another key.";
      return;
    }
  }
  // Steering actions have a fixed stick and d-pad, so pad input is ignored for them and only a key
  // ends the wait.
  if (!ActionTakesPadButton(a)) return;
  for (int32_t c : BindablePadControls()) {
    if (!PadControlDown(pad, c) || PadControlDown(g.padBefore, c)) continue;
    BindPad(b, a, c);
    SettingsChanged();
    g.screen = Screen::Keys;
    g.message = std::string(ActionTitle(a)) + ": pad " + PadControlName(c);
    return;
  }
}

// ---- drawing

constexpr int32_t kWhite = -1;
int32_t Yellow() { return ColorARGB(255, 255, 220, 60); }
int32_t Grey() { return ColorARGB(255, 170, 170, 170); }

void MakeFonts() {
  if (g.fontsMade) return;
  eng::CreateFont("pause_title", "Verdana", 20, true, false);
  eng::CreateFont("pause_item", "Verdana", 12, false, false);
  g.fontsMade = true;
}

std::string OnOff(bool on) { return on ? "on" : "off"; }

void DrawMenu() {
  const Settings& s = CurrentSettings();
  eng::DrawRect(250, 150, 300, 300, ColorARGB(200, 0, 0, 0));
  eng::DrawFont("pause_title", 250, 165, 300, 40, "Paused", kWhite, 1);
  // The texts must stand in the order of the item constants: the index is compared with g.menu,
  // which MenuFrame switches on.
  const std::string items[kMenuItems] = {
      "Resume",
      "Full screen: " + OnOff(FullScreenNow()),
      "Effects volume: < " + std::to_string(s.effectsVolume) + " >",
      "Music volume: < " + std::to_string(s.musicVolume) + " >",
      "Keys",
      "Quit",
  };
  for (int i = 0; i < kMenuItems; ++i)
    eng::DrawFont("pause_item", 250, 225 + 34.0f * i, 300, 30, items[i], i == g.menu ? Yellow() : kWhite, 1);
}

// Draws the waiting screen too, where the chosen row shows dots in place of the binding about to
// change.
void DrawKeys() {
  const Bindings& b = CurrentSettings().bindings;
  eng::DrawRect(120, 40, 560, 520, ColorARGB(210, 0, 0, 0));
  eng::DrawFont("pause_title", 120, 50, 560, 36, "Keys", kWhite, 1);
  eng::DrawFont("pause_item", 150, 92, 200, 20, "Action", Grey(), 0);
  eng::DrawFont("pause_item", 360, 92, 150, 20, "Key", Grey(), 0);
  eng::DrawFont("pause_item", 520, 92, 150, 20, "Pad", Grey(), 0);
  // Rows are 24 apart, starting at 116: row 3 lies at 188. Defaults and Back get 6 more, which
  // sets them off from the actions.
  auto rowY = [](int row) { return 116 + 24.0f * row; };
  for (int i = 0; i < kActionCount; ++i) {
    const Action a = static_cast<Action>(i);
    const bool sel = i == g.keysRow;
    const int32_t color = sel ? Yellow() : kWhite;
    const bool waiting = sel && g.screen == Screen::Waiting;
    eng::DrawFont("pause_item", 150, rowY(i), 200, 22, ActionTitle(a), color, 0);
    eng::DrawFont("pause_item", 360, rowY(i), 150, 22, waiting ? "..." : KeyName(b.keys[i]), color, 0);
    std::string pad = ActionTakesPadButton(a) ? PadControlName(b.pad[i]) : "stick, d-pad";
    eng::DrawFont("pause_item", 520, rowY(i), 150, 22, waiting && ActionTakesPadButton(a) ? "..." : pad, color, 0);
  }
  eng::DrawFont("pause_item", 150, rowY(kDefaultsRow) + 6, 200, 22, "Defaults", g.keysRow == kDefaultsRow ? Yellow() : kWhite, 0);
  eng::DrawFont("pause_item", 150, rowY(kBackRow) + 6, 200, 22, "Back", g.keysRow == kBackRow ? Yellow() : kWhite, 0);
  eng::DrawFont("pause_item", 130, 492, 540, 20, g.message, Yellow(), 1);
  eng::DrawFont("pause_item", 130, 518, 540, 36,
                "Fixed: Escape quits, F11 full screen, Pause pauses; pad Back twice quits", Grey(), 1);
}

}  // namespace

bool Active() { return g.active; }

void Begin() {
  // A second request, such as losing the focus while already paused, must not throw the player
  // back to the first menu row.
  if (g.active) return;
  g.active = true;
  g.screen = Screen::Menu;
  g.menu = kResume;
  g.message.clear();
  // RunFrame calls Frame in the same pass as this, so without the flag the key that opened the
  // pause could be handled again as menu input.
  g.firstFrame = true;
  g.padBefore = input::CurrentPad();
  PrimeKeys(MenuKeyCodes());
  StopGameClock();
  // The game's last picture has to stay the kept one, since Frame draws it beneath the menu.
  eng::SetFrameKeeping(false);
}

void End() {
  // Makes a repeated call harmless and keeps each clock start paired with the stop in Begin.
  if (!g.active) return;
  g.active = false;
  g.screen = Screen::Menu;
  StartGameClock();
  eng::SetFrameKeeping(true);
}

void Frame() {
  const PadFrame pad = input::CurrentPad();  // read by the frame's controls step
  if (g.firstFrame)
    g.firstFrame = false;
  else if (g.screen == Screen::Menu)
    MenuFrame(ReadMenuKeys(pad));
  else if (g.screen == Screen::Keys)
    KeysFrame(ReadMenuKeys(pad));
  else
    WaitingFrame(pad);
  // Stored only after the handlers have run, as they compare the new pad state with the old one.
  g.padBefore = pad;
  if (!G.Running) return;
  MakeFonts();
  eng::DrawLastFrame(0.4f);
  eng::AmbientColor(255, 255, 255);
  // The handler may have closed the pause just now; this pass then shows the game's picture
  // without a panel.
  if (g.active) {
    if (g.screen == Screen::Menu) DrawMenu();
    else DrawKeys();
  }
  eng::RenderAll();
}

Screen CurrentScreen() { return g.screen; }
// While waiting for a key this gives the row being bound, not the menu row.
int Selected() { return g.screen == Screen::Menu ? g.menu : g.keysRow; }
std::string Message() { return g.message; }

}  // namespace pausing
