/*
 * Keeps turned, tinted copies of sprites and redraws them as plain blended copies. Both Draw
 * overloads build a key and ask Find, which returns an entry once the same key comes back on a
 * later frame; the picture is then made, by the renderer in Make or in memory in MakeSoft, inside
 * the rectangle Place works out. The frame counter, the entry table and the pixel total are
 * shared, so EndFrame has to be called once per frame: without it no sprite counts as repeated and
 * nothing is dropped.
 */
#include "graphics/turned_cache.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace vantor {
namespace {

// Kept pictures are dropped when unused for this many frames, and the pixels kept stay under
// the budget (a 1024 x 1024 picture turned is about 2 million).
constexpr uint32_t kKeepFrames = 8;
// Counted in pixels, not bytes: 12,582,912 of them, or 48 MiB at the four bytes of ARGB8888.
constexpr int64_t kPixelBudget = 12 * 1024 * 1024;
// Sprites seen once count too, so angles that change on each frame cannot grow the table without
// end.
constexpr size_t kMaxEntries = 4096;

}  // namespace

// dst's position is left out, so a sprite that moves by whole pixels keeps its picture. The angle
// is compared exactly: 30.0 and 30.0001 are two pictures.
bool TurnedCache::Key::operator==(const Key& o) const {
  return id == o.id && sx == o.sx && sy == o.sy && sw == o.sw && sh == o.sh && dw == o.dw && dh == o.dh &&
         cx == o.cx && cy == o.cy && flip == o.flip && argb == o.argb && degrees == o.degrees;
}

// Mixes the fields operator== compares. Keep the two in step: a field hashed but not compared
// would give equal keys different hashes.
size_t TurnedCache::KeyHash::operator()(const Key& k) const {
  size_t h = std::hash<uintptr_t>()(k.id);
  for (int v : {k.sx, k.sy, k.sw, k.sh, k.dw, k.dh, k.cx, k.cy, k.flip}) h = h * 1000003u ^ static_cast<size_t>(v);
  h = h * 1000003u ^ k.argb;
  return h * 1000003u ^ std::hash<double>()(k.degrees);
}

// Turns dst's four corners about the centre and takes their bounds. A 10 x 10 sprite about (5, 5)
// at 45 degrees spans -2.07 to 12.07, so x is -3 - 2 = -5, the right edge 13 + 2 = 15 and w 20.
bool TurnedCache::Place(const TurnedSprite& s, SDL_Rect* out) const {
  // The turned rectangle's bounds relative to dst's corner, with a pixel to spare on each side.
  double rad = s.degrees * 3.14159265358979323846 / 180.0, c = std::cos(rad), si = std::sin(rad);
  double minX = 0, maxX = 0, minY = 0, maxY = 0;
  bool first = true;
  for (int corner = 0; corner < 4; ++corner) {
    double x = (corner & 1 ? s.dst.w : 0) - s.centre.x, y = (corner & 2 ? s.dst.h : 0) - s.centre.y;
    double rx = x * c - y * si + s.centre.x, ry = x * si + y * c + s.centre.y;
    if (first || rx < minX) minX = rx;
    if (first || rx > maxX) maxX = rx;
    if (first || ry < minY) minY = ry;
    if (first || ry > maxY) maxY = ry;
    first = false;
  }
  SDL_Rect at{static_cast<int>(std::floor(minX)) - 2, static_cast<int>(std::floor(minY)) - 2, 0, 0};
  at.w = static_cast<int>(std::ceil(maxX)) + 2 - at.x;
  at.h = static_cast<int>(std::ceil(maxY)) + 2 - at.y;
  // The area is reckoned in 64 bits, as two large sides could overflow an int. A refused sprite
  // stays unmade and is drawn by the caller.
  if (at.w <= 0 || at.h <= 0 || pixels_ + int64_t{at.w} * at.h > kPixelBudget) return false;
  *out = at;
  return true;
}

bool TurnedCache::Make(SDL_Renderer* renderer, const TurnedSprite& s, Entry& e) {
  SDL_Rect at;
  if (!Place(s, &at)) return false;
  SDL_Texture* picture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, at.w, at.h);
  if (!picture) return false;
  SDL_Texture* target = SDL_GetRenderTarget(renderer);
  Uint8 r, g, b, a;
  SDL_BlendMode blend;
  SDL_GetTextureColorMod(s.texture, &r, &g, &b);
  SDL_GetTextureAlphaMod(s.texture, &a);
  SDL_GetTextureBlendMode(s.texture, &blend);
  bool ok = SDL_SetRenderTarget(renderer, picture) == 0;
  if (ok) {
    Uint8 dr, dg, db, da;
    SDL_GetRenderDrawColor(renderer, &dr, &dg, &db, &da);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 0);
    SDL_RenderClear(renderer);
    SDL_SetRenderDrawColor(renderer, dr, dg, db, da);
    // Turned and tinted as the renderer would, not yet blended: that comes when it is drawn.
    SDL_SetTextureBlendMode(s.texture, SDL_BLENDMODE_NONE);
    // `at` is relative to dst's corner, so its negative puts the sprite inside the picture: with
    // at.x = -5 it is drawn at x = 5.
    SDL_Rect dst{-at.x, -at.y, s.dst.w, s.dst.h};
    ok = SDL_RenderCopyEx(renderer, s.texture, &s.src, &dst, s.degrees, &s.centre,
                          static_cast<SDL_RendererFlip>(s.flip)) == 0;
    SDL_SetTextureColorMod(s.texture, r, g, b);
    SDL_SetTextureAlphaMod(s.texture, a);
    SDL_SetTextureBlendMode(s.texture, blend);
  }
  SDL_SetRenderTarget(renderer, target);
  if (!ok) {
    SDL_DestroyTexture(picture);
    return false;
  }
  SDL_SetTextureBlendMode(picture, SDL_BLENDMODE_BLEND);
  e.picture = picture;
  e.at = at;
  pixels_ += int64_t{at.w} * at.h;
  return true;
}

