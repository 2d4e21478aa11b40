#include "graphics/soft_paint.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace vantor {
namespace {

// ---- the blends, per pixel (x / 255 rounded down, for x up to 255 * 255)

inline uint32_t Div255(uint32_t x) { return (x * 0x8081u) >> 23; }

// A colour multiplied in: each channel (alpha too) times its factor / 255, rounded down.
struct Modulation {
  uint32_t a, r, g, b;
  explicit Modulation(uint32_t argb) : a(argb >> 24), r((argb >> 16) & 255), g((argb >> 8) & 255), b(argb & 255) {}
};

// Tinted and faded, then either put in place (blend false) or laid over `d` with its alpha; the
// source's colour is multiplied by its alpha first. A factor of 255 leaves a channel as it is,
// so the same steps serve with and without a tint.
inline uint32_t Modulated(uint32_t s, uint32_t d, const Modulation& m, bool blend) {
  uint32_t sa = Div255((s >> 24) * m.a), sr = Div255(((s >> 16) & 255) * m.r), sg = Div255(((s >> 8) & 255) * m.g),
           sb = Div255((s & 255) * m.b);
  if (!blend) return sa << 24 | sr << 16 | sg << 8 | sb;
  sr = Div255(sr * sa);
  sg = Div255(sg * sa);
  sb = Div255(sb * sa);
  const uint32_t na = 255 - sa;
  const uint32_t da = sa + Div255((d >> 24) * na), dr = sr + Div255(((d >> 16) & 255) * na),
                 dg = sg + Div255(((d >> 8) & 255) * na), db = sb + Div255((d & 255) * na);
  return da << 24 | dr << 16 | dg << 8 | db;
}

// The renderer's blend of a picture's own alpha with no tint or fade: its fast path, which
// divides by 256 and keeps the two ends exact.
inline uint32_t PixelAlpha(uint32_t s, uint32_t d) {
  const uint32_t a = s >> 24;
  if (a == 0) return d;
  if (a == 255) return s;
  const uint32_t na = 255 - a;
  const uint32_t ra = (a * 255 >> 8) + ((d >> 24) * na >> 8), rr = (((s >> 16) & 255) * a >> 8) + (((d >> 16) & 255) * na >> 8),
                 rg = (((s >> 8) & 255) * a >> 8) + (((d >> 8) & 255) * na >> 8), rb = ((s & 255) * a >> 8) + ((d & 255) * na >> 8);
  return ra << 24 | rr << 16 | rg << 8 | rb;
}

// ---- rows: the same, four pixels at a time where SSE2 is there

#ifdef __SSE2__
// x / 255 rounded down on 16-bit lanes holding at most 255 * 255.
inline __m128i Div255x8(__m128i x) {
  const __m128i one = _mm_set1_epi16(1);
  return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, one), _mm_srli_epi16(x, 8)), 8);
}
// Each pixel's alpha (lane 3 of 4) in all its lanes.
inline __m128i SpreadAlpha(__m128i x) {
  return _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
}

// Two pixels on 16-bit lanes.
inline __m128i ModulatedX2(__m128i s, __m128i d, __m128i mod, bool blend) {
  const __m128i alphaLanes = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
  const __m128i c255 = _mm_set1_epi16(255);
  s = Div255x8(_mm_mullo_epi16(s, mod));
  if (!blend) return s;
  const __m128i a = SpreadAlpha(s);
  // Colour times alpha, the alpha itself kept (times 255 / 255).
  const __m128i pre = _mm_or_si128(_mm_andnot_si128(alphaLanes, a), _mm_and_si128(alphaLanes, c255));
  s = Div255x8(_mm_mullo_epi16(s, pre));
  return _mm_add_epi16(s, Div255x8(_mm_mullo_epi16(d, _mm_sub_epi16(c255, a))));
}

void ModulatedRow(const uint32_t* s, uint32_t* d, int n, const Modulation& m, bool blend) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i mod = _mm_set_epi16(static_cast<short>(m.a), static_cast<short>(m.r), static_cast<short>(m.g),
                                    static_cast<short>(m.b), static_cast<short>(m.a), static_cast<short>(m.r),
                                    static_cast<short>(m.g), static_cast<short>(m.b));
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    const __m128i lo = ModulatedX2(_mm_unpacklo_epi8(sv, zero), _mm_unpacklo_epi8(dv, zero), mod, blend);
    const __m128i hi = ModulatedX2(_mm_unpackhi_epi8(sv, zero), _mm_unpackhi_epi8(dv, zero), mod, blend);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_packus_epi16(lo, hi));
  }
  for (; i < n; ++i) d[i] = Modulated(s[i], d[i], m, blend);
}

