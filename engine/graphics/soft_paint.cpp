#include "graphics/soft_paint.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#ifdef __SSE2__
#include <immintrin.h>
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

#if defined(__x86_64__) || defined(__i386__)
#define KV_HAVE_AVX2_PATHS 1
// The same eight pixels at a time, for processors with AVX2 (chosen at run time). The 256-bit
// unpacks and packs work within each 128-bit half, so pixels come back where they were.
#pragma GCC push_options
#pragma GCC target("avx2")
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
inline __m256i Div255x16(__m256i x) {
  const __m256i one = _mm256_set1_epi16(1);
  return _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(x, one), _mm256_srli_epi16(x, 8)), 8);
}
inline __m256i SpreadAlpha16(__m256i x) {
  return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(x, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
}
inline __m256i ModulatedX4(__m256i s, __m256i d, __m256i mod, bool blend) {
  const __m256i alphaLanes = _mm256_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0);
  const __m256i c255 = _mm256_set1_epi16(255);
  s = Div255x16(_mm256_mullo_epi16(s, mod));
  if (!blend) return s;
  const __m256i a = SpreadAlpha16(s);
  const __m256i pre = _mm256_or_si256(_mm256_andnot_si256(alphaLanes, a), _mm256_and_si256(alphaLanes, c255));
  s = Div255x16(_mm256_mullo_epi16(s, pre));
  return _mm256_add_epi16(s, Div255x16(_mm256_mullo_epi16(d, _mm256_sub_epi16(c255, a))));
}
// Returns how many pixels it did (a multiple of 8); the caller does the rest.
int ModulatedRowAvx2(const uint32_t* s, uint32_t* d, int n, const Modulation& m,
                                                     bool blend) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i alphaMask = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const short a = static_cast<short>(m.a), r = static_cast<short>(m.r), g = static_cast<short>(m.g),
              b = static_cast<short>(m.b);
  const __m256i mod = _mm256_set_epi16(a, r, g, b, a, r, g, b, a, r, g, b, a, r, g, b);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
    // Where the picture is clear, blending leaves the target as it is.
    if (blend && _mm256_testz_si256(sv, alphaMask)) continue;
    const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i));
    const __m256i lo = ModulatedX4(_mm256_unpacklo_epi8(sv, zero), _mm256_unpacklo_epi8(dv, zero), mod, blend);
    const __m256i hi = ModulatedX4(_mm256_unpackhi_epi8(sv, zero), _mm256_unpackhi_epi8(dv, zero), mod, blend);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), _mm256_packus_epi16(lo, hi));
  }
  return i;
}
int PixelAlphaRowAvx2(const uint32_t* s, uint32_t* d, int n) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i alphaLanes = _mm256_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0);
  const __m256i c255 = _mm256_set1_epi16(255);
  const __m256i alphaMask = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  auto blend4 = [&](__m256i sp, __m256i dp) {
    const __m256i a = SpreadAlpha16(sp);
    const __m256i sm = _mm256_or_si256(_mm256_andnot_si256(alphaLanes, a), _mm256_and_si256(alphaLanes, c255));
    return _mm256_add_epi16(_mm256_srli_epi16(_mm256_mullo_epi16(sp, sm), 8),
                            _mm256_srli_epi16(_mm256_mullo_epi16(dp, _mm256_sub_epi16(c255, a)), 8));
  };
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
    if (_mm256_testz_si256(sv, alphaMask)) continue;
    const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i));
    const __m256i alpha = _mm256_and_si256(sv, alphaMask);
    const __m256i clear = _mm256_cmpeq_epi32(alpha, zero), solid = _mm256_cmpeq_epi32(alpha, alphaMask);
    __m256i out = _mm256_packus_epi16(blend4(_mm256_unpacklo_epi8(sv, zero), _mm256_unpacklo_epi8(dv, zero)),
                                      blend4(_mm256_unpackhi_epi8(sv, zero), _mm256_unpackhi_epi8(dv, zero)));
    out = _mm256_blendv_epi8(out, sv, solid);
    out = _mm256_blendv_epi8(out, dv, clear);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), out);
  }
  return i;
}
#pragma GCC diagnostic pop
#pragma GCC pop_options
bool HaveAvx2() {
  static const bool have = __builtin_cpu_supports("avx2");
  return have;
}
#endif

