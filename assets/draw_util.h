// Small drawing helpers shared by the picture painters.
#pragma once

#include "image_files.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace assets {

constexpr double kPi = 3.14159265358979323846;

inline double Deg(double d) { return d * kPi / 180.0; }

inline void Rgb(cairo_t* cr, int r, int g, int b, double a = 1.0) {
  cairo_set_source_rgba(cr, r / 255.0, g / 255.0, b / 255.0, a);
}

// The radius is cut to half the shorter side so the corner arcs cannot overlap: w 10, h 4, r 5
// ends with r 2. Cairo joins the four arcs with straight edges, and the path is left for the
// caller to fill or stroke.
inline void RoundRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  if (r > w / 2) r = w / 2;
  if (r > h / 2) r = h / 2;
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
  cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
  cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
  cairo_close_path(cr);
}

inline void Circle(cairo_t* cr, double cx, double cy, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
}

// The matrix is restored while the path stays, so a later stroke keeps an even width instead of
// being stretched by rx and ry. Both radii must be non-zero, since cairo rejects a zero scale;
// angle is in radians.
inline void Ellipse(cairo_t* cr, double cx, double cy, double rx, double ry, double angle = 0) {
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_rotate(cr, angle);
  cairo_scale(cr, rx, ry);
  cairo_new_sub_path(cr);
  cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
  cairo_restore(cr);
}

// Deterministic random numbers (splitmix64): the same pictures on every run.
struct Rng {
  uint64_t s;
  explicit Rng(uint64_t seed) : s(seed) {}
  uint64_t Next() {
    uint64_t z = (s += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Keeps the top 53 bits, as many as a double holds exactly, and divides by 2^53, so the result
  // is at least 0 and below 1.
  double U() { return double(Next() >> 11) * (1.0 / 9007199254740992.0); }
  double R(double a, double b) { return a + (b - a) * U(); }
};

inline double Hash01(int x, int y, uint32_t seed) {
  uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  return h / 4294967296.0;
}

// Value noise that repeats every `period` pixels, so tiles join seamlessly.
inline double TileNoise(double x, double y, int cell, int period, uint32_t seed) {
  // period must be a multiple of cell and no smaller, or the lattice does not close and n can be 0
  // in the modulo below.
  const int n = period / cell;
  const double fx = x / cell, fy = y / cell;
  const int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
  double tx = fx - x0, ty = fy - y0;
  tx = tx * tx * (3 - 2 * tx);
  ty = ty * ty * (3 - 2 * ty);
  // In C++ -1 % 4 is -1; adding n and reducing again gives 3, the last column.
  auto w = [n](int v) { return ((v % n) + n) % n; };
  const double a = Hash01(w(x0), w(y0), seed), b = Hash01(w(x0 + 1), w(y0), seed);
  const double c = Hash01(w(x0), w(y0 + 1), seed), d = Hash01(w(x0 + 1), w(y0 + 1), seed);
  return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

// Sums five layers with cells 64, 32, 16, 8 and 4, each weighing 0.6 of the one before; dividing
// by the total weight keeps the result within 0 to 1. period must be a multiple of 64.
inline double TileFbm(double x, double y, int period, uint32_t seed) {
  double sum = 0, norm = 0, amp = 1;
  for (int cell = 64; cell >= 4; cell /= 2) {
    sum += amp * TileNoise(x, y, cell, period, seed + uint32_t(cell));
    norm += amp;
    amp *= 0.6;
  }
  return sum / norm;
}

inline void PaintImage(cairo_t* cr, const Image& img) {
  cairo_surface_t* s = ToSurface(img);
  cairo_set_source_surface(cr, s, 0, 0);
  cairo_paint(cr);
  cairo_surface_destroy(s);
}

inline double Clamp01(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
inline uint8_t Byte(double v) { return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : std::lround(v))); }
// e0 and e1 must differ. With e0 above e1 the ramp falls: Smooth(10, 0, 2) has t = 0.8 and gives
// 0.896.
inline double Smooth(double e0, double e1, double x) {
  const double t = Clamp01((x - e0) / (e1 - e0));
  return t * t * (3 - 2 * t);
}

}  // namespace assets