void PixelAlphaRow(const uint32_t* s, uint32_t* d, int n) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i alphaLanes = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
  const __m128i c255 = _mm_set1_epi16(255);
  const __m128i alphaMask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  auto blend2 = [&](__m128i sp, __m128i dp) {
    const __m128i a = SpreadAlpha(sp);
    const __m128i sm = _mm_or_si128(_mm_andnot_si128(alphaLanes, a), _mm_and_si128(alphaLanes, c255));
    return _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(sp, sm), 8),
                         _mm_srli_epi16(_mm_mullo_epi16(dp, _mm_sub_epi16(c255, a)), 8));
  };
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    const __m128i alpha = _mm_and_si128(sv, alphaMask);
    const __m128i clear = _mm_cmpeq_epi32(alpha, zero), solid = _mm_cmpeq_epi32(alpha, alphaMask);
    if (_mm_movemask_epi8(clear) == 0xFFFF) continue;  // nothing shows: the common case at a sprite's edge
    __m128i out = _mm_packus_epi16(blend2(_mm_unpacklo_epi8(sv, zero), _mm_unpacklo_epi8(dv, zero)),
                                   blend2(_mm_unpackhi_epi8(sv, zero), _mm_unpackhi_epi8(dv, zero)));
    out = _mm_or_si128(_mm_and_si128(solid, sv), _mm_andnot_si128(solid, out));
    out = _mm_or_si128(_mm_and_si128(clear, dv), _mm_andnot_si128(clear, out));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), out);
  }
  for (; i < n; ++i) d[i] = PixelAlpha(s[i], d[i]);
}
#else
void ModulatedRow(const uint32_t* s, uint32_t* d, int n, const Modulation& m, bool blend) {
  for (int i = 0; i < n; ++i) d[i] = Modulated(s[i], d[i], m, blend);
}
void PixelAlphaRow(const uint32_t* s, uint32_t* d, int n) {
  for (int i = 0; i < n; ++i) d[i] = PixelAlpha(s[i], d[i]);
}
#endif

// ---- turned copies, as the renderer's turning blit makes them

// The renderer's stretch by the nearest texel (its plain stretch and its scaling blits step
// alike): sixteen-bit fixed point, starting half a step in; each texel tinted unless `argb` is
// white.
void Stretch(ConstPixelView src, SDL_Rect from, int w, int h, uint32_t argb, uint32_t* out) {
  const uint32_t incy = static_cast<uint32_t>(from.h << 16) / static_cast<uint32_t>(h);
  const uint32_t incx = static_cast<uint32_t>(from.w << 16) / static_cast<uint32_t>(w);
  const Modulation m(argb);
  const bool tint = argb != 0xFFFFFFFFu;
  uint32_t posy = incy / 2;
  for (int y = 0; y < h; ++y, posy += incy) {
    const uint32_t* row = src.px + static_cast<ptrdiff_t>(from.y + static_cast<int>(posy >> 16)) * src.pitch + from.x;
    uint32_t* o = out + static_cast<ptrdiff_t>(y) * w;
    uint32_t posx = incx / 2;
    if (tint) {
      for (int x = 0; x < w; ++x, posx += incx) o[x] = Modulated(row[posx >> 16], 0, m, false);
    } else {
      for (int x = 0; x < w; ++x, posx += incx) o[x] = row[posx >> 16];
    }
  }
}

