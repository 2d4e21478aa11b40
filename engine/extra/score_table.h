// The high-score table: ranked places in an INI file, sections "setup" and "scores". Pure
// procedures over the table and the file's parsed contents; extra_highscore.cpp does the files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ini.h"

namespace vantor {

struct ScoreEntry {
  float Score = 0;
  std::string Name;
  std::vector<std::string> Values;  // positions 0 to AdditionalValues
};

struct HighScoreTable {
  std::string ScoreFile;
  bool ScoreTableLoaded = false;
  int16_t TopX = 0;
  int16_t AdditionalValues = 0;
  std::vector<ScoreEntry> ScoreTable;  // place 0 (floor), 1..TopX ranked, TopX + 1 pushed out
};

// The largest table made or read: 100 ranked places (a "top 100" is the longest list a game
// shows) with extra values 0 to 15 each (a few columns beside the name is what fits on a
// screen). A bigger table is no use to a game, and every new score may rewrite all of it.
inline constexpr int kMaxScorePlaces = 100;
inline constexpr int kMaxScoreValueIndex = 15;

// A whole number as the setup keys hold it (blanks around, sign, decimals rounded half to even);
// false for anything else or outside the 16-bit range.
bool ParseWholeNumber(std::string_view text, int16_t* out);
// A decimal number (sign, digits, point, exponent); false for anything else.
bool ParseDecimal(std::string_view text, double* out);
// A 32-bit score as stored: at most 7 significant digits, e.g. 12.5, 1500, 1.234568E+07.
std::string ScoreText(float score);
// Whether a table of this shape may be made.
bool ValidShape(int topX, int additionalValues);

// Places 0 to TopX + 1 of the table's shape, all empty.
void MakeEmptyPlaces(HighScoreTable& t);
// Reads "setup" TopX and additionalValues into the table; false when missing, not whole numbers
// or out of shape.
bool ReadSetup(const sys::IniDocument& doc, HighScoreTable& t);
// Fills every place from the file (a missing score reads as 0; scores keep their whole part).
// False when a score is not a number.
bool ReadPlaces(const sys::IniDocument& doc, HighScoreTable& t);

// The place a score would take: 1..TopX, TopX + 1 when it ranks nowhere, 0 while not loaded.
int16_t CheckScorePos(const HighScoreTable& t, float score);
// A name or value as the file can hold it: unchanged when it can be stored; otherwise each run of
// line breaks and NULs becomes one space and blanks at the ends go, as a read would drop them.
std::string StorableText(std::string_view text);
// Enters a score. values[m] empty = not supplied (the place keeps what it held). The name and
// the supplied values are entered as StorableText gives them, so the table in memory and the
// file agree. `writes` receives the keys to store, in order. Returns the place taken, 0 when none.
int16_t EnterScore(HighScoreTable& t, float score, const std::string& name,
                   const std::vector<std::optional<std::string>>& values, std::vector<sys::IniUpdate>* writes);

}  // namespace vantor
