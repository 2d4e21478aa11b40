// The bitmap-font layout: which character sits in which cell of the font texture, where each
// cell is, and how big the cells are. Read from "font.ini" in the application folder, or
// written there with the default layout when the file is missing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "vantor.h"

namespace vantor {

constexpr int kFontCells = 121;

struct FontLayout {
  std::string CharTable[kFontCells];
  LetterSpecs LetterPos[kFontCells]{};
  int16_t LetterWidth = 0, LetterHeight = 0;

  // Lookup built from CharTable by RebuildLookup: the first cell for each trimmed value.
  int16_t asciiCell[128];
  std::unordered_map<std::string, int16_t> otherCell;
  FontLayout() { RebuildLookup(); }
  void RebuildLookup();
};

// The character of default cell i (UTF-8; a space for an unused cell).
std::string_view DefaultFontChar(int cell);

// Reads "font.ini" or, when it is missing, writes the default layout into it. False with a
// description of the damage when a value does not convert.
bool LoadFontMetrics(FontLayout& layout, std::string* error);

// First cell whose value, trimmed of spaces, equals `ch` trimmed of spaces; 0 when none does.
int16_t CharIndex(const FontLayout& layout, std::string_view ch);

// A whole number from an INI value the way the engine converts text: surrounding spaces ignored,
// a fraction rounded to the nearest (halves to even). False when it is not a number or does not
// fit in 16 bits.
bool ParseInt16(std::string_view text, int16_t* out);

// The sprite of letter `letter` (1 for the first) of a DrawText call: a fixed pitch of
// LetterWidth x scale, whose 16-bit product wraps around; each letter turned about its middle.
SpriteVars TextLetterSprite(const FontLayout& layout, float radValue, int letter, std::string_view ch, float x,
                            float y, float scale, float turnDegrees);

// Next character of a UTF-8 text starting at `pos` (a stray byte counts as one character).
std::string_view NextLetter(std::string_view text, size_t pos);

}  // namespace vantor