// The turned rectangle's bounds (pixel centres turned about `centre`, rounded outwards) and the
// sine and cosine the turning steps by; quarter turns exactly.
void TurnedBounds(int width, int height, double angle, SDL_FPoint centre, SDL_Rect* box, double* cangle,
                  double* sangle) {
  const double rad = angle * (3.141592653589793238462643383279502884 / 180.0);
  const double sn = std::sin(rad), cs = std::cos(rad);
  auto turn = [&](double sx, double sy, double* dx, double* dy) {
    sx -= centre.x;
    sy -= centre.y;
    *dx = cs * sx - sn * sy;
    *dy = sn * sx + cs * sy;
    *dx += centre.x;
    *dy += centre.y;
  };
  double x0, x1, x2, x3, y0, y1, y2, y3;
  turn(0.5, 0.5, &x0, &y0);
  turn(width - 0.5, 0.5, &x1, &y1);
  turn(0.5, height - 0.5, &x2, &y2);
  turn(width - 0.5, height - 0.5, &x3, &y3);
  const int minx = static_cast<int>(std::floor(std::min(std::min(x0, x1), std::min(x2, x3))));
  const int maxx = static_cast<int>(std::ceil(std::max(std::max(x0, x1), std::max(x2, x3))));
  const int miny = static_cast<int>(std::floor(std::min(std::min(y0, y1), std::min(y2, y3))));
  const int maxy = static_cast<int>(std::ceil(std::max(std::max(y0, y1), std::max(y2, y3))));
  *box = SDL_Rect{minx, miny, maxx - minx, maxy - miny};
  *sangle = -sn;  // turning clockwise
  *cangle = cs;
  int quarter = static_cast<int>(angle / 90);
  if (quarter == angle / 90) {
    quarter %= 4;
    if (quarter < 0) quarter += 4;
    if (quarter & 1) {
      box->w = height;
      box->h = width;
      *cangle = 0;
      *sangle = quarter == 1 ? -1 : 1;
    } else {
      box->w = width;
      box->h = height;
      *cangle = quarter == 0 ? 1 : -1;
      *sangle = 0;
    }
  }
}

// Quarter turns (`quarter` 0 to 3) and flips: every texel moved, none sampled.
void TurnQuarter(const uint32_t* src, int sw, int sh, uint32_t* dst, int dw, int dh, int quarter, bool flipx,
                 bool flipy) {
  const ptrdiff_t pitch = flipy ? -sw : sw;
  const ptrdiff_t step = flipx ? -1 : 1;
  ptrdiff_t incx, incy;
  int signx, signy;
  switch (quarter) {
    case 0: incx = step, incy = pitch - sw * incx, signx = signy = 1; break;
    case 1: incx = -pitch, incy = step - incx * sh, signx = 1, signy = -1; break;
    case 2: incx = -step, incy = -sw * incx - pitch, signx = signy = -1; break;
    default: incx = pitch, incy = -incx * sh - step, signx = -1, signy = 1; break;
  }
  if (flipx) signx = -signx;
  if (flipy) signy = -signy;
  ptrdiff_t at = 0;
  if (signx < 0) at += sw - 1;
  if (signy < 0) at += static_cast<ptrdiff_t>(sh - 1) * sw;
  for (int y = 0; y < dh; ++y, at += incy)
    for (int x = 0; x < dw; ++x, at += incx) *dst++ = src[at];
}

// Any other turn: each target pixel's centre traced back to the nearest texel in sixteen-bit
// fixed point, the renderer's way; pixels that fall outside stay as they are.
void TurnAny(const uint32_t* src, int sw, int sh, uint32_t* dst, const SDL_Rect& box, int isin, int icos, bool flipx,
             bool flipy, SDL_FPoint centre) {
  const int half = 1 << 15;
  const int cx = static_cast<int>(centre.x * 65536.0), cy = static_cast<int>(centre.y * 65536.0);
  for (int y = 0; y < box.h; ++y) {
    const double srcX = static_cast<double>(box.x) + 0 + 0.5 - centre.x;
    const double srcY = static_cast<double>(box.y) + y + 0.5 - centre.y;
    int sdx = static_cast<int>((icos * srcX - isin * srcY) + cx - half);
    int sdy = static_cast<int>((isin * srcX + icos * srcY) + cy - half);
    for (int x = 0; x < box.w; ++x, ++dst, sdx += icos, sdy += isin) {
      int dx = sdx >> 16, dy = sdy >> 16;
      if (static_cast<unsigned>(dx) < static_cast<unsigned>(sw) && static_cast<unsigned>(dy) < static_cast<unsigned>(sh)) {
        if (flipx) dx = sw - 1 - dx;
        if (flipy) dy = sh - 1 - dy;
        *dst = src[static_cast<ptrdiff_t>(dy) * sw + dx];
      }
    }
  }
}

}  // namespace

