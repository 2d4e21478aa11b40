// Bitmap-font layout and system fonts of one Engine object.
#pragma once
#include <cstdint>
#include <string>

#include "vantor.h"

namespace vantor {
struct TextState {
  LetterSpecs LetterPos[121]{};
  int16_t LetterWidth = 0, LetterHeight = 0;
  std::string CharTable[121];
};
}  // namespace vantor
