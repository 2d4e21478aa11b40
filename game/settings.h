// The player's settings: window or full screen, the two volumes, integer scaling for full screen
// and the key and pad bindings. Kept in $XDG_CONFIG_HOME/karvola/settings.ini (karvola-alt for
// the other build), read at start and written whole, atomically, whenever one changes. A value
// that cannot be read falls back to its default alone, with a log line; the game always starts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "controls.h"

struct Settings {
  bool windowed = false;
  bool integerScaling = false;
  int effectsVolume = 100;  // 0..100
  int musicVolume = 100;    // 0..100
  Bindings bindings = DefaultBindings();
  bool operator==(const Settings&) const = default;
};

// Empty when there is no home to put it in.
std::string SettingsPath();
// From a file's bytes; every value that falls back adds a line to `problems`.
Settings ParseSettings(std::string_view contents, std::vector<std::string>* problems);
// Reads the file (a missing file gives the defaults quietly), logging each fallback.
Settings LoadSettings(const std::string& path);
// Writes every setting, keeping the file's other lines; false when the file cannot be written.
bool SaveSettings(const Settings& s, const std::string& path);

// The settings the running game uses.
Settings& CurrentSettings();
// Writes the current settings to their file (a failure is logged once and play goes on).
void SettingsChanged();
