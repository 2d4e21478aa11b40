/*
 * Turns ini text into a Settings record and back. Parsing starts from a default record, overwrites
 * what it can read, then separates actions that ended up on one control. Loading hands the record
 * back without touching the running copy, so the caller has to store it. Code that edits the
 * running copy calls SettingsChanged afterwards, which passes the bindings to input and writes the
 * file.
 */
#include "settings.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "atomic_file.h"
#include "frame_input.h"
#include "ini.h"
#include "places.h"
#include "system.h"

namespace {

Settings g_current;
// Stays set for the life of the process, so a later failure is silent even after a save that
// worked.
bool g_saveFailLogged = false;

void Log(const std::string& line) { std::fprintf(stderr, "karvola: %s\n", line.c_str()); }

std::string ConfigHome() {
  const char* v = std::getenv("XDG_CONFIG_HOME");
  if (v && v[0] == '/') return v;  // a relative value is ignored, as the base-directory rules say
  std::string home = sys::HomeFolder();
  return home.empty() ? "" : home + "/.config";
}

// The number must fill the whole text: "80%", " 80" and "+80" are refused, as is 150 against a
// limit of 100. On failure `out` keeps its old value, which is how a default survives.
bool ParseInt(std::string_view text, int lo, int hi, int& out) {
  int v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v < lo || v > hi) return false;
  out = v;
  return true;
}

std::string Lower(std::string_view s) {
  std::string r(s);
  // tolower is undefined for negative values, which a plain char gives for non-ASCII bytes; hence
  // the unsigned cast.
  for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

// Two actions on one control (a hand-edited file): the later one takes its default if that is
// free, else the other's default (as swapping them would), else every binding of the kind resets.
void Untangle(std::array<int32_t, kActionCount>& slots, const std::array<int32_t, kActionCount>& defaults,
              const char* kind, std::vector<std::string>* problems) {
  // Unbound is not a clash: several actions may hold GAMEPAD_NONE at once.
  auto used = [&](int32_t v) { return v != GAMEPAD_NONE && std::find(slots.begin(), slots.end(), v) != slots.end(); };
  for (int i = 0; i < kActionCount; ++i) {
    for (int j = 0; j < i; ++j) {
      if (slots[i] == GAMEPAD_NONE || slots[i] != slots[j]) continue;
      if (problems)
        problems->push_back(std::string("[") + kind + "] " + ActionId(static_cast<Action>(i)) + " shares " +
                            "its control with " + ActionId(static_cast<Action>(j)) + "; moving it");
      // With defaults A=1, B=2 and a file that sets just A=2, both hold 2. B's default is taken,
      // by A, so B gets A's default 1: a swap. The value chosen is free among all slots, so the
      // move makes no new clash.
      if (!used(defaults[i])) slots[i] = defaults[i];
      else if (!used(defaults[j])) slots[i] = defaults[j];
      else {
        slots = defaults;
        return;
      }
    }
  }
}

}  // namespace

std::string SettingsPath() {
  std::string base = ConfigHome();
  if (base.empty()) return "";
#ifdef KARVOLA_ALT
  return base + "/karvola-alt/settings.ini";
#else
  return base + "/karvola/settings.ini";
#endif
}