void TurnPicture(ConstPixelView src, SDL_Rect from, int w, int h, uint32_t argb, double degrees, SDL_FPoint centre,
                 int flip, SoftPicture* out, SDL_Point* at) {
  static thread_local std::vector<uint32_t> stretched;
  stretched.resize(static_cast<size_t>(w) * h);
  Stretch(src, from, w, h, argb, stretched.data());
  SDL_Rect box;
  double c, s;
  TurnedBounds(w, h, degrees, centre, &box, &c, &s);
  out->w = box.w;
  out->h = box.h;
  out->px.assign(static_cast<size_t>(std::max(box.w, 0)) * std::max(box.h, 0), 0);
  *at = SDL_Point{box.x, box.y};
  if (box.w <= 0 || box.h <= 0) return;
  const bool flipx = flip & SDL_FLIP_HORIZONTAL, flipy = flip & SDL_FLIP_VERTICAL;
  int quarter = static_cast<int>(degrees / 90);
  if (quarter == degrees / 90) {
    quarter %= 4;
    if (quarter < 0) quarter += 4;
    TurnQuarter(stretched.data(), w, h, out->px.data(), box.w, box.h, quarter, flipx, flipy);
  } else {
    TurnAny(stretched.data(), w, h, out->px.data(), box, static_cast<int>(s * 65536.0), static_cast<int>(c * 65536.0),
            flipx, flipy, centre);
  }
}

void SoftBlit(ConstPixelView src, SDL_Rect from, PixelView dst, int x, int y, uint32_t argb, bool blend) {
  // Cut as SDL_BlitSurface cuts: the region to the picture, then the place to the target.
  int sx = from.x, sy = from.y, w = from.w, h = from.h;
  if (sx < 0) {
    w += sx;
    x -= sx;
    sx = 0;
  }
  if (sy < 0) {
    h += sy;
    y -= sy;
    sy = 0;
  }
  w = std::min(w, src.w - sx);
  h = std::min(h, src.h - sy);
  if (x < 0) {
    w += x;
    sx -= x;
    x = 0;
  }
  if (y < 0) {
    h += y;
    sy -= y;
    y = 0;
  }
  w = std::min(w, dst.w - x);
  h = std::min(h, dst.h - y);
  if (w <= 0 || h <= 0) return;
  const Modulation m(argb);
  const bool modulated = argb != 0xFFFFFFFFu;
  for (int row = 0; row < h; ++row) {
    const uint32_t* s = src.px + static_cast<ptrdiff_t>(sy + row) * src.pitch + sx;
    uint32_t* d = dst.px + static_cast<ptrdiff_t>(y + row) * dst.pitch + x;
    if (modulated) ModulatedRow(s, d, w, m, blend);
    else if (blend) PixelAlphaRow(s, d, w);
    else std::memcpy(d, s, static_cast<size_t>(w) * 4);
  }
}

