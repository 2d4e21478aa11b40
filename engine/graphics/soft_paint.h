// Sprites drawn by the engine itself on the software renderer's target. SDL's software renderer
// builds every faded, tinted or turned copy pixel by pixel through general routines (and a turned
// one through two freshly allocated pictures); the same arithmetic done here, a few pixels at a
// time, costs a fraction of it. Only what gives the renderer's own pixels, bit for bit, is drawn
// here: the blends and turns were taken from what this SDL does (checked against it when a back
// buffer is made), and everything else still goes to the renderer. Each sprite's rectangle of the
// target is read, painted and written back, so whoever else draws on or reads the target sees it
// as the renderer would have left it.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <vector>

namespace vantor {

// ARGB8888 pixels, `pitch` counted in pixels.
struct PixelView {
  uint32_t* px = nullptr;
  int w = 0, h = 0, pitch = 0;
};
struct ConstPixelView {
  const uint32_t* px = nullptr;
  int w = 0, h = 0, pitch = 0;
};

// What the software renderer does for one unscaled copy: the region `from` of `src` placed with
// its corner at (x, y) on `dst`, both cut to their pictures, every texel multiplied by `argb`
// (alpha, red, green, blue) and alpha-blended, or copied as it is when `blend` is false.
void SoftBlit(ConstPixelView src, SDL_Rect from, PixelView dst, int x, int y, uint32_t argb, bool blend);

// A picture of ARGB8888 pixels of its own.
struct SoftPicture {
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  ConstPixelView View() const { return ConstPixelView{px.data(), w, h, w}; }
};

// One turned copy as the software renderer's rotating blit (SDL_RenderCopyEx) makes it: a w x h
// rectangle turned `degrees` clockwise about `centre` (from its corner), flipped by `flip`
// (SDL_RendererFlip). `box` is where the turned picture lies relative to the rectangle's corner.
struct Turn {
  int w = 0, h = 0;
  SDL_FPoint centre{};
  bool flipx = false, flipy = false;
  int quarter = -1;  // 0 to 3 for quarter turns, which move texels without sampling
  int isin = 0, icos = 0;
  SDL_Rect box{};
};
Turn PlanTurn(int w, int h, double degrees, SDL_FPoint centre, int flip);

// The region `from` of `src` stretched to the turn's w x h by the nearest texel and turned, the
// turned box's corner placed at (x, y) of `dst` (cut to it). Blended as the renderer draws a
// turned copy (multiplied by `argb`, alpha-blended) when `blend` is true; otherwise each texel
// the turn covers is multiplied by `argb` and put in place, as the renderer makes a copy opaque.
void PaintTurned(ConstPixelView src, SDL_Rect from, const Turn& turn, PixelView dst, int x, int y, uint32_t argb,
                 bool blend);

// True when SoftBlit and PaintTurned give what `renderer` (a software renderer) draws, for each
// kind of blend and a few turns, on a sample of random pixels.
bool SoftBlitMatches(SDL_Renderer* renderer);

// The renderer's current target within `area`, read into memory (unless `keep` is false: the
// painting covers it), painted by `paint(view, x0, y0)` (the view's pixel (0, 0) being the
// target's (x0, y0)), and written back, in order with the renderer's own drawing. False when the
// target cannot be painted this way (none, another pixel format, a clip rectangle): the caller
// has the renderer draw instead. Nothing is painted where `area` misses the target.
template <class Paint>
bool PaintOnTarget(SDL_Renderer* renderer, const SDL_Rect& area, bool keep, Paint&& paint);

// What PaintOnTarget does around the painting.
struct TargetPatch {
  SDL_Texture* target = nullptr;
  SDL_Rect box{};
  std::vector<uint32_t>* pixels = nullptr;
};
// 0: cannot, 1: nothing to paint, 2: `patch` is ready.
int OpenTargetPatch(SDL_Renderer* renderer, const SDL_Rect& area, bool keep, TargetPatch* patch);
void CloseTargetPatch(SDL_Renderer* renderer, const TargetPatch& patch);

template <class Paint>
bool PaintOnTarget(SDL_Renderer* renderer, const SDL_Rect& area, bool keep, Paint&& paint) {
  TargetPatch patch;
  const int state = OpenTargetPatch(renderer, area, keep, &patch);
  if (state != 2) return state == 1;
  paint(PixelView{patch.pixels->data(), patch.box.w, patch.box.h, patch.box.w}, patch.box.x, patch.box.y);
  CloseTargetPatch(renderer, patch);
  return true;
}

}  // namespace vantor