void ModulatedRow(const uint32_t* s, uint32_t* d, int n, const Modulation& m, bool blend) {
#ifdef KV_HAVE_AVX2_PATHS
  if (HaveAvx2()) {
    const int done = ModulatedRowAvx2(s, d, n, m, blend);
    s += done, d += done, n -= done;
  }
#endif
  const __m128i zero = _mm_setzero_si128();
  const __m128i alphaMask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const __m128i mod = _mm_set_epi16(static_cast<short>(m.a), static_cast<short>(m.r), static_cast<short>(m.g),
                                    static_cast<short>(m.b), static_cast<short>(m.a), static_cast<short>(m.r),
                                    static_cast<short>(m.g), static_cast<short>(m.b));
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    // Where the picture is clear, blending leaves the target as it is.
    if (blend && _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(sv, alphaMask), zero)) == 0xFFFF) continue;
    const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    const __m128i lo = ModulatedX2(_mm_unpacklo_epi8(sv, zero), _mm_unpacklo_epi8(dv, zero), mod, blend);
    const __m128i hi = ModulatedX2(_mm_unpackhi_epi8(sv, zero), _mm_unpackhi_epi8(dv, zero), mod, blend);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_packus_epi16(lo, hi));
  }
  for (; i < n; ++i) d[i] = Modulated(s[i], d[i], m, blend);
}

void PixelAlphaRow(const uint32_t* s, uint32_t* d, int n) {
#ifdef KV_HAVE_AVX2_PATHS
  if (HaveAvx2()) {
    const int done = PixelAlphaRowAvx2(s, d, n);
    s += done, d += done, n -= done;
  }
#endif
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

// ---- turned copies, as the renderer's rotating blit makes them

// The renderer's stretch by the nearest texel (its plain stretch and its scaling blits step
// alike): sixteen-bit fixed point, starting half a step in. The texel of the stretched picture's
// row (column) i is the region's row (column) at[i].
void StretchSteps(int from, int count, int to, std::vector<int>& at) {
  const uint32_t inc = static_cast<uint32_t>(count << 16) / static_cast<uint32_t>(to);
  at.resize(static_cast<size_t>(to));
  uint32_t pos = inc / 2;
  for (int i = 0; i < to; ++i, pos += inc) at[static_cast<size_t>(i)] = from + static_cast<int>(pos >> 16);
}

// A run of texels of one target row laid down as the renderer's last blit of a turned copy
// would: blended with `argb`, or tinted and put in place.
void LayRun(const uint32_t* s, uint32_t* d, int n, uint32_t argb, bool blend) {
  if (n <= 0) return;
  if (argb != 0xFFFFFFFFu) ModulatedRow(s, d, n, Modulation(argb), blend);
  else if (blend) PixelAlphaRow(s, d, n);
  else std::memcpy(d, s, static_cast<size_t>(n) * 4);
}

// One axis of a copy cut as SDL_BlitSurface cuts it: the region (from `*from`, `*length` long)
// to the picture's `pictureLength`, then the place (`*to`) to the target's `targetLength`.
void CutAxis(int* from, int* to, int* length, int pictureLength, int targetLength) {
  if (*from < 0) {
    *length += *from;
    *to -= *from;
    *from = 0;
  }
  *length = std::min(*length, pictureLength - *from);
  if (*to < 0) {
    *length += *to;
    *from -= *to;
    *to = 0;
  }
  *length = std::min(*length, targetLength - *to);
}

}  // namespace

