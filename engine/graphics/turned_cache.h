// Turned sprites for renderers without a GPU. The software renderer turns a picture by building a
// turned copy on every call (a few microseconds per small sprite, more when it is faded, and a
// whole frame's worth for the light overlay); most turned sprites of a frame come again unchanged
// in the next one (blood, corpses, the light while the car drives straight). This keeps the turned,
// tinted and faded copy of each sprite that was drawn the same way on two frames running, so the
// next draws are plain alpha-blended copies of a ready picture, the renderer's fastest blend: the
// same pixels, since turning by nearest texel and then tinting and blending is what the renderer
// does in one go.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <list>
#include <unordered_map>
#include <vector>

#include "graphics/soft_paint.h"

namespace vantor {

// One turned draw, at whole-pixel placement: the region `src` of `texture` placed as `dst`,
// turned `degrees` clockwise about `centre` (relative to dst's corner), flipped by `flip`.
struct TurnedSprite {
  SDL_Texture* texture;
  uintptr_t id;  // the texture's serial number (TextureSerial); 0 = never kept
  SDL_Rect src, dst;
  SDL_Point centre;
  double degrees;
  int flip;
};

class TurnedCache {
 public:
  TurnedCache() = default;
  TurnedCache(const TurnedCache&) = delete;
  TurnedCache& operator=(const TurnedCache&) = delete;
  ~TurnedCache() { Clear(); }

  // Draws `s` with the texture's current colour and alpha modulation, alpha-blended; true when it
  // was drawn from a kept copy (false: the caller draws it itself).
  bool Draw(SDL_Renderer* renderer, const TurnedSprite& s);
  // The same painted by the engine itself (graphics/soft_paint.h), the texture's pixels being
  // `pixels` and its modulation `argb`: the kept copies are pictures in memory, made and laid down
  // as the renderer makes and draws its own.
  bool Draw(SDL_Renderer* renderer, const TurnedSprite& s, ConstPixelView pixels, uint32_t argb);
  // A frame ended: pictures unused for a while are dropped.
  void EndFrame();
  // Drops every kept picture (before the renderer or a texture goes).
  void Clear();
  // Forgets every kept picture without freeing it (the renderer took them when it went).
  void Forget() { entries_.clear(); pixels_ = 0; }
  size_t Size() const { return entries_.size(); }

 private:
  struct Key {
    uintptr_t id;
    int sx, sy, sw, sh, dw, dh, cx, cy, flip;
    uint32_t argb;  // the tint and fade, made into the picture
    double degrees;
    bool operator==(const Key& o) const;
  };
  struct KeyHash {
    size_t operator()(const Key& k) const;
  };
  struct Entry {
    SDL_Texture* picture = nullptr;  // null: seen once, not made yet
    SDL_Rect at{};                   // where the picture lies relative to dst's corner, and its size
    uint32_t lastFrame = 0;
    SoftPicture soft;  // kept in memory instead, for the engine's own painting (empty until made)
    bool Made() const { return picture || !soft.px.empty(); }
  };
  // The next draw of `s` through its kept copy: false when it is not (yet) kept.
  Entry* Find(const TurnedSprite& s, uint32_t argb);
  // Where the picture of `s` lies and how large it is; false when it is not kept (over budget).
  bool Place(const TurnedSprite& s, SDL_Rect* at) const;
  bool Make(SDL_Renderer* renderer, const TurnedSprite& s, Entry& e);
  void MakeSoft(const TurnedSprite& s, ConstPixelView pixels, uint32_t argb, const SDL_Rect& at, Entry& e);

  std::unordered_map<Key, Entry, KeyHash> entries_;
  uint32_t frame_ = 1;
  int64_t pixels_ = 0;  // kept pixels, held under a budget
};

// A number that tells a texture made for a renderer from every other one made in the process
// (kept in SDL's user data of the texture); 0 for textures without one.
void GiveTextureSerial(SDL_Texture* texture);
inline uintptr_t TextureSerial(SDL_Texture* texture) {
  return reinterpret_cast<uintptr_t>(SDL_GetTextureUserData(texture));
}

}  // namespace vantor
