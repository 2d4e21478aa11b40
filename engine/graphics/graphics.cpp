// Textures, sprites, screenshots and the frame's end.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine_object.h"
#include "extra/limiter.h"
#include "numeric.h"
#include "system.h"
#include "graphics/dds.h"
#include "graphics/soft_paint.h"
#include "graphics/texture.h"
#include "mount/mounts.h"

namespace vantor {
namespace {

// Title of the library's own message boxes (the type library's name).
const char* const kLibraryTitle = "Vantor_0923";

uint8_t Component(double v) { return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0)); }

// Sub-pixel snapping keeps quarter turns exact despite float sines.
float Snap(double v) { return static_cast<float>(std::nearbyint(v * 256.0) / 256.0); }

// A texture's own pixels for the engine's painting, when they are of the kind it reads.
bool CanvasSource(const SDL_Surface* pixels, ConstPixelView* view) {
  if (!pixels || !pixels->format || pixels->format->format != SDL_PIXELFORMAT_ARGB8888 || pixels->pitch % 4 != 0 ||
      SDL_MUSTLOCK(pixels))
    return false;
  *view = ConstPixelView{static_cast<const uint32_t*>(pixels->pixels), pixels->w, pixels->h, pixels->pitch / 4};
  return true;
}

}  // namespace

// ---- sprite geometry

uint32_t SpriteColor(int16_t alphaTransp, int32_t red, int32_t green, int32_t blue) {
  double a = RoundEven(255.0 / 100.0 * static_cast<double>(alphaTransp));
  return uint32_t{Component(a)} << 24 | uint32_t{Component(red)} << 16 | uint32_t{Component(green)} << 8 |
         Component(blue);
}

bool SpriteQuad(int texW, int texH, const SpriteVars& sv, SDL_FPoint pos[4], SDL_FPoint uv[4]) {
  if (texW <= 0 || texH <= 0) return false;
  const RECT& r = sv.SrcRect;
  // The part of the region inside the texture, in texels.
  int64_t u0 = std::clamp<int64_t>(std::min(r.left, r.right), 0, texW);
  int64_t u1 = std::clamp<int64_t>(std::max(r.left, r.right), 0, texW);
  int64_t v0 = std::clamp<int64_t>(std::min(r.top, r.bottom), 0, texH);
  int64_t v1 = std::clamp<int64_t>(std::max(r.top, r.bottom), 0, texH);
  if (u0 >= u1 || v0 >= v1) return false;
  double sx = sv.Scaling.x, sy = sv.Scaling.y;
  double cx = sv.Center.x, cy = sv.Center.y;
  double c = 1, s = 0;
  if (sv.Rotation != 0) {
    // The sprite object's positive angle is counter-clockwise on screen (y grows downwards).
    double clockwise = -static_cast<double>(sv.Rotation);
    c = std::cos(clockwise);
    s = std::sin(clockwise);
  }
  const int64_t us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
  for (int i = 0; i < 4; ++i) {
    double lx = (us[i] - r.left) * sx - cx, ly = (vs[i] - r.top) * sy - cy;
    pos[i].x = Snap(lx * c - ly * s + cx + sv.Translation.x);
    pos[i].y = Snap(lx * s + ly * c + cy + sv.Translation.y);
    uv[i].x = static_cast<float>(static_cast<double>(us[i]) / texW);
    uv[i].y = static_cast<float>(static_cast<double>(vs[i]) / texH);
    // A NaN or infinite number anywhere (place, turn, scale, centre) leaves no sprite to draw.
    if (!std::isfinite(pos[i].x) || !std::isfinite(pos[i].y)) return false;
  }
  return true;
}