Settings ParseSettings(std::string_view contents, std::vector<std::string>* problems) {
  Settings s;
  const Settings defaults;
  sys::IniDocument ini(contents);
  // Reports and nothing more; the field still holds its default. The fallback words given for the
  // display values are literals, so they must follow the defaults in the header.
  auto bad = [&](const char* section, const std::string& key, const std::string& value, const std::string& using_) {
    if (problems)
      problems->push_back(std::string("[") + section + "] " + key + "=" + value + " is not understood; using " + using_);
  };
  std::string v;
  if (ini.Lookup("display", "mode", &v)) {
    if (Lower(v) == "window") s.windowed = true;
    else if (Lower(v) == "fullscreen") s.windowed = false;
    else bad("display", "mode", v, "fullscreen");
  }
  if (ini.Lookup("display", "integer_scaling", &v)) {
    if (Lower(v) == "on") s.integerScaling = true;
    else if (Lower(v) == "off") s.integerScaling = false;
    else bad("display", "integer_scaling", v, "off");
  }
  struct Volume { const char* key; int Settings::*field; } volumes[] = {
      {"effects", &Settings::effectsVolume}, {"music", &Settings::musicVolume}};
  for (auto& vol : volumes)
    if (ini.Lookup("sound", vol.key, &v) && !ParseInt(v, 0, 100, s.*vol.field))
      bad("sound", vol.key, v, std::to_string(defaults.*vol.field));
  for (int i = 0; i < kActionCount; ++i) {
    const Action a = static_cast<Action>(i);
    if (ini.Lookup("keys", ActionId(a), &v)) {
      auto key = KeyFromName(v);
      if (key && !IsReservedKey(*key)) s.bindings.keys[i] = *key;
      else bad("keys", ActionId(a), v, KeyName(defaults.bindings.keys[i]));
    }
    if (ActionTakesPadButton(a) && ini.Lookup("pad", ActionId(a), &v)) {
      auto control = PadControlFromName(v);
      // BindPad runs on a throwaway copy for its yes or no. The control itself goes into s
      // unadjusted, and GAMEPAD_NONE is accepted without asking.
      Bindings probe = defaults.bindings;
      if (control && (*control == GAMEPAD_NONE || BindPad(probe, a, *control))) s.bindings.pad[i] = *control;
      else bad("pad", ActionId(a), v, PadControlName(defaults.bindings.pad[i]));
    }
  }
  // Has to wait until every action is read: halfway through a file that swaps two keys, the first
  // would seem to clash with the second's default.
  Untangle(s.bindings.keys, defaults.bindings.keys, "keys", problems);
  Untangle(s.bindings.pad, defaults.bindings.pad, "pad", problems);
  return s;
}

Settings LoadSettings(const std::string& path) {
  std::string bytes;
  std::error_code ec;
  // The error_code form does not throw; a path that cannot be examined counts as missing.
  if (path.empty() || !std::filesystem::exists(path, ec)) return Settings{};
  if (!sys::ReadFileBytes(path, bytes)) {
    Log(path + ": cannot be read; using the default settings");
    return Settings{};
  }
  std::vector<std::string> problems;
  Settings s = ParseSettings(bytes, &problems);
  for (const std::string& p : problems) Log(path + ": " + p);
  return s;
}

bool SaveSettings(const Settings& s, const std::string& path) {
  if (path.empty()) return false;
  std::vector<sys::IniUpdate> u = {
      {"display", "mode", s.windowed ? "window" : "fullscreen"},
      {"display", "integer_scaling", s.integerScaling ? "on" : "off"},
      {"sound", "effects", std::to_string(s.effectsVolume)},
      {"sound", "music", std::to_string(s.musicVolume)},
  };
  for (int i = 0; i < kActionCount; ++i) u.push_back({"keys", ActionId(static_cast<Action>(i)), KeyName(s.bindings.keys[i])});
  // The same test as in ParseSettings, so no pad line is written that parsing would ignore.
  for (int i = 0; i < kActionCount; ++i)
    if (ActionTakesPadButton(static_cast<Action>(i)))
      u.push_back({"pad", ActionId(static_cast<Action>(i)), PadControlName(s.bindings.pad[i])});
  const std::string folder = std::filesystem::path(path).parent_path().string();
  if (!sys::MakeFolders(folder)) return false;
  return sys::WriteIniValues(u, path);
}

Settings& CurrentSettings() { return g_current; }

void SettingsChanged() {
  // Comes before the save, so new bindings work even when the file cannot be written.
  input::CurrentBindings() = g_current.bindings;
  const std::string path = SettingsPath();
  if (!SaveSettings(g_current, path) && !g_saveFailLogged) {
    Log((path.empty() ? std::string("settings.ini") : path) + ": cannot be written; the settings last until the game ends");
    g_saveFailLogged = true;
  }
}
