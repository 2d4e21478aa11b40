#include "graphics/sprite_batch.h"

#include <algorithm>
#include <string_view>

namespace vantor {
namespace {

// Quads per call, as large as GPU batching renderers go; the index list is shared by all calls.
constexpr int kMaxQuads = 8192;
// Quads per hand-over to an OpenGL driver: 2,000 sprites in pieces of 350 to 1,000 all ran without
// fresh pages on llvmpipe; a whole frame of them did not.
constexpr int kQuadsPerSend = 512;

const int* QuadIndices() {
  static const std::vector<int> indices = [] {
    std::vector<int> v;
    v.reserve(kMaxQuads * 6);
    for (int q = 0; q < kMaxQuads; ++q)
      for (int corner : {0, 1, 2, 0, 2, 3}) v.push_back(q * 4 + corner);
    return v;
  }();
  return indices.data();
}

// Batches holding quads, so a texture about to go can be sent first wherever it waits.
std::vector<SpriteBatch*>& Waiting() {
  static std::vector<SpriteBatch*> batches;
  return batches;
}

}  // namespace

SpriteBatch::~SpriteBatch() { Drop(); }

void SpriteBatch::Add(SDL_Renderer* renderer, SDL_Texture* texture, SDL_BlendMode blend, const SDL_FPoint pos[4],
                      const SDL_FPoint uv[4], uint32_t argb) {
  if (!vertices_.empty() &&
      (renderer != renderer_ || texture != texture_ || blend != blend_ ||
       vertices_.size() >= static_cast<size_t>(glFlush_ ? kQuadsPerSend : kMaxQuads) * 4))
    Flush();
  if (vertices_.empty()) {
    renderer_ = renderer;
    texture_ = texture;
    blend_ = blend;
    if (vertices_.capacity() == 0) vertices_.reserve(1024);
    Waiting().push_back(this);
  }
  const SDL_Color colour{static_cast<Uint8>(argb >> 16), static_cast<Uint8>(argb >> 8), static_cast<Uint8>(argb),
                         static_cast<Uint8>(argb >> 24)};
  for (int i = 0; i < 4; ++i) vertices_.push_back(SDL_Vertex{pos[i], colour, uv[i]});
}

void SpriteBatch::Flush() {
  if (vertices_.empty()) return;
  SDL_BlendMode current = SDL_BLENDMODE_INVALID;
  if (SDL_GetTextureBlendMode(texture_, &current) != 0 || current != blend_) SDL_SetTextureBlendMode(texture_, blend_);
  int count = static_cast<int>(vertices_.size());
  SDL_RenderGeometry(renderer_, texture_, vertices_.data(), count, QuadIndices(), count / 4 * 6);
  SDL_Renderer* renderer = renderer_;
  Drop();
  unsent_ += count / 4;
  // SDL makes its context current for its queue; the flush goes to that context.
  if (glFlush_ && unsent_ >= kQuadsPerSend && SDL_RenderFlush(renderer) == 0) {
    glFlush_();
    unsent_ = 0;
  }
}

void SpriteBatch::Drop() {
  if (vertices_.empty()) return;
  vertices_.clear();
  auto& waiting = Waiting();
  waiting.erase(std::remove(waiting.begin(), waiting.end(), this), waiting.end());
}

SpriteBatch::GlFlush GlFlushOf(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (!renderer || SDL_GetRendererInfo(renderer, &info) != 0 || !info.name) return nullptr;
  // SDL's "opengl", "opengles2" and "opengles" renderers; glFlush is in every version.
  if (std::string_view(info.name).substr(0, 6) != "opengl") return nullptr;
  return reinterpret_cast<SpriteBatch::GlFlush>(SDL_GL_GetProcAddress("glFlush"));
}

void FlushBatchesUsing(SDL_Texture* texture) {
  // Copied: flushing takes the batch off the list.
  std::vector<SpriteBatch*> waiting = Waiting();
  for (SpriteBatch* b : waiting)
    if (b->UsesTexture(texture)) b->Flush();
}

}  // namespace vantor
