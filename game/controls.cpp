/*
 * Holds the tables of key names, pad control names and actions, and answers lookups, rebinding and
 * pad state from them. Names from the settings are turned into codes, BindKey and BindPad check a
 * code against the tables and the reserved lists, and Swap then writes it into the caller's
 * Bindings. The tables are constant and the bindings belong to the caller, so the code keeps no
 * changing state of its own. PadControlDown and PadSteer read one PadFrame and remember nothing
 * between frames.
 */
#include "controls.h"

#include <algorithm>
#include <cctype>

namespace {

// One table row, used for keys and for pad controls alike. Names must differ by more than letter
// case within a table, because FindName returns the first match.
struct Named {
  int32_t code;
  const char* name;
};

// A key missing here cannot be bound, since BindKey asks for a name. The row order is also the
// order of BindableKeys.
constexpr Named kKeys[] = {
    {DIK_ESCAPE, "Escape"}, {DIK_1, "1"}, {DIK_2, "2"}, {DIK_3, "3"}, {DIK_4, "4"}, {DIK_5, "5"}, {DIK_6, "6"},
    {DIK_7, "7"}, {DIK_8, "8"}, {DIK_9, "9"}, {DIK_0, "0"}, {DIK_MINUS, "Minus"}, {DIK_EQUALS, "Equals"},
    {DIK_BACK, "Backspace"}, {DIK_TAB, "Tab"}, {DIK_Q, "Q"}, {DIK_W, "W"}, {DIK_E, "E"}, {DIK_R, "R"}, {DIK_T, "T"},
    {DIK_Y, "Y"}, {DIK_U, "U"}, {DIK_I, "I"}, {DIK_O, "O"}, {DIK_P, "P"}, {DIK_LBRACKET, "Left Bracket"},
    {DIK_RBRACKET, "Right Bracket"}, {DIK_RETURN, "Enter"}, {DIK_LCONTROL, "Left Ctrl"}, {DIK_A, "A"}, {DIK_S, "S"},
    {DIK_D, "D"}, {DIK_F, "F"}, {DIK_G, "G"}, {DIK_H, "H"}, {DIK_J, "J"}, {DIK_K, "K"}, {DIK_L, "L"},
    {DIK_SEMICOLON, "Semicolon"}, {DIK_APOSTROPHE, "Apostrophe"}, {DIK_GRAVE, "Grave"}, {DIK_LSHIFT, "Left Shift"},
    {DIK_BACKSLASH, "Backslash"}, {DIK_Z, "Z"}, {DIK_X, "X"}, {DIK_C, "C"}, {DIK_V, "V"}, {DIK_B, "B"}, {DIK_N, "N"},
    {DIK_M, "M"}, {DIK_COMMA, "Comma"}, {DIK_PERIOD, "Period"}, {DIK_SLASH, "Slash"}, {DIK_RSHIFT, "Right Shift"},
    {DIK_MULTIPLY, "Keypad *"}, {DIK_LMENU, "Left Alt"}, {DIK_SPACE, "Space"}, {DIK_CAPITAL, "Caps Lock"},
    {DIK_F1, "F1"}, {DIK_F2, "F2"}, {DIK_F3, "F3"}, {DIK_F4, "F4"}, {DIK_F5, "F5"}, {DIK_F6, "F6"}, {DIK_F7, "F7"},
    {DIK_F8, "F8"}, {DIK_F9, "F9"}, {DIK_F10, "F10"}, {DIK_NUMLOCK, "Num Lock"}, {DIK_SCROLL, "Scroll Lock"},
    {DIK_NUMPAD7, "Keypad 7"}, {DIK_NUMPAD8, "Keypad 8"}, {DIK_NUMPAD9, "Keypad 9"}, {DIK_SUBTRACT, "Keypad -"},
    {DIK_NUMPAD4, "Keypad 4"}, {DIK_NUMPAD5, "Keypad 5"}, {DIK_NUMPAD6, "Keypad 6"}, {DIK_ADD, "Keypad +"},
    {DIK_NUMPAD1, "Keypad 1"}, {DIK_NUMPAD2, "Keypad 2"}, {DIK_NUMPAD3, "Keypad 3"}, {DIK_NUMPAD0, "Keypad 0"},
    {DIK_DECIMAL, "Keypad ."}, {DIK_OEM_102, "Less"}, {DIK_F11, "F11"}, {DIK_F12, "F12"},
    {DIK_NUMPADENTER, "Keypad Enter"}, {DIK_RCONTROL, "Right Ctrl"}, {DIK_DIVIDE, "Keypad /"},
    {DIK_SYSRQ, "Print Screen"}, {DIK_RMENU, "Right Alt"}, {DIK_PAUSE, "Pause"}, {DIK_HOME, "Home"}, {DIK_UP, "Up"},
    {DIK_PRIOR, "Page Up"}, {DIK_LEFT, "Left"}, {DIK_RIGHT, "Right"}, {DIK_END, "End"}, {DIK_DOWN, "Down"},
    {DIK_NEXT, "Page Down"}, {DIK_INSERT, "Insert"}, {DIK_DELETE, "Delete"}};

// Back and the d-pad have names here but are filtered out by PadControlReserved. GAMEPAD_GUIDE has
// no row, so it can be neither bound nor named.
constexpr Named kPad[] = {
    {GAMEPAD_A, "A"}, {GAMEPAD_B, "B"}, {GAMEPAD_X, "X"}, {GAMEPAD_Y, "Y"}, {GAMEPAD_BACK, "Back"}, {GAMEPAD_START, "Start"},
    {GAMEPAD_LEFTSTICK, "Left Stick"}, {GAMEPAD_RIGHTSTICK, "Right Stick"}, {GAMEPAD_LEFTSHOULDER, "Left Shoulder"},
    {GAMEPAD_RIGHTSHOULDER, "Right Shoulder"}, {GAMEPAD_DPAD_UP, "D-pad Up"}, {GAMEPAD_DPAD_DOWN, "D-pad Down"},
    {GAMEPAD_DPAD_LEFT, "D-pad Left"}, {GAMEPAD_DPAD_RIGHT, "D-pad Right"}, {GAMEPAD_LEFTTRIGGER, "Left Trigger"},
    {GAMEPAD_RIGHTTRIGGER, "Right Trigger"}};

// The debug keys of the keyboard step, quitting, the window switch and the second pause key.
constexpr int32_t kReserved[] = {DIK_T, DIK_Y, DIK_G, DIK_EQUALS, DIK_R, DIK_Q, DIK_E, DIK_MINUS, DIK_B,
                                 DIK_0, DIK_9, DIK_8, DIK_ESCAPE, DIK_F11, DIK_PAUSE};

// Title, settings name and the default key and pad control of one action.
struct ActionInfo {
  const char* title;
  const char* id;
  int32_t key;
  int32_t pad;
};
// Rows are found by the number of the Action, so they must stay in the order of that enum. The
// default keys are all different and none is in kReserved; a new row should keep to that, because
// the defaults are copied without the checks of BindKey.
constexpr ActionInfo kActions[kActionCount] = {
    {"Up", "up", DIK_UP, GAMEPAD_NONE},
    {"Down", "down", DIK_DOWN, GAMEPAD_NONE},
    {"Left", "left", DIK_LEFT, GAMEPAD_NONE},
    {"Right", "right", DIK_RIGHT, GAMEPAD_NONE},
    {"Fire", "fire", DIK_LCONTROL, GAMEPAD_A},
    {"Fire (second key)", "fire2", DIK_RCONTROL, GAMEPAD_NONE},
    {"Hand brake", "handbrake", DIK_SPACE, GAMEPAD_X},
    {"Turbo", "turbo", DIK_RSHIFT, GAMEPAD_RIGHTTRIGGER},
    {"Turbo with Up", "turbo_with_up", DIK_LSHIFT, GAMEPAD_NONE},
    {"Bomb", "bomb", DIK_LMENU, GAMEPAD_B},
    {"Screenshot", "screenshot", DIK_S, GAMEPAD_Y},
    {"Pause", "pause", DIK_P, GAMEPAD_START},
};

bool SameName(std::string_view a, std::string_view b) {
  // The sizes are compared first, as std::equal reads as many characters of b as a has. The casts
  // matter because tolower is undefined for negative char values.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Back is the quit button; the d-pad steers.
bool PadControlReserved(int32_t c) { return c == GAMEPAD_BACK || (c >= GAMEPAD_DPAD_UP && c <= GAMEPAD_DPAD_RIGHT); }

// Taking the table by reference to an array keeps its length, so one function serves both tables.
template <size_t N>
std::optional<int32_t> FindName(const Named (&table)[N], std::string_view name) {
  for (const Named& n : table)
    if (SameName(n.name, name)) return n.code;
  return std::nullopt;
}

template <size_t N>
const char* FindCode(const Named (&table)[N], int32_t code) {
  // The result points to a string literal and stays valid for the whole run; null means the code
  // is not in the table.
  for (const Named& n : table)
    if (n.code == code) return n.name;
  return nullptr;
}

// Swaps `value` into slot `a`; whichever other slot held it gets `a`'s old value.
void Swap(std::array<int32_t, kActionCount>& slots, Action a, int32_t value) {
  // mine is a reference, so the loop hands out the old value and the slot is written only
  // afterwards. With the defaults, giving Fire the X button leaves Hand brake with A. If the
  // action had no button, the former holder is left with GAMEPAD_NONE.
  int32_t& mine = slots[static_cast<int>(a)];
  for (int32_t& other : slots)
    if (&other != &mine && other == value) other = mine;
  mine = value;
}

}  // namespace

Bindings DefaultBindings() {
  Bindings b;
  for (int i = 0; i < kActionCount; ++i) {
    b.keys[i] = kActions[i].key;
    b.pad[i] = kActions[i].pad;
  }
  return b;
}

const char* ActionTitle(Action a) { return kActions[static_cast<int>(a)].title; }
const char* ActionId(Action a) { return kActions[static_cast<int>(a)].id; }
// Relies on the four steering directions coming first in the enum.
bool ActionTakesPadButton(Action a) { return a > Action::Right; }

std::string KeyName(int32_t key) {
  const char* n = FindCode(kKeys, key);
  // A code without a row still gets a text: 300 becomes "Key 300".
  return n ? n : "Key " + std::to_string(key);
}
std::optional<int32_t> KeyFromName(std::string_view name) { return FindName(kKeys, name); }

std::string PadControlName(int32_t control) {
  const char* n = FindCode(kPad, control);
  return n ? n : "-";
}
std::optional<int32_t> PadControlFromName(std::string_view name) {
  // The dash is what PadControlName writes for no button, so an action without one survives saving
  // and loading.
  if (name == "-") return GAMEPAD_NONE;
  return FindName(kPad, name);
}

bool IsReservedKey(int32_t key) { return std::find(std::begin(kReserved), std::end(kReserved), key) != std::end(kReserved); }

const std::vector<int32_t>& BindableKeys() {
  // Built on the first call and then kept, so the returned reference stays valid and callers may
  // hold it.
  static const std::vector<int32_t> keys = [] {
    std::vector<int32_t> v;
    for (const Named& n : kKeys)
      if (!IsReservedKey(n.code)) v.push_back(n.code);
    return v;
  }();
  return keys;
}

const std::vector<int32_t>& BindablePadControls() {
  static const std::vector<int32_t> controls = [] {
    std::vector<int32_t> v;
    for (const Named& n : kPad)
      if (!PadControlReserved(n.code)) v.push_back(n.code);
    return v;
  }();
  return controls;
}

bool BindKey(Bindings& b, Action a, int32_t key) {
  // Both tests come before any change, so a refused key leaves the bindings as they were.
  if (IsReservedKey(key) || !FindCode(kKeys, key)) return false;
  Swap(b.keys, a, key);
  return true;
}

bool BindPad(Bindings& b, Action a, int32_t control) {
  // GAMEPAD_NONE has no row in kPad and is refused too, so this call can move a button but not
  // simply remove one.
  if (!ActionTakesPadButton(a) || PadControlReserved(control) || !FindCode(kPad, control)) return false;
  Swap(b.pad, a, control);
  return true;
}

bool PadControlDown(const PadFrame& p, int32_t control) {
  if (!p.connected || control == GAMEPAD_NONE) return false;
  // The triggers are numbered 100 and 101 and have no bit in buttons, so they must be handled
  // before the range test. A trigger at exactly 0.5 counts as pressed.
  if (control == GAMEPAD_LEFTTRIGGER) return p.leftTrigger >= kTriggerThreshold;
  if (control == GAMEPAD_RIGHTTRIGGER) return p.rightTrigger >= kTriggerThreshold;
  // Shifting a 32-bit value by a negative count or by more than 31 is undefined.
  if (control < 0 || control > 31) return false;
  return (p.buttons >> control) & 1u;
}

// Each direction is asked for separately, so a diagonal stick answers true for two of them. A
// stick at exactly 0.35 is still at rest; leftY of -0.5 is Up.
bool PadSteer(const PadFrame& p, Action direction) {
  if (!p.connected) return false;
  switch (direction) {
    case Action::Up: return p.leftY < -kStickDeadZone || PadControlDown(p, GAMEPAD_DPAD_UP);
    case Action::Down: return p.leftY > kStickDeadZone || PadControlDown(p, GAMEPAD_DPAD_DOWN);
    case Action::Left: return p.leftX < -kStickDeadZone || PadControlDown(p, GAMEPAD_DPAD_LEFT);
    case Action::Right: return p.leftX > kStickDeadZone || PadControlDown(p, GAMEPAD_DPAD_RIGHT);
    default: return false;
  }
}
