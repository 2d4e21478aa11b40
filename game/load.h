// Textures and the font, loaded once at start-up and dropped at shutdown; the keyboard step.
#pragma once

#include <string>
#include <vector>

#include "state.h"

// LoadTextures, LoadFonts, UnloadTextures and ReadKeyboard are declared in steps.h.

struct TextureFile {
  Texture** slot;
  std::string file;
  int32_t transpColor;
};
// Every texture slot with its file and colour key, in loading order (71 entries).
std::vector<TextureFile> TextureTable();
