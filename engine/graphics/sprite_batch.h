// Sprites for renderers with a GPU. Each SDL_RenderCopy is a draw call of its own there; a frame
// of a few thousand sprites spends its time in the calls, not the pixels. Consecutive sprites of
// one texture and blending are gathered into one SDL_RenderGeometry call instead, sent when the
// texture or blending changes, before anything else is drawn, and before the target changes.
// The tint and fade go into the vertex colours: geometry ignores the texture's colour and alpha
// modulation.
//
// On OpenGL the queued work is also handed to the driver every few hundred quads (SDL's queue run,
// then glFlush) instead of once a frame at the present. A driver that bins a whole frame's
// triangles in one go allocates that frame's bins afresh each time and gives them back after:
// Mesa's llvmpipe took about 200 newly mapped pages a frame for 2,000 sprites that way, most of the
// drawing thread's time; in pieces the same memory is used over and over, and the GPU (or the
// rasteriser threads) starts on each piece while the next is gathered. Pixels are the same.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <vector>

namespace vantor {

class SpriteBatch {
 public:
  SpriteBatch() = default;
  SpriteBatch(const SpriteBatch&) = delete;
  SpriteBatch& operator=(const SpriteBatch&) = delete;
  ~SpriteBatch();

  // Queues the quad `pos` (top-left, top-right, bottom-right, bottom-left) textured by `uv`,
  // every texel multiplied by `argb`; sends what was queued first when it used another texture,
  // renderer or blending.
  void Add(SDL_Renderer* renderer, SDL_Texture* texture, SDL_BlendMode blend, const SDL_FPoint pos[4],
           const SDL_FPoint uv[4], uint32_t argb);
  // Sends the queued quads to the renderer (in order, before whatever is drawn next).
  void Flush();
  // Forgets the queued quads unsent (their renderer is going).
  void Drop();
  bool Empty() const { return vertices_.empty(); }
  // glFlush of the renderer's OpenGL library, or null for renderers without one: sets how the
  // queued work is handed on (see above).
  using GlFlush = void (*)();  // GL's calling convention is the C one on the kit's platforms
  void SetGlFlush(GlFlush flush) {
    glFlush_ = flush;
    unsent_ = 0;
  }
  // The frame was presented: everything drawn so far has gone to the driver.
  void Presented() { unsent_ = 0; }
  bool UsesTexture(const SDL_Texture* texture) const { return !vertices_.empty() && texture_ == texture; }

 private:
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  SDL_BlendMode blend_ = SDL_BLENDMODE_NONE;
  std::vector<SDL_Vertex> vertices_;
  GlFlush glFlush_ = nullptr;
  int unsent_ = 0;  // quads drawn since the driver was last handed the work
};

// The glFlush of `renderer`'s OpenGL library; null for renderers that use none.
SpriteBatch::GlFlush GlFlushOf(SDL_Renderer* renderer);

// Sends every queued batch that uses `texture`: called before a texture is destroyed.
void FlushBatchesUsing(SDL_Texture* texture);

}  // namespace vantor
