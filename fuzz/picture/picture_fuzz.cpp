// The picture loader behind CreateTexture on arbitrary bytes: each file is decoded as the format
// its header names (TGA, which has none, by its extension), and nothing larger than the picture
// limit is ever made. The input is offered as a .tga so headerless bytes reach the TGA reader
// too; a BMP, PNG, JPEG or DDS header takes its own reader whatever the extension.
#include <SDL.h>

#include <cstdint>
#include <string>

#include "graphics/dds.h"
#include "graphics/texture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  if (SDL_Surface* s = vantor::LoadPictureMemory(data, size, "tga", &error)) {
    if (s->w <= 0 || s->h <= 0 || int64_t{s->w} * s->h > vantor::kMaxPicturePixels) __builtin_trap();
    SDL_FreeSurface(s);
  } else if (error.empty()) {
    __builtin_trap();  // every refusal says why
  }
  return 0;
}