Turn PlanTurn(int w, int h, double angle, SDL_FPoint centre, int flip) {
  Turn t;
  t.w = w;
  t.h = h;
  t.centre = centre;
  t.flipx = flip & SDL_FLIP_HORIZONTAL;
  t.flipy = flip & SDL_FLIP_VERTICAL;
  // The bounds: the pixel centres at the corners turned about the centre, rounded outwards.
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
  turn(w - 0.5, 0.5, &x1, &y1);
  turn(0.5, h - 0.5, &x2, &y2);
  turn(w - 0.5, h - 0.5, &x3, &y3);
  const int minx = static_cast<int>(std::floor(std::min(std::min(x0, x1), std::min(x2, x3))));
  const int maxx = static_cast<int>(std::ceil(std::max(std::max(x0, x1), std::max(x2, x3))));
  const int miny = static_cast<int>(std::floor(std::min(std::min(y0, y1), std::min(y2, y3))));
  const int maxy = static_cast<int>(std::ceil(std::max(std::max(y0, y1), std::max(y2, y3))));
  t.box = SDL_Rect{minx, miny, maxx - minx, maxy - miny};
  double sangle = -sn, cangle = cs;  // turning clockwise
  int quarter = static_cast<int>(angle / 90);
  if (quarter == angle / 90) {
    // Quarter turns: the size swapped exactly (the sines are a hair off), the corner as found.
    quarter %= 4;
    if (quarter < 0) quarter += 4;
    t.quarter = quarter;
    if (quarter & 1) t.box.w = h, t.box.h = w;
    else t.box.w = w, t.box.h = h;
    cangle = quarter == 0 ? 1 : (quarter == 2 ? -1 : 0);
    sangle = quarter == 1 ? -1 : (quarter == 3 ? 1 : 0);
  }
  t.isin = static_cast<int>(sangle * 65536.0);
  t.icos = static_cast<int>(cangle * 65536.0);
  return t;
}

