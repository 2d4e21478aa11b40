// Bitmap-font layout and system fonts of one Engine object.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "text/font_metrics.h"
#include "vantor.h"

typedef struct _TTF_Font TTF_Font;

namespace vantor {

class FontTextCache;

// One system font: the key (lower-cased), what was asked for and the face that was found.
struct SystemFont {
  std::string Name;
  std::string FaceAsked;
  int16_t Size = 0;
  bool Bold = false, Italic = false;
  std::string FaceFound, FontFile;
  TTF_Font* Info = nullptr;
};

struct TextState {
  TextState();
  ~TextState();
  TextState(const TextState&) = delete;
  TextState& operator=(const TextState&) = delete;

  FontLayout layout;
  std::vector<SystemFont> Fonts;  // Fonts[0] is key 1 of the font list
  int32_t FontCount = 0;
  RECT FontRect{};
  std::unique_ptr<FontTextCache> cache;  // rendered lines of DrawFont
};

}  // namespace vantor