bool ClipSpriteToFrame(int texW, int texH, int frameW, int frameH, const SpriteVars& sv, SpriteVars* out) {
  SDL_FPoint pos[4], uv[4];
  if (!SpriteQuad(texW, texH, sv, pos, uv)) return false;
  double x0 = pos[0].x, x1 = x0, y0 = pos[0].y, y1 = y0;
  for (int i = 1; i < 4; ++i) {
    x0 = std::min<double>(x0, pos[i].x);
    x1 = std::max<double>(x1, pos[i].x);
    y0 = std::min<double>(y0, pos[i].y);
    y1 = std::max<double>(y1, pos[i].y);
  }
  *out = sv;
  // A sprite reaching at most a frame's size past each edge is drawn as asked (its pixels stay
  // exactly where the renderer would put them); only larger ones are cut down.
  if (x0 >= -frameW && y0 >= -frameH && x1 <= 2.0 * frameW && y1 <= 2.0 * frameH) return true;
  const double sx = sv.Scaling.x, sy = sv.Scaling.y;
  if (sx == 0 || sy == 0) return false;  // no area: nothing to draw
  const RECT& r = sv.SrcRect;
  double c = 1, s = 0;
  if (sv.Rotation != 0) {
    c = std::cos(-static_cast<double>(sv.Rotation));
    s = std::sin(-static_cast<double>(sv.Rotation));
  }
  const double cx = sv.Center.x, cy = sv.Center.y, tx = sv.Translation.x, ty = sv.Translation.y;
  // The frame's corners back in texels, through the inverse of the sprite transform.
  double u0 = INFINITY, u1 = -INFINITY, v0 = INFINITY, v1 = -INFINITY;
  const double fx[4] = {0, double(frameW), double(frameW), 0}, fy[4] = {0, 0, double(frameH), double(frameH)};
  for (int i = 0; i < 4; ++i) {
    double px = fx[i] - cx - tx, py = fy[i] - cy - ty;
    double lx = px * c + py * s, ly = -px * s + py * c;
    double u = (lx + cx) / sx + r.left, v = (ly + cy) / sy + r.top;
    u0 = std::min(u0, u);
    u1 = std::max(u1, u);
    v0 = std::min(v0, v);
    v1 = std::max(v1, v);
  }
  if (!std::isfinite(u0) || !std::isfinite(u1) || !std::isfinite(v0) || !std::isfinite(v1)) return false;
  // Two texels more on each side, so the cut edges fall outside the frame.
  const double lo[2] = {std::max<double>(std::min(r.left, r.right), 0), std::max<double>(std::min(r.top, r.bottom), 0)};
  const double hi[2] = {std::min<double>(std::max(r.left, r.right), texW), std::min<double>(std::max(r.top, r.bottom), texH)};
  const int64_t cu0 = static_cast<int64_t>(std::max(lo[0], std::floor(u0) - 2));
  const int64_t cu1 = static_cast<int64_t>(std::min(hi[0], std::ceil(u1) + 2));
  const int64_t cv0 = static_cast<int64_t>(std::max(lo[1], std::floor(v0) - 2));
  const int64_t cv1 = static_cast<int64_t>(std::min(hi[1], std::ceil(v1) + 2));
  if (cu0 >= cu1 || cv0 >= cv1) return false;
  // The cut region turns about its own middle; the move keeps every texel where it was:
  // with d its top-left corner and p its middle (both in the old frame of the sprite),
  // T' = T + c - p + R(d - c + p).
  const double dx = (cu0 - r.left) * sx, dy = (cv0 - r.top) * sy;
  const double pxm = (cu1 - cu0) * sx / 2, pym = (cv1 - cv0) * sy / 2;
  const double qx = dx - cx + pxm, qy = dy - cy + pym;
  out->SrcRect = {static_cast<int32_t>(cu0), static_cast<int32_t>(cv0), static_cast<int32_t>(cu1), static_cast<int32_t>(cv1)};
  out->Center = {static_cast<float>(pxm), static_cast<float>(pym)};
  out->Translation = {static_cast<float>(tx + cx - pxm + (qx * c - qy * s)),
                      static_cast<float>(ty + cy - pym + (qx * s + qy * c))};
  return true;
}

bool SpriteInvisible(const GraphicsState& g, const SDL_FPoint pos[4], uint32_t argb) {
  if ((argb >> 24) == 0) return true;  // alpha 0: blending leaves every pixel as it was
  float x0 = pos[0].x, x1 = pos[0].x, y0 = pos[0].y, y1 = pos[0].y;
  for (int i = 1; i < 4; ++i) {
    x0 = std::min(x0, pos[i].x);
    x1 = std::max(x1, pos[i].x);
    y0 = std::min(y0, pos[i].y);
    y1 = std::max(y1, pos[i].y);
  }
  // A pixel is drawn when its centre lies inside the quad.
  return x1 <= 0.5f || y1 <= 0.5f || x0 >= g.frameW - 0.5f || y0 >= g.frameH - 0.5f;
}