bool SoftBlitMatches(SDL_Renderer* renderer) {
  // A 24 x 24 picture on a 40 x 40 target, for each blend the renderer picks its own routine for
  // (plain, tinted, faded, both, opaque) and for turned copies, blended as drawn and made opaque
  // as kept: each drawn by the renderer and here over the same random pixels.
  constexpr int kSide = 40, kPic = 24;
  std::mt19937 gen(20240611u);
  std::vector<uint32_t> pic(kPic * kPic), under(kSide * kSide), mine(kSide * kSide), theirs(kSide * kSide);
  SDL_Texture* target = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, kSide, kSide);
  SDL_Texture* source = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, kPic, kPic);
  SDL_Texture* before = SDL_GetRenderTarget(renderer);
  bool same = target && source;
  struct Case {
    uint32_t colour;
    bool blend;
    double degrees;  // NAN: an upright copy
    int flip;
    SDL_Rect from, to;
    SDL_Point centre;
  };
  const SDL_Rect from{3, 2, 20, 22}, to{-4, 21, 20, 22}, wide{2, 5, 30, 13};
  const Case cases[] = {
      {0xFFFFFFFFu, true, NAN, 0, from, to, {}},       {0xFFC8103Au, true, NAN, 0, from, to, {}},
      {0x47FFFFFFu, true, NAN, 0, from, to, {}},       {0x80FF0000u, true, NAN, 0, from, to, {}},
      {0x01FFFFFEu, true, NAN, 0, from, to, {}},       {0xFFFFFFFFu, false, NAN, 0, from, to, {}},
      {0xFF30A0F0u, false, NAN, 0, from, to, {}},      {0xFFFFFFFFu, true, 37.5, 0, from, wide, {15, 6}},
      {0x9020FF80u, true, -123.25, 1, from, wide, {3, 9}}, {0xFFFFFFFFu, true, 90, 2, from, wide, {15, 6}},
      {0xC0FFFFFFu, true, 0, 3, from, wide, {15, 6}},  {0xFFFFFFFFu, false, 200.5, 0, from, wide, {14, 7}},
      {0x6A40C0FFu, false, -270, 1, from, wide, {11, 3}},
  };
  for (const Case& c : cases) {
    if (!same) break;
    for (uint32_t& p : pic) {
      p = gen();
      if (p % 7 == 0) p &= 0x00FFFFFFu;  // the two ends of alpha, which have paths of their own
      if (p % 7 == 1) p |= 0xFF000000u;
    }
    const bool turned = !std::isnan(c.degrees);
    for (uint32_t& p : under) p = turned && !c.blend ? 0 : gen();  // a kept copy starts clear
    SDL_SetTextureBlendMode(source, c.blend ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    SDL_SetTextureColorMod(source, (c.colour >> 16) & 255, (c.colour >> 8) & 255, c.colour & 255);
    SDL_SetTextureAlphaMod(source, c.colour >> 24);
    same = SDL_UpdateTexture(source, nullptr, pic.data(), kPic * 4) == 0 &&
           SDL_UpdateTexture(target, nullptr, under.data(), kSide * 4) == 0 && SDL_SetRenderTarget(renderer, target) == 0;
    same = same && (turned ? SDL_RenderCopyEx(renderer, source, &c.from, &c.to, c.degrees, &c.centre,
                                              static_cast<SDL_RendererFlip>(c.flip))
                           : SDL_RenderCopy(renderer, source, &c.from, &c.to)) == 0;
    same = same && SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, theirs.data(), kSide * 4) == 0;
    mine = under;
    const ConstPixelView src{pic.data(), kPic, kPic, kPic};
    const PixelView dst{mine.data(), kSide, kSide, kSide};
    if (!turned) {
      SoftBlit(src, c.from, dst, c.to.x, c.to.y, c.colour, c.blend);
    } else {
      SoftPicture t;
      SDL_Point at;
      const SDL_FPoint centre{static_cast<float>(c.centre.x), static_cast<float>(c.centre.y)};
      TurnPicture(src, c.from, c.to.w, c.to.h, c.blend ? 0xFFFFFFFFu : c.colour, c.degrees, centre, c.flip, &t, &at);
      SoftBlit(t.View(), SDL_Rect{0, 0, t.w, t.h}, dst, c.to.x + at.x, c.to.y + at.y, c.blend ? c.colour : 0xFFFFFFFFu,
               c.blend);
    }
    same = same && mine == theirs;
  }
  SDL_SetRenderTarget(renderer, before);
  if (source) SDL_DestroyTexture(source);
  if (target) SDL_DestroyTexture(target);
  return same;
}

// ---- painting on the renderer's target

int OpenTargetPatch(SDL_Renderer* renderer, const SDL_Rect& area, bool keep, TargetPatch* patch) {
  SDL_Texture* target = SDL_GetRenderTarget(renderer);
  Uint32 format = 0;
  int w = 0, h = 0;
  if (!target || SDL_RenderIsClipEnabled(renderer) || SDL_QueryTexture(target, &format, nullptr, &w, &h) != 0 ||
      format != SDL_PIXELFORMAT_ARGB8888)
    return 0;
  SDL_Rect box;
  const SDL_Rect whole{0, 0, w, h};
  if (!SDL_IntersectRect(&area, &whole, &box)) return 1;
  static thread_local std::vector<uint32_t> pixels;
  pixels.resize(static_cast<size_t>(box.w) * box.h);
  // Reading flushes what the renderer has queued; so must a write that reads nothing first.
  if (keep) {
    if (SDL_RenderReadPixels(renderer, &box, SDL_PIXELFORMAT_ARGB8888, pixels.data(), box.w * 4) != 0) return 0;
  } else if (SDL_RenderFlush(renderer) != 0) {
    return 0;
  }
  *patch = TargetPatch{target, box, &pixels};
  return 2;
}

void CloseTargetPatch(SDL_Renderer*, const TargetPatch& patch) {
  SDL_UpdateTexture(patch.target, &patch.box, patch.pixels->data(), patch.box.w * 4);
}

}  // namespace vantor