void PaintTurned(ConstPixelView src, SDL_Rect from, const Turn& t, PixelView dst, int x, int y, uint32_t argb,
                 bool blend) {
  if (t.w <= 0 || t.h <= 0 || t.box.w <= 0 || t.box.h <= 0) return;
  // The stretched picture's rows and columns as the region's, the flips taken in.
  static thread_local std::vector<int> rows, cols;
  static thread_local std::vector<const uint32_t*> rowAt;
  static thread_local std::vector<uint32_t> run;
  StretchSteps(from.y, from.h, t.h, rows);
  StretchSteps(from.x, from.w, t.w, cols);
  if (t.flipx) std::reverse(cols.begin(), cols.end());
  if (t.flipy) std::reverse(rows.begin(), rows.end());
  rowAt.resize(rows.size());
  for (size_t k = 0; k < rows.size(); ++k) rowAt[k] = src.px + static_cast<ptrdiff_t>(rows[k]) * src.pitch;
  const int* col = cols.data();
  const uint32_t* const* row = rowAt.data();
  // The target's part of the box.
  const int i0 = std::max(0, -x), i1 = std::min(t.box.w, dst.w - x);
  const int j0 = std::max(0, -y), j1 = std::min(t.box.h, dst.h - y);
  if (i0 >= i1 || j0 >= j1) return;
  run.resize(static_cast<size_t>(i1 - i0));
  auto lay = [&](int j, int first, int n) {
    LayRun(run.data(), dst.px + static_cast<ptrdiff_t>(y + j) * dst.pitch + x + first, n, argb, blend);
  };
  if (t.quarter >= 0) {
    // Every texel moves: along a row of the stretched picture or down a column for each row of
    // the box, from the corner the renderer starts at.
    for (int j = j0; j < j1; ++j) {
      uint32_t* out = run.data();
      switch (t.quarter) {
        case 0:
          for (int i = i0; i < i1; ++i) *out++ = row[j][col[i]];
          break;
        case 1:
          for (int i = i0; i < i1; ++i) *out++ = row[t.h - 1 - i][col[j]];
          break;
        case 2:
          for (int i = i0; i < i1; ++i) *out++ = row[t.h - 1 - j][col[t.w - 1 - i]];
          break;
        default:
          for (int i = i0; i < i1; ++i) *out++ = row[i][col[t.w - 1 - j]];
          break;
      }
      lay(j, i0, i1 - i0);
    }
    return;
  }
  // Any other turn: each pixel's centre traced back to the nearest texel in sixteen-bit fixed
  // point, the renderer's way, stepping by icos and isin along the row; pixels that trace to no
  // texel are left alone. Those that do form one run on each row (the picture is convex).
  const int half = 1 << 15;
  const int cx = static_cast<int>(t.centre.x * 65536.0), cy = static_cast<int>(t.centre.y * 65536.0);
  const int64_t limitX = int64_t{t.w} << 16, limitY = int64_t{t.h} << 16;
  for (int j = j0; j < j1; ++j) {
    const double srcX = static_cast<double>(t.box.x) + 0 + 0.5 - t.centre.x;
    const double srcY = static_cast<double>(t.box.y) + j + 0.5 - t.centre.y;
    const int sdx0 = static_cast<int>((t.icos * srcX - t.isin * srcY) + cx - half);
    const int sdy0 = static_cast<int>((t.isin * srcX + t.icos * srcY) + cy - half);
    const int64_t ax = sdx0 + int64_t{i0} * t.icos, bx = sdx0 + int64_t{i1 - 1} * t.icos;
    const int64_t ay = sdy0 + int64_t{i0} * t.isin, by = sdy0 + int64_t{i1 - 1} * t.isin;
    constexpr int64_t kWide = int64_t{1} << 31;
    if (std::max(std::abs(ax), std::abs(bx)) >= kWide || std::max(std::abs(ay), std::abs(by)) >= kWide) {
      // Steps past what an int holds wrap in the renderer: trace every pixel as it does.
      uint32_t sdx = static_cast<uint32_t>(sdx0) + static_cast<uint32_t>(i0) * static_cast<uint32_t>(t.icos);
      uint32_t sdy = static_cast<uint32_t>(sdy0) + static_cast<uint32_t>(i0) * static_cast<uint32_t>(t.isin);
      for (int i = i0; i < i1; ++i, sdx += static_cast<uint32_t>(t.icos), sdy += static_cast<uint32_t>(t.isin)) {
        const int dx = static_cast<int32_t>(sdx) >> 16, dy = static_cast<int32_t>(sdy) >> 16;
        if (static_cast<unsigned>(dx) < static_cast<unsigned>(t.w) && static_cast<unsigned>(dy) < static_cast<unsigned>(t.h)) {
          run[0] = row[dy][col[dx]];
          lay(j, i, 1);
        }
      }
      continue;
    }
    // The run: where 0 <= sdx0 + i * icos < w << 16 and the same down the picture, found in
    // real numbers with a pixel to spare, then trimmed to the pixels that trace to a texel.
    double lo = i0 - 1, hi = i1;
    auto bound = [&](double s0, int inc, double limit) {
      if (inc == 0) {
        if (!(s0 >= 0 && s0 < limit)) lo = 1, hi = 0;
        return;
      }
      double a = -s0 / inc, b = (limit - s0) / inc;
      if (inc < 0) std::swap(a, b);
      lo = std::max(lo, std::floor(a) - 1);
      hi = std::min(hi, std::ceil(b) + 1);
    };
    bound(sdx0, t.icos, static_cast<double>(limitX));
    bound(sdy0, t.isin, static_cast<double>(limitY));
    int first = static_cast<int>(std::max<double>(lo, i0)), last = static_cast<int>(std::min<double>(hi, i1 - 1));
    auto traces = [&](int i) {
      const int64_t sx = sdx0 + int64_t{i} * t.icos, sy = sdy0 + int64_t{i} * t.isin;
      return sx >= 0 && sx < limitX && sy >= 0 && sy < limitY;
    };
    while (first <= last && !traces(first)) ++first;
    while (last >= first && !traces(last)) --last;
    if (first > last) continue;
    int sdx = sdx0 + first * t.icos, sdy = sdy0 + first * t.isin;
    uint32_t* out = run.data();
    for (int i = first; i <= last; ++i, sdx += t.icos, sdy += t.isin) *out++ = row[sdy >> 16][col[sdx >> 16]];
    lay(j, first, last - first + 1);
  }
}

void SoftBlit(ConstPixelView src, SDL_Rect from, PixelView dst, int x, int y, uint32_t argb, bool blend) {
  int sx = from.x, sy = from.y, w = from.w, h = from.h;
  CutAxis(&sx, &x, &w, src.w, dst.w);
  CutAxis(&sy, &y, &h, src.h, dst.h);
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
      const Turn t = PlanTurn(c.to.w, c.to.h, c.degrees,
                              SDL_FPoint{static_cast<float>(c.centre.x), static_cast<float>(c.centre.y)}, c.flip);
      PaintTurned(src, c.from, t, dst, c.to.x + t.box.x, c.to.y + t.box.y, c.colour, c.blend);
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