namespace {

// First pixel whose centre lies at or after `v`: the rasteriser's rule for an edge at `v`.
int PixelEdge(float v) { return static_cast<int>(std::ceil(static_cast<double>(v) - 0.5)); }

// A quad far larger than the frame (a texel scaled past any screen): the part of it over the
// frame as a fan of triangles, each corner's texture place found through the quad's own affine
// map, so that no renderer is handed a destination larger than the frame. `pos` and `uv` are
// SpriteQuad's corners.
void DrawQuadCutToFrame(const GraphicsState& g, SDL_Texture* texture, const SDL_FPoint pos[4], const SDL_FPoint uv[4],
                        uint32_t argb) {
  const double ox = pos[0].x, oy = pos[0].y;
  const double du = double(uv[1].x) - uv[0].x, dv = double(uv[3].y) - uv[0].y;
  if (du == 0 || dv == 0) return;
  // Screen = origin + (u - u0) * a + (v - v0) * b.
  const double ax = (double(pos[1].x) - ox) / du, ay = (double(pos[1].y) - oy) / du;
  const double bx = (double(pos[3].x) - ox) / dv, by = (double(pos[3].y) - oy) / dv;
  const double det = ax * by - ay * bx;
  if (det == 0 || !std::isfinite(det)) return;
  struct P {
    double x, y;
  };
  std::vector<P> poly{{pos[0].x, pos[0].y}, {pos[1].x, pos[1].y}, {pos[2].x, pos[2].y}, {pos[3].x, pos[3].y}};
  const double edge[4] = {-1, -1, g.frameW + 1.0, g.frameH + 1.0};  // left, top, right, bottom
  for (int side = 0; side < 4 && !poly.empty(); ++side) {
    auto inside = [&](const P& p) {
      switch (side) {
        case 0: return p.x >= edge[0];
        case 1: return p.y >= edge[1];
        case 2: return p.x <= edge[2];
        default: return p.y <= edge[3];
      }
    };
    auto cut = [&](const P& a, const P& b) {
      const double t = side % 2 == 0 ? (edge[side] - a.x) / (b.x - a.x) : (edge[side] - a.y) / (b.y - a.y);
      return P{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
    };
    std::vector<P> out;
    for (size_t i = 0; i < poly.size(); ++i) {
      const P& cur = poly[i];
      const P& prev = poly[(i + poly.size() - 1) % poly.size()];
      if (inside(cur)) {
        if (!inside(prev)) out.push_back(cut(prev, cur));
        out.push_back(cur);
      } else if (inside(prev)) {
        out.push_back(cut(prev, cur));
      }
    }
    poly = std::move(out);
  }
  if (poly.size() < 3) return;
  const SDL_Color colour{static_cast<Uint8>(argb >> 16), static_cast<Uint8>(argb >> 8), static_cast<Uint8>(argb),
                         static_cast<Uint8>(argb >> 24)};
  std::vector<SDL_Vertex> v;
  for (const P& p : poly) {
    const double rx = p.x - ox, ry = p.y - oy;
    const double su = (rx * by - ry * bx) / det, sv = (ax * ry - ay * rx) / det;
    v.push_back(SDL_Vertex{{static_cast<float>(p.x), static_cast<float>(p.y)}, colour,
                           {static_cast<float>(uv[0].x + su), static_cast<float>(uv[0].y + sv)}});
  }
  std::vector<int> fan;
  for (size_t i = 1; i + 1 < v.size(); ++i) fan.insert(fan.end(), {0, int(i), int(i + 1)});
  SDL_RenderGeometry(g.renderer, texture, v.data(), int(v.size()), fan.data(), int(fan.size()));
}

}  // namespace

// Sets the tint and fade (`argb`) and the blending of `texture` unless they are set already.
void SetModulation(GraphicsState& g, SDL_Texture* texture, uint32_t argb, SDL_BlendMode blend) {
  uintptr_t serial = TextureSerial(texture);
  if (serial != 0 && g.modTexture == texture && g.modSerial == serial && g.modArgb == argb && g.modBlend == blend)
    return;
  SDL_SetTextureColorMod(texture, static_cast<Uint8>(argb >> 16), static_cast<Uint8>(argb >> 8), static_cast<Uint8>(argb));
  SDL_SetTextureAlphaMod(texture, static_cast<Uint8>(argb >> 24));
  SDL_SetTextureBlendMode(texture, blend);
  g.modTexture = texture;
  g.modSerial = serial;
  g.modArgb = argb;
  g.modBlend = blend;
}

void DrawSprite(GraphicsState& g, SDL_Texture* texture, int texW, int texH, const SpriteVars& asked, uint32_t argb,
                bool opaque, const SDL_Surface* pixels) {
  SDL_FPoint pos[4], uv[4];
  if (!g.renderer || !texture) return;
  // What a renderer is handed is cut to the frame first, so a sprite's cost follows what shows.
  SpriteVars sv;
  if (!ClipSpriteToFrame(texW, texH, g.frameW, g.frameH, asked, &sv) || !SpriteQuad(texW, texH, sv, pos, uv)) return;
  if (SpriteInvisible(g, pos, argb)) return;
  const Uint8 a = static_cast<Uint8>(argb >> 24);
  bool upright = pos[0].y == pos[1].y && pos[0].x == pos[3].x && pos[1].x > pos[0].x && pos[3].y > pos[0].y;
  if (!g.software) {
    // A GPU: one quad into the batch, where an upright copy lands on the same whole pixels it
    // would as a rectangle.
    if (upright) {
      float x0 = static_cast<float>(PixelEdge(pos[0].x)), y0 = static_cast<float>(PixelEdge(pos[0].y));
      float x1 = static_cast<float>(PixelEdge(pos[2].x)), y1 = static_cast<float>(PixelEdge(pos[2].y));
      if (x1 <= x0 || y1 <= y0) return;
      pos[0] = {x0, y0};
      pos[1] = {x1, y0};
      pos[2] = {x1, y1};
      pos[3] = {x0, y1};
    }
    g.batch.Add(g.renderer, texture, opaque && a == 255 && upright ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND, pos, uv,
                argb);
    return;
  }
  if (upright) {
    // Unturned and unmirrored: an axis-aligned copy, which every renderer does through its
    // fastest path (the software renderer blits instead of rasterising two triangles).
    SDL_Rect src{static_cast<int>(std::lround(uv[0].x * texW)), static_cast<int>(std::lround(uv[0].y * texH)), 0, 0};
    src.w = static_cast<int>(std::lround(uv[2].x * texW)) - src.x;
    src.h = static_cast<int>(std::lround(uv[2].y * texH)) - src.y;
    SDL_Rect dst{PixelEdge(pos[0].x), PixelEdge(pos[0].y), 0, 0};
    dst.w = PixelEdge(pos[2].x) - dst.x;
    dst.h = PixelEdge(pos[2].y) - dst.y;
    if (dst.w <= 0 || dst.h <= 0) return;
    // An opaque picture drawn opaque replaces the pixels: no blending needed.
    const bool blend = !(opaque && a == 255);
    ConstPixelView from;
    // A plain opaque copy is the renderer's own memory copy already.
    if (g.softDraw && (blend || argb != 0xFFFFFFFFu) && src.w == dst.w && src.h == dst.h && CanvasSource(pixels, &from) &&
        PaintOnTarget(g.renderer, dst, blend, [&](PixelView v, int x0, int y0) {
          SoftBlit(from, src, v, dst.x - x0, dst.y - y0, argb, blend);
        }))
      return;
    SetModulation(g, texture, argb, blend ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    SDL_RenderCopy(g.renderer, texture, &src, &dst);
    return;
  }
  // Turned or mirrored: the region as a rectangle placed unturned, flipped by the signs of the
  // scale, turned about the centre. Renderers copy this through their rotating blit (three times
  // cheaper than rasterising the quad on the software renderer), the same quad on the others.
  const RECT& rc = sv.SrcRect;
  int u0 = static_cast<int>(std::lround(uv[0].x * texW)), u1 = static_cast<int>(std::lround(uv[2].x * texW));
  int v0 = static_cast<int>(std::lround(uv[0].y * texH)), v1 = static_cast<int>(std::lround(uv[2].y * texH));
  double sx = sv.Scaling.x, sy = sv.Scaling.y;
  double ax = (u0 - rc.left) * sx, bx = (u1 - rc.left) * sx, ay = (v0 - rc.top) * sy, by = (v1 - rc.top) * sy;
  SDL_FRect dst{static_cast<float>(sv.Translation.x + std::min(ax, bx)), static_cast<float>(sv.Translation.y + std::min(ay, by)),
                static_cast<float>(std::fabs(bx - ax)), static_cast<float>(std::fabs(by - ay))};
  if (dst.w <= 0 || dst.h <= 0) return;
  SDL_Rect src{u0, v0, u1 - u0, v1 - v0};
  SDL_FPoint centre{static_cast<float>(sv.Translation.x + sv.Center.x - dst.x),
                    static_cast<float>(sv.Translation.y + sv.Center.y - dst.y)};
  int flip = (sx < 0 ? SDL_FLIP_HORIZONTAL : 0) | (sy < 0 ? SDL_FLIP_VERTICAL : 0);
  // The sprite object's positive angle turns counter-clockwise; SDL's turns clockwise, in degrees.
  // Rounded to 1/10000 degree so quarter turns given in degrees stay exact quarter turns (the
  // radians of a float carry a few millionths of a degree), which renderers turn texel for texel.
  double degrees = std::nearbyint(-static_cast<double>(sv.Rotation) * 180.0 / 3.14159265358979323846 * 1e4) / 1e4;
  // The engine turns what the renderer would turn through its rotating blit (below), within reason.
  ConstPixelView from;
  const bool soft = g.software && g.turned && g.softDraw && CanvasSource(pixels, &from) && std::fabs(degrees) < 1e9 &&
                    SDL_GetRenderTarget(g.renderer) && !SDL_RenderIsClipEnabled(g.renderer);
  if (!soft) SetModulation(g, texture, argb, SDL_BLENDMODE_BLEND);
  // The rotating blit makes a turned copy of the destination's size: one past the renderer's
  // largest texture (texels scaled past any screen) is drawn as the part of its quad that
  // shows instead.
  const float largest = static_cast<float>(LargestTexture(g));
  if (dst.w > largest || dst.h > largest) {
    if (soft) SetModulation(g, texture, argb, SDL_BLENDMODE_BLEND);
    DrawQuadCutToFrame(g, texture, pos, uv, argb);
    return;
  }
  if (g.software && g.turned) {
    // The software renderer places at whole pixels anyway; doing it here lets a turned copy kept
    // from an earlier frame land exactly where a fresh one would.
    TurnedSprite t{texture, TextureSerial(texture), src,
                   SDL_Rect{PixelEdge(dst.x), PixelEdge(dst.y), static_cast<int>(std::lround(dst.w)),
                            static_cast<int>(std::lround(dst.h))},
                   SDL_Point{static_cast<int>(std::lround(centre.x)), static_cast<int>(std::lround(centre.y))}, degrees,
                   flip};
    if (t.dst.w <= 0 || t.dst.h <= 0) return;
    if (soft) {
      if (g.turned->Draw(g.renderer, t, from, argb)) return;
      // Turned afresh, as the renderer's rotating blit turns it, tinted and faded as it lands.
      const Turn turn = PlanTurn(t.dst.w, t.dst.h, degrees,
                                 SDL_FPoint{static_cast<float>(t.centre.x), static_cast<float>(t.centre.y)}, flip);
      const SDL_Rect box{t.dst.x + turn.box.x, t.dst.y + turn.box.y, turn.box.w, turn.box.h};
      if (PaintOnTarget(g.renderer, box, true, [&](PixelView v, int x0, int y0) {
            PaintTurned(from, src, turn, v, box.x - x0, box.y - y0, argb, true);
          }))
        return;
      SetModulation(g, texture, argb, SDL_BLENDMODE_BLEND);
      SDL_RenderCopyEx(g.renderer, texture, &src, &t.dst, degrees, &t.centre, static_cast<SDL_RendererFlip>(flip));
      return;
    }
    if (!g.turned->Draw(g.renderer, t))
      SDL_RenderCopyEx(g.renderer, texture, &src, &t.dst, degrees, &t.centre, static_cast<SDL_RendererFlip>(flip));
    return;
  }
  SDL_RenderCopyExF(g.renderer, texture, &src, &dst, degrees, &centre, static_cast<SDL_RendererFlip>(flip));
}

// ---- the back buffer

int LargestTexture(const GraphicsState& g) {
  SDL_RendererInfo info{};
  int side = kMaxPictureSide;
  if (g.renderer && SDL_GetRendererInfo(g.renderer, &info) == 0) {
    if (info.max_texture_width > 0) side = std::min(side, info.max_texture_width);
    if (info.max_texture_height > 0) side = std::min(side, info.max_texture_height);
  }
  return side;
}

bool NoticeLostWindow(GraphicsState& g) {
  if (!g.renderer) return false;
  if (SDL_GetWindowFromID(g.windowId) == g.window && g.window) return true;
  g.batch.Drop();  // its renderer is gone: nothing may be sent to it
  g.batch.SetGlFlush(nullptr);
  ForgetTexturesOf(g.renderer);
  if (g.turned) g.turned->Forget();
  g.frames[0] = g.frames[1] = nullptr;
  g.frameW = g.frameH = 0;
  g.modTexture = nullptr;
  g.renderer = nullptr;
  g.window = nullptr;
  g.coveredByHand = false;
  WriteLog("Error: the window was destroyed; nothing more is drawn");
  return false;
}

bool CreateBackBuffer(GraphicsState& g, int w, int h, std::string* why) {
  DestroyBackBuffer(g);
  if (w <= 0 || h <= 0 || w > 16384 || h > 16384) {
    *why = "Invalid call: back buffer size out of range";
    return false;
  }
  for (SDL_Texture*& t : g.frames) {
    t = SDL_CreateTexture(g.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
    if (!t) {
      *why = SDL_GetError();
      DestroyBackBuffer(g);
      return false;
    }
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
  }
  g.frameW = w;
  g.frameH = h;
  g.shown = 0;
  SDL_RendererInfo info{};
  g.software = SDL_GetRendererInfo(g.renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
  g.batch.SetGlFlush(g.software ? nullptr : GlFlushOf(g.renderer));
  g.turned = std::make_unique<TurnedCache>();
  // The engine paints sprites itself only where its blends and turns are this renderer's, pixel
  // for pixel.
  g.softDraw = g.software && SoftBlitMatches(g.renderer);
  // A new device shows black.
  for (SDL_Texture* t : g.frames) {
    SDL_SetRenderTarget(g.renderer, t);
    SDL_SetRenderDrawColor(g.renderer, 0, 0, 0, 255);
    SDL_RenderClear(g.renderer);
  }
  if (SDL_SetRenderTarget(g.renderer, g.frames[1]) != 0) {
    *why = SDL_GetError();
    DestroyBackBuffer(g);
    return false;
  }
  return true;
}

void DestroyBackBuffer(GraphicsState& g) {
  g.batch.Drop();  // meant for a back buffer that goes now
  g.batch.SetGlFlush(nullptr);
  g.turned.reset();
  g.modTexture = nullptr;
  if (g.renderer) SDL_SetRenderTarget(g.renderer, nullptr);
  for (SDL_Texture*& t : g.frames) {
    if (t) SDL_DestroyTexture(t);
    t = nullptr;
  }
  g.frameW = g.frameH = 0;
}

SDL_Rect BackBufferOnWindow(const GraphicsState& g) {
  // The window's drawable size: the renderer's output size is the target's while one is set.
  int ow = 0, oh = 0;
  if (g.window) SDL_GetWindowSizeInPixels(g.window, &ow, &oh);
  if (g.frameW <= 0 || g.frameH <= 0 || ow <= 0 || oh <= 0) return SDL_Rect{0, 0, g.frameW, g.frameH};
  double scale = std::min(static_cast<double>(ow) / g.frameW, static_cast<double>(oh) / g.frameH);
  int w = static_cast<int>(std::lround(g.frameW * scale)), h = static_cast<int>(std::lround(g.frameH * scale));
  return SDL_Rect{(ow - w) / 2, (oh - h) / 2, w, h};
}

void WindowToBackBuffer(const GraphicsState& g, int wx, int wy, float* bx, float* by) {
  SDL_Rect r = BackBufferOnWindow(g);
  *bx = r.w > 0 ? static_cast<float>(static_cast<double>(wx - r.x) * g.frameW / r.w) : static_cast<float>(wx);
  *by = r.h > 0 ? static_cast<float>(static_cast<double>(wy - r.y) * g.frameH / r.h) : static_cast<float>(wy);
}

void BackBufferToWindow(const GraphicsState& g, float bx, float by, int* wx, int* wy) {
  SDL_Rect r = BackBufferOnWindow(g);
  double sx = g.frameW > 0 ? static_cast<double>(r.w) / g.frameW : 1, sy = g.frameH > 0 ? static_cast<double>(r.h) / g.frameH : 1;
  *wx = r.x + static_cast<int>(std::lround(bx * sx));
  *wy = r.y + static_cast<int>(std::lround(by * sy));
}

void PresentBackBuffer(GraphicsState& g) {
  SDL_Renderer* r = g.renderer;
  FlushSprites(g);
  if (!g.frames[0]) {
    SDL_RenderPresent(r);
    return;
  }
  int drawn = 1 - g.shown;
  SDL_SetRenderTarget(r, nullptr);
  SDL_Rect dst = BackBufferOnWindow(g);
  int ow = 0, oh = 0;
  SDL_GetWindowSizeInPixels(g.window, &ow, &oh);
  if (dst.x > 0 || dst.y > 0 || dst.w < ow || dst.h < oh) {  // the bars
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
  }
  SDL_RenderCopy(r, g.frames[drawn], nullptr, &dst);
  SDL_RenderPresent(r);
  g.batch.Presented();
  g.shown = drawn;
  if (g.turned) g.turned->EndFrame();
  // The next frame starts from the one just shown, as a back buffer that is never cleared would.
  SDL_SetRenderTarget(r, g.frames[1 - drawn]);
  SDL_RenderCopy(r, g.frames[drawn], nullptr, nullptr);
}

// ---- members

int FreeScreenshotNumber(const std::string& folder) {
  // One pass over the folder instead of a look per number: the time follows the folder's size.
  std::unordered_set<int> taken;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string n = it->path().filename().string();
    constexpr std::string_view head = "screenshot", tail = ".bmp";
    if (n.size() < head.size() + 3 + tail.size() || n.compare(0, head.size(), head) != 0 ||
        n.compare(n.size() - tail.size(), tail.size(), tail) != 0)
      continue;
    const std::string digits = n.substr(head.size(), n.size() - head.size() - tail.size());
    if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    int value = std::stoi(digits);
    char canonical[32];
    std::snprintf(canonical, sizeof canonical, "%03d", value);
    if (digits == canonical) taken.insert(value);
  }
  if (ec) return 0;
  for (int n = 1; n < 100000000; ++n)
    if (!taken.count(n)) return n;
  return 0;
}

void EngineObject::ReleaseGraphics() {
  DestroyBackBuffer(gfx);
  ReleaseTexturesOf(gfx.renderer);
  gfx.batchOpen = false;
}

HRESULT EngineObject::CreateTexture(Texture** DXTexture, BSTR* FileName, int32_t* transpColor) {
  std::string name = FileName ? BstrToString(*FileName) : std::string();
  int32_t key = transpColor ? *transpColor : 0;
  auto fail = [](const std::string& why) {
    WriteLog("Error in CreateTextureEx : " + why);
    return S_OK;
  };
  // A mounted archive's entry comes before the disk's file of the name.
  const bool mounted = mount::Has(name);
  if (!mounted && !FileExistsInApp(name)) return fail("File is missing : " + name);
  if (!DXTexture) return fail("Invalid pointer");

  int width = -1, height = -1;
  std::string error;
  GetTextureSize(name, &width, &height, &error);
  if (!error.empty()) return fail(error);
  if (!NoticeLostWindow(gfx)) return fail("Invalid call (no device)");

  const int largest = LargestTexture(gfx);
  // The size table's size is held to the same limit as a picture's own, before anything is read.
  if (width > largest || height > largest || int64_t{width} * height > kMaxPicturePixels)
    return fail("Invalid call: texture size out of range");
  SDL_Surface* pixels =
      mounted ? LoadMountedPicture(name, &error, largest) : LoadPictureFile(AppFile(name), &error, largest);
  if (!pixels) return fail(error);
  // The colour key and the table's size apply only to the sized load, as with the platform's.
  if (width != -1 || key != 0) {
    if (key != 0) ApplyColorKey(pixels, static_cast<uint32_t>(key));
    int w = width > 0 ? width : pixels->w, h = height > 0 ? height : pixels->h;
    if (w > largest || h > largest || int64_t{w} * h > kMaxPicturePixels) {
      SDL_FreeSurface(pixels);
      return fail("Invalid call: texture size out of range");
    }
    if (w != pixels->w || h != pixels->h) {
      SDL_Surface* resized = ResizePicture(pixels, w, h);
      SDL_FreeSurface(pixels);
      if (!resized) return fail(SDL_GetError());
      pixels = resized;
    }
  }
  auto* texture = new TextureObject(pixels);
  if (!texture->For(gfx.renderer)) {
    std::string why = SDL_GetError();
    texture->Release();
    return fail(why);
  }
  IUnknown* old = *DXTexture;
  *DXTexture = texture;
  if (old) old->Release();
  return S_OK;
}

HRESULT EngineObject::Draw(Texture** DXTexture, float X, float Y, float Width, float Height, float RotationAng,
                           int16_t AlphaTransp, float SrcX, float SrcY, float scaleWidth, float scaleHeight,
                           float centerRotationX, float centerRotationY) {
  if (!NoticeLostWindow(gfx) || !DXTexture) return S_OK;
  TextureObject* texture = TextureFromUnknown(*DXTexture);
  if (!texture) return S_OK;
  SDL_Texture* sdlTexture = texture->For(gfx.renderer);
  if (!sdlTexture) return S_OK;

  SpriteVars sv{};
  sv.Translation = {X, Y};
  sv.SrcRect = {RoundToI32(SrcX), RoundToI32(SrcY), RoundToI32(SrcX + Width), RoundToI32(SrcY + Height)};
  sv.Rotation = RotationAng != 0 ? -RotationAng * Module().RadValue : 0.0f;
  if (scaleWidth == 0) {
    sv.Scaling = {1, 1};
  } else {
    // Divided by the region's right and bottom edges; a zero edge is a division error: nothing drawn.
    if (sv.SrcRect.right == 0 || sv.SrcRect.bottom == 0) return S_OK;
    sv.Scaling = {scaleWidth / static_cast<float>(sv.SrcRect.right), scaleHeight / static_cast<float>(sv.SrcRect.bottom)};
  }
  if (centerRotationX == -1) {
    sv.Center = {(static_cast<float>(sv.SrcRect.right) - SrcX) / 2 * sv.Scaling.x,
                 (static_cast<float>(sv.SrcRect.bottom) - SrcY) / 2 * sv.Scaling.y};
  } else {
    sv.Center = {centerRotationX, centerRotationY};
  }
  DrawSprite(gfx, sdlTexture, texture->Width(), texture->Height(), sv,
             SpriteColor(AlphaTransp, AmbientRed, AmbientGreen, AmbientBlue), texture->Opaque(), texture->Pixels());
  return S_OK;
}

HRESULT EngineObject::ClearScreen(int16_t* vRed, int16_t* vGreen, int16_t* vBlue) {
  if (!NoticeLostWindow(gfx)) return E_FAIL;
  FlushSprites(gfx);
  auto c = [](int16_t* v) { return Component(v ? *v : 0); };
  if (SDL_SetRenderDrawColor(gfx.renderer, c(vRed), c(vGreen), c(vBlue), 255) != 0) return E_FAIL;
  if (SDL_RenderClear(gfx.renderer) != 0) return E_FAIL;
  return S_OK;
}

HRESULT EngineObject::AmbientColor(VARIANT* cRed, VARIANT* cGreen, VARIANT* cBlue) {
  VARIANT* args[3] = {cRed, cGreen, cBlue};
  int32_t* tint[3] = {&AmbientRed, &AmbientGreen, &AmbientBlue};
  for (int i = 0; i < 3; ++i) {
    double v = 255;
    if (args[i] && (!VariantToDouble(*args[i], &v) || !std::isfinite(v) || std::fabs(v) > 2147483647.0)) {
      // The components stored before the bad one keep their new values.
      ShowMessageBox("Error in AmbientColor()\r\nWrong RGB value!", kLibraryTitle, sys::MB_OK);
      return S_OK;
    }
    *tint[i] = RoundToI32(v);
  }
  return S_OK;
}

HRESULT EngineObject::SaveScreenshot() {
  auto fail = [](const std::string& why) {
    WriteLog("Error in SaveScreenshot() : " + why);
    return S_OK;
  };
  std::string folder = ScreenshotFolder();
  // A name with a NUL in it cannot reach the file system: every file test would see the part
  // before it.
  if (folder.find('\0') != std::string::npos) return fail("the folder name holds a NUL character");
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) return S_OK;
  int number = FreeScreenshotNumber(folder);
  if (number <= 0) return fail("no free screenshot number in " + folder);
  char buf[32];
  std::snprintf(buf, sizeof buf, "screenshot%03d.bmp", number);
  const std::string name = folder + buf;

  if (!NoticeLostWindow(gfx) || !gfx.frames[0]) return fail("Invalid call (no device)");
  // The frame the last present showed, at the back buffer's own size in either mode; drawing
  // since then went to the other texture.
  SDL_Surface* shot = SDL_CreateRGBSurfaceWithFormat(0, gfx.frameW, gfx.frameH, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!shot) return fail(SDL_GetError());
  FlushSprites(gfx);
  SDL_Texture* drawing = SDL_GetRenderTarget(gfx.renderer);
  int rc = SDL_SetRenderTarget(gfx.renderer, gfx.frames[gfx.shown]);
  if (rc == 0) rc = SDL_RenderReadPixels(gfx.renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, shot->pixels, shot->pitch);
  std::string why = rc == 0 ? std::string() : SDL_GetError();
  SDL_SetRenderTarget(gfx.renderer, drawing);
  if (rc != 0) {
    SDL_FreeSurface(shot);
    return fail(why);
  }
  SDL_Surface* bgr = SDL_ConvertSurfaceFormat(shot, SDL_PIXELFORMAT_BGR24, 0);
  SDL_FreeSurface(shot);
  if (!bgr) return fail(SDL_GetError());
  shot = bgr;
  rc = SDL_SaveBMP(shot, name.c_str());
  SDL_FreeSurface(shot);
  if (rc != 0) return fail(SDL_GetError());
  return S_OK;
}

HRESULT EngineObject::RenderAll() {
  const uint64_t now = SDL_GetPerformanceCounter();
  if (gfx.lastRenderAll)
    gfx.frameSeconds = static_cast<float>(static_cast<double>(now - gfx.lastRenderAll) /
                                          static_cast<double>(SDL_GetPerformanceFrequency()));
  gfx.lastRenderAll = now;
  SnapshotInput();
  if (NoticeLostWindow(gfx)) {
    gfx.batchOpen = false;  // ending a batch never begun is harmless
    PresentBackBuffer(gfx);
    gfx.batchOpen = true;
  }
  int16_t limit = FpsLimit();
  LimitFrameRate(limit == 0 ? 2048 : limit);
  return S_OK;
}

HRESULT EngineObject::GetFrameTime(float* result) {
  if (!result) return E_POINTER;
  *result = gfx.frameSeconds;
  return S_OK;
}

}  // namespace vantor
