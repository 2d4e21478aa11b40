// Drawing state of one Engine object: the renderer (the "device") and what drawing keeps.
#pragma once
#include <SDL.h>

namespace vantor {
struct GraphicsState {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  bool batchOpen = false;
};
}  // namespace vantor