TurnedCache::Entry* TurnedCache::Find(const TurnedSprite& s, uint32_t argb) {
  if (s.id == 0) return nullptr;
  Key k{s.id, s.src.x, s.src.y, s.src.w, s.src.h, s.dst.w, s.dst.h, s.centre.x, s.centre.y, s.flip, argb, s.degrees};
  auto it = entries_.find(k);
  if (it == entries_.end()) {
    // Seen once: remembered, drawn by the caller. Kept only if it comes again on a later frame.
    if (entries_.size() < kMaxEntries) entries_.emplace(k, Entry{nullptr, {}, frame_, {}});
    return nullptr;
  }
  Entry& e = it->second;
  if (!e.Made() && e.lastFrame == frame_) return nullptr;  // twice in one frame is not yet a repeat
  return &e;
}

bool TurnedCache::Draw(SDL_Renderer* renderer, const TurnedSprite& s) {
  Uint8 r, g, b, a;
  SDL_GetTextureColorMod(s.texture, &r, &g, &b);
  SDL_GetTextureAlphaMod(s.texture, &a);
  Entry* e = Find(s, uint32_t{a} << 24 | uint32_t{r} << 16 | uint32_t{g} << 8 | b);
  if (!e) return false;
  if (!e->Made()) {
    // Set before Make, so that a failed attempt is not repeated for the same sprite within this
    // frame.
    e->lastFrame = frame_;
    if (!Make(renderer, s, *e)) return false;
  }
  e->lastFrame = frame_;
  SDL_Rect dst{s.dst.x + e->at.x, s.dst.y + e->at.y, e->at.w, e->at.h};
  return SDL_RenderCopy(renderer, e->picture, nullptr, &dst) == 0;
}

void TurnedCache::MakeSoft(const TurnedSprite& s, ConstPixelView pixels, uint32_t argb, const SDL_Rect& at, Entry& e) {
  // What Make has the renderer do: the turned copy made opaque (tinted and faded, not blended)
  // on a clear picture.
  const Turn turn = PlanTurn(s.dst.w, s.dst.h, s.degrees,
                             SDL_FPoint{static_cast<float>(s.centre.x), static_cast<float>(s.centre.y)}, s.flip);
  e.soft.w = at.w;
  e.soft.h = at.h;
  e.soft.px.assign(static_cast<size_t>(at.w) * at.h, 0);
  PaintTurned(pixels, s.src, turn, PixelView{e.soft.px.data(), at.w, at.h, at.w}, turn.box.x - at.x, turn.box.y - at.y,
              argb, false);
  e.at = at;
  pixels_ += int64_t{at.w} * at.h;
}

// Made() does not tell the two kinds of copy apart, so a given sprite has to go through the same
// overload each time.
bool TurnedCache::Draw(SDL_Renderer* renderer, const TurnedSprite& s, ConstPixelView pixels, uint32_t argb) {
  Entry* e = Find(s, argb);
  if (!e) return false;
  if (!e->Made()) {
    e->lastFrame = frame_;
    SDL_Rect at;
    if (!Place(s, &at)) return false;
    MakeSoft(s, pixels, argb, at, *e);
  }
  e->lastFrame = frame_;
  const SDL_Rect dst{s.dst.x + e->at.x, s.dst.y + e->at.y, e->at.w, e->at.h};
  const SoftPicture& picture = e->soft;
  return PaintOnTarget(renderer, dst, true, [&](PixelView v, int x0, int y0) {
    SoftBlit(picture.View(), SDL_Rect{0, 0, picture.w, picture.h}, v, dst.x - x0, dst.y - y0, 0xFFFFFFFFu, true);
  });
}

void TurnedCache::EndFrame() {
  ++frame_;
  if (frame_ % kKeepFrames != 0) return;
  for (auto it = entries_.begin(); it != entries_.end();) {
    // The sweep runs on every eighth frame: at frame 16 an entry last used on 7 goes, while one
    // from 8 stays until 24. Unsigned subtraction keeps the age right when frame_ wraps.
    if (frame_ - it->second.lastFrame > kKeepFrames) {
      if (it->second.Made()) pixels_ -= int64_t{it->second.at.w} * it->second.at.h;
      if (it->second.picture) SDL_DestroyTexture(it->second.picture);
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
}

void TurnedCache::Clear() {
  for (auto& [k, e] : entries_)
    if (e.picture) SDL_DestroyTexture(e.picture);
  entries_.clear();
  pixels_ = 0;
}

// Starts at 1, keeping 0 for textures without a number. A freed texture's address may be used
// again but its serial is not, so a new texture cannot meet an old one's pictures.
void GiveTextureSerial(SDL_Texture* texture) {
  static uintptr_t serial = 0;
  SDL_SetTextureUserData(texture, reinterpret_cast<void*>(++serial));
}

}  // namespace vantor
