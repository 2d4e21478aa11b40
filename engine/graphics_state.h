// Drawing state of one Engine object: the renderer (the "device") and what drawing keeps.
#pragma once
#include <SDL.h>

#include <cstdint>

#include "vantor.h"

namespace vantor {

struct GraphicsState {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  bool batchOpen = false;
  // What the last present showed, the whole window area (ARGB8888): the back buffer is
  // undefined after a present, and screenshots save the visible frame.
  SDL_Surface* front = nullptr;
};

// One sprite: the region `sv.SrcRect` of a texture (texW x texH texels) scaled about its top-left
// corner, turned by `sv.Rotation` radians (positive counter-clockwise on screen) about `sv.Center`,
// moved to `sv.Translation`, every texel multiplied by `argb` (alpha included), alpha-blended.
// One textured quad; parts of the region outside the texture are not drawn. Shared with text.
void DrawSprite(SDL_Renderer* renderer, SDL_Texture* texture, int texW, int texH, const SpriteVars& sv, uint32_t argb);

// The four corners of a sprite on screen (top-left, top-right, bottom-right, bottom-left of the
// region as clipped to the texture) and their texture coordinates; false when nothing is drawn.
bool SpriteQuad(int texW, int texH, const SpriteVars& sv, SDL_FPoint pos[4], SDL_FPoint uv[4]);

// Packs the colour of a Draw: alpha = 255 / 100 * AlphaTransp rounded ties-to-even, the tint as
// red, green, blue; every component held to 0..255.
uint32_t SpriteColor(int16_t alphaTransp, int32_t red, int32_t green, int32_t blue);

}  // namespace vantor
