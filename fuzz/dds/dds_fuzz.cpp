// The DDS reader on arbitrary bytes: it must refuse or decode, never crash or over-read, and never
// allocate more than the picture limit allows.
#include <SDL.h>

#include <cstdint>
#include <string>

#include "graphics/dds.h"
#include "graphics/texture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vantor::DdsPicture pic;
  std::string error;
  if (vantor::DecodeDds(data, size, &pic, &error)) {
    if (pic.argb.size() != size_t(pic.width) * size_t(pic.height)) __builtin_trap();
  } else if (error.empty()) {
    __builtin_trap();  // every refusal says why
  }
  // The whole loader path as CreateTexture uses it.
  if (SDL_Surface* s = vantor::LoadPictureMemory(data, size, "dds", &error)) SDL_FreeSurface(s);
  return 0;
}
