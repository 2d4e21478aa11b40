// Drawing state of one Engine object: the renderer (the "device") and what drawing keeps.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>

#include "graphics/sprite_batch.h"
#include "graphics/turned_cache.h"

#include "vantor.h"

namespace vantor {

struct GraphicsState {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  uint32_t windowId = 0;  // SDL destroys the renderer with its window: this tells when that happened
  bool batchOpen = false;
  // Full screen without asking: on a display where no window manager runs, the window covering
  // the display is the full screen (SDL's request would wait for an answer nobody gives).
  bool coveredByHand = false;
  // The back buffer: every frame is drawn into a render-target texture of the back buffer's
  // size, then copied (letterboxed, scaled) to the window. Two of them: `frames[shown]` holds
  // what the last present showed (screenshots read it), the other is drawn into and starts
  // each frame as a copy of the shown one.
  SDL_Texture* frames[2] = {nullptr, nullptr};
  int shown = 0;
  int frameW = 0, frameH = 0;
  // Software renderer: turned sprites at whole pixels, and the turned copies kept between frames.
  bool software = false;
  std::unique_ptr<TurnedCache> turned;
  // Software renderer whose blends the engine can do itself, pixel for pixel the same
  // (graphics/soft_paint.h): it draws the sprites it can in memory.
  bool softDraw = false;
  // The tint, fade and blending last set on `modTexture`: a run of sprites from one picture sets
  // them once.
  SDL_Texture* modTexture = nullptr;
  uintptr_t modSerial = 0;  // with the address: a new texture at an old one's address is another
  uint32_t modArgb = 0;
  SDL_BlendMode modBlend = SDL_BLENDMODE_INVALID;
  // Renderers with a GPU: sprites waiting to be sent in one call. Whatever draws on the renderer
  // other than DrawSprite sends them first (FlushSprites).
  SpriteBatch batch;
  // GetFrameTime: when RenderAll was last called (SDL's performance counter; 0 before the first
  // call) and the seconds between the last two calls.
  uint64_t lastRenderAll = 0;
  float frameSeconds = 0;
};

// Sends the sprites still waiting in `g.batch`: before any other drawing, a target change, a
// read of the pixels or a present.
inline void FlushSprites(GraphicsState& g) { g.batch.Flush(); }

// The first number n with no "screenshotNNN.bmp" (n printed with at least three digits) in
// `folder`; 0 when the folder cannot be read or every number is taken.
int FreeScreenshotNumber(const std::string& folder);

// The renderer's largest texture side (16384 when it names no limit).
int LargestTexture(const GraphicsState& g);

// When the caller destroyed the window, SDL took the renderer and its textures with it: forgets
// them (nothing is freed twice), logs it once, and leaves `g.renderer` null so drawing does
// nothing from then on. True when the device is (still) there.
bool NoticeLostWindow(GraphicsState& g);

// Creates the two back-buffer textures of `w` x `h` on `g.renderer` and makes the drawing one the
// render target; false with SDL's reason in `why`.
bool CreateBackBuffer(GraphicsState& g, int w, int h, std::string* why);
void DestroyBackBuffer(GraphicsState& g);
// Shows the drawn back buffer in the window and readies the other one for the next frame.
void PresentBackBuffer(GraphicsState& g);
// Where the back buffer lands in the window's drawable area: as large as fits, centred, its
// shape kept (black bars on the rest).
SDL_Rect BackBufferOnWindow(const GraphicsState& g);
// Window (client) pixels to back-buffer pixels and back, through the letterbox.
void WindowToBackBuffer(const GraphicsState& g, int wx, int wy, float* bx, float* by);
void BackBufferToWindow(const GraphicsState& g, float bx, float by, int* wx, int* wy);
// The sprite lands nowhere on the back buffer: its box is wholly outside, or it is invisible.
bool SpriteInvisible(const GraphicsState& g, const SDL_FPoint pos[4], uint32_t argb);

// One sprite: the region `sv.SrcRect` of a texture (texW x texH texels) scaled about its top-left
// corner, turned by `sv.Rotation` radians (positive counter-clockwise on screen) about `sv.Center`,
// moved to `sv.Translation`, every texel multiplied by `argb` (alpha included), alpha-blended.
// Parts of the region outside the texture are not drawn; a sprite wholly off the back buffer or
// fully transparent is skipped. Unturned, unmirrored sprites are copied as rectangles (the
// renderer's fast path; an `opaque` picture drawn opaque is not even blended), the rest are one
// textured quad. Shared with text. `pixels`, the texture's own pixels (ARGB8888) when given, let the
// engine draw it itself where it draws as the renderer would.
void DrawSprite(GraphicsState& g, SDL_Texture* texture, int texW, int texH, const SpriteVars& sv, uint32_t argb,
                bool opaque = false, const SDL_Surface* pixels = nullptr);

// The four corners of a sprite on screen (top-left, top-right, bottom-right, bottom-left of the
// region as clipped to the texture) and their texture coordinates; false when nothing is drawn.
bool SpriteQuad(int texW, int texH, const SpriteVars& sv, SDL_FPoint pos[4], SDL_FPoint uv[4]);

// `sv` cut down to the part of the region that can show on a frameW x frameH frame, with the
// same place for every texel it keeps; a sprite within a frame's size of the frame is kept whole.
// False when nothing of it is drawn (no area, a NaN or infinite number in it).
bool ClipSpriteToFrame(int texW, int texH, int frameW, int frameH, const SpriteVars& sv, SpriteVars* out);

// Packs the colour of a Draw: alpha = 255 / 100 * AlphaTransp rounded ties-to-even, the tint as
// red, green, blue; every component held to 0..255.
uint32_t SpriteColor(int16_t alphaTransp, int32_t red, int32_t green, int32_t blue);

}  // namespace vantor
