// The field: asphalt, ground and border tiles (256 x 256, seamless), the spike
// fence, crates, the light overlay, the particle sheet and the checkpoint.
#include "draw_util.h"
#include "painters.h"

namespace assets {

namespace {

// Texel colours shared by the tiles so neighbouring tiles join.
void AsphaltTexel(int x, int y, uint8_t* o) {
  const double n = TileFbm(x, y, 256, 11);
  double v = 58 + (n - 0.5) * 26 + (Hash01(x, y, 12) - 0.5) * 14;
  const double speck = Hash01(x, y, 13);
  if (speck > 0.985) v += 30;
  if (speck < 0.01) v -= 18;
  // Worn painted grid lines on the tile edges: a dashed line between every two tiles.
  const bool on_v = x < 2 || x > 253, on_h = y < 2 || y > 253;
  const bool dash_v = ((y + 16) / 32) % 2 == 0, dash_h = ((x + 16) / 32) % 2 == 0;
  double paint = 0;
  if ((on_v && dash_v) || (on_h && dash_h)) paint = 0.22 * (0.5 + TileNoise(x, y, 8, 256, 14));
  o[0] = Byte(v + (200 - v) * paint);
  o[1] = Byte(v + (190 - v) * paint);
  o[2] = Byte(v + 3 + (130 - v) * paint);
  o[3] = 255;
}

void GrassTexel(int x, int y, uint8_t* o) {
  const double n = TileFbm(x, y, 256, 21), dirt = Smooth(0.55, 0.7, TileFbm(x, y, 256, 22));
  const double blade = Hash01(x, y, 23);
  double r = 74 + (n - 0.5) * 40, g = 102 + (n - 0.5) * 44, b = 46 + (n - 0.5) * 20;
  r += (112 - r) * dirt, g += (92 - g) * dirt, b += (62 - b) * dirt;
  if (blade > 0.93) r -= 18, g -= 10, b -= 10;
  if (blade < 0.04) r += 20, g += 22, b += 12;
  o[0] = Byte(r), o[1] = Byte(g), o[2] = Byte(b), o[3] = 255;
}

void KerbTexel(double across, int along, uint8_t* o) {
  // Red and white blocks of 16, centred on the tile edges so turned tiles still match.
  const bool red = ((along + 8) / 16) % 2 == 1;
  const double shade = 0.8 + 0.2 * std::sin(across / 16 * kPi);
  o[0] = Byte((red ? 200 : 232) * shade);
  o[1] = Byte((red ? 36 : 230) * shade);
  o[2] = Byte((red ? 36 : 222) * shade);
  o[3] = 255;
}

}  // namespace

void PaintAsphalt(cairo_t* cr, int w, int h, int) {
  Image img(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) AsphaltTexel(x, y, img.At(x, y));
  PaintImage(cr, img);
  Rng rng(0xA5F);
  for (int i = 0; i < 3; ++i) {  // oil stains away from the edges
    const double cx = rng.R(50, 206), cy = rng.R(50, 206), r = rng.R(10, 22);
    cairo_pattern_t* p = cairo_pattern_create_radial(cx, cy, 0, cx, cy, r);
    cairo_pattern_add_color_stop_rgba(p, 0, 0, 0, 0, 0.28);
    cairo_pattern_add_color_stop_rgba(p, 1, 0, 0, 0, 0);
    cairo_set_source(cr, p);
    cairo_paint(cr);
    cairo_pattern_destroy(p);
  }
  Rgb(cr, 25, 25, 27, 0.6);  // a crack
  cairo_set_line_width(cr, 1);
  double x = rng.R(40, 90), y = rng.R(120, 180);
  cairo_move_to(cr, x, y);
  for (int i = 0; i < 9; ++i) {
    x += rng.R(6, 14), y += rng.R(-8, 8);
    cairo_line_to(cr, x, y);
  }
  cairo_stroke(cr);
}

void PaintGround(cairo_t* cr, int w, int h, int) {
  Image img(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) GrassTexel(x, y, img.At(x, y));
  PaintImage(cr, img);
}

// which: 0 side (outside to the left), 1 top-down (outside at the top),
// 2 corner (outside top and left), 3 corner2 (outside top and right).
// The outer 146 pixels of the ring are off the road (the car slows there),
// fenced by kerbs from the asphalt that joins the field.
void PaintBorder(cairo_t* cr, int w, int h, int which) {
  Image img(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const double dx = which == 3 ? 255 - x : x;
      double d;
      bool vertical_band;  // kerb runs up and down
      switch (which) {
        case 0: d = dx, vertical_band = true; break;
        case 1: d = y, vertical_band = false; break;
        default: d = std::min(dx, double(y)), vertical_band = dx < y; break;
      }
      uint8_t* o = img.At(x, y);
      if (d < 140) {
        GrassTexel(x, y, o);
        if (d < 12) {  // trodden dirt under the fence
          const double t = 0.6 * (1 - d / 12);
          o[0] = Byte(o[0] + (95 - o[0]) * t), o[1] = Byte(o[1] + (80 - o[1]) * t),
          o[2] = Byte(o[2] + (60 - o[2]) * t);
        }
      } else if (d < 156) {
        KerbTexel(d - 140, vertical_band ? y : x, o);
      } else {
        AsphaltTexel(x, y, o);
      }
    }
  }
  PaintImage(cr, img);
}

// A steel rod with double-sided spikes every 16 pixels, 8 wide.
void PaintSpikes(cairo_t* cr, int w, int h, int) {
  cairo_rectangle(cr, 2.5, 0, 3, h);
  Rgb(cr, 120, 122, 128);
  cairo_fill(cr);
  cairo_rectangle(cr, 3.2, 0, 0.9, h);
  Rgb(cr, 200, 205, 210);
  cairo_fill(cr);
  for (int y = 8; y < h; y += 16) {
    cairo_move_to(cr, 0, y);
    cairo_line_to(cr, 4, y - 5);
    cairo_line_to(cr, w, y);
    cairo_line_to(cr, 4, y + 5);
    cairo_close_path(cr);
    cairo_pattern_t* g = cairo_pattern_create_linear(0, y - 5, 0, y + 5);
    cairo_pattern_add_color_stop_rgb(g, 0, 0.85, 0.87, 0.9);
    cairo_pattern_add_color_stop_rgb(g, 1, 0.35, 0.36, 0.4);
    cairo_set_source(cr, g);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(g);
    Rgb(cr, 20, 20, 25);
    cairo_set_line_width(cr, 0.7);
    cairo_stroke(cr);
  }
}

void PaintCrate(cairo_t* cr, int, int, int) {
  Rgb(cr, 160, 112, 58);
  cairo_paint(cr);
  Rgb(cr, 120, 80, 38, 0.8);  // plank seams
  cairo_set_line_width(cr, 1);
  for (double y = 9.5; y < 26; y += 6) {
    cairo_move_to(cr, 4, y);
    cairo_line_to(cr, 28, y);
  }
  cairo_stroke(cr);
  // diagonal brace
  cairo_move_to(cr, 5, 23);
  cairo_line_to(cr, 23, 5);
  cairo_line_to(cr, 27, 9);
  cairo_line_to(cr, 9, 27);
  cairo_close_path(cr);
  Rgb(cr, 185, 135, 72);
  cairo_fill_preserve(cr);
  Rgb(cr, 90, 58, 25);
  cairo_stroke(cr);
  // frame
  cairo_set_line_width(cr, 4);
  cairo_rectangle(cr, 2, 2, 28, 28);
  Rgb(cr, 128, 84, 40);
  cairo_stroke(cr);
  cairo_set_line_width(cr, 1);
  cairo_rectangle(cr, 0.5, 0.5, 31, 31);
  cairo_rectangle(cr, 4.5, 4.5, 23, 23);
  Rgb(cr, 60, 36, 14);
  cairo_stroke(cr);
  Rgb(cr, 210, 210, 215);  // nails
  for (double x : {2.0, 30.0})
    for (double y : {2.0, 30.0}) Circle(cr, x, y, 0.9);
  cairo_fill(cr);
}

// Planks and splinters scattered around the middle.
void PaintCrateBroken(cairo_t* cr, int, int, int) {
  Rng rng(0xB0C5);
  for (int i = 0; i < 9; ++i) {
    const double a = rng.R(0, 2 * kPi), d = rng.R(4, 20), rot = rng.R(0, kPi);
    const double len = rng.R(12, 22);
    cairo_save(cr);
    cairo_translate(cr, 32 + std::cos(a) * d, 32 + std::sin(a) * d);
    cairo_rotate(cr, rot);
    cairo_move_to(cr, -len / 2, -2.6);
    cairo_line_to(cr, len / 2, -2.6);
    cairo_line_to(cr, len / 2 - 2, 0);  // broken, jagged end
    cairo_line_to(cr, len / 2 + 1, 2.6);
    cairo_line_to(cr, -len / 2, 2.6);
    cairo_close_path(cr);
    Rgb(cr, i % 2 ? 170 : 140, i % 2 ? 120 : 96, i % 2 ? 62 : 46);
    cairo_fill_preserve(cr);
    Rgb(cr, 60, 36, 14);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    cairo_restore(cr);
  }
  Rgb(cr, 190, 150, 90);
  cairo_set_line_width(cr, 1);
  for (int i = 0; i < 12; ++i) {
    const double x = rng.R(10, 54), y = rng.R(10, 54), a = rng.R(0, kPi);
    cairo_move_to(cr, x, y);
    cairo_line_to(cr, x + std::cos(a) * 4, y + std::sin(a) * 4);
  }
  cairo_stroke(cr);
}

// Night overlay turned with the car: dark everywhere but a glow around the car
// (the middle) and the headlight cone, which points right in the file (heading 0).
void PaintLight(cairo_t* cr, int w, int h, int) {
  Image img(w, h);
  const double cx = w / 2.0, cy = h / 2.0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const double px = x + 0.5 - cx, py = y + 0.5 - cy;
      const double r = std::hypot(px, py);
      double light = 1 - Smooth(50, 120, r);
      const double hx = px - 26;  // headlights at the nose
      if (hx > 0) {
        const double ang = std::fabs(std::atan2(py, hx));
        const double dist = std::hypot(hx, py);
        const double cone = (1 - Smooth(Deg(16), Deg(30), ang)) * (1 - Smooth(300, 620, dist));
        light = std::max(light, cone * (0.75 + 0.25 * (1 - Smooth(0, 200, dist))));
      }
      uint8_t* o = img.At(x, y);
      o[0] = 0, o[1] = 0, o[2] = 12;
      o[3] = Byte((1 - light) * 255);
    }
  }
  PaintImage(cr, img);
}

// A sheet of 32 x 32 cells; the game reads four of them:
// (0,0) soft glow, (32,0) frosty puff, (32,64) boss birth splash, (64,64) fire ball.
void PaintParticles(cairo_t* cr, int, int, int) {
  // (0,0): round glow, white so the tint sets its colour.
  cairo_pattern_t* p = cairo_pattern_create_radial(16, 16, 0, 16, 16, 15.5);
  cairo_pattern_add_color_stop_rgba(p, 0, 1, 1, 1, 1);
  cairo_pattern_add_color_stop_rgba(p, 0.45, 1, 1, 1, 0.55);
  cairo_pattern_add_color_stop_rgba(p, 1, 1, 1, 1, 0);
  cairo_set_source(cr, p);
  cairo_rectangle(cr, 0, 0, 32, 32);
  cairo_fill(cr);
  cairo_pattern_destroy(p);

  // (32,0): a frosty puff: smoke when tinted grey, blood when tinted red,
  // frost and the freeze bonus when drawn as it is.
  Rng rng(0xF057);
  cairo_save(cr);
  cairo_rectangle(cr, 32, 0, 32, 32);
  cairo_clip(cr);
  for (int i = 0; i < 7; ++i) {
    const double a = i * 2 * kPi / 7, d = i == 0 ? 0 : rng.R(4, 7);
    const double bx = 48 + std::cos(a) * d, by = 16 + std::sin(a) * d, r = i == 0 ? 10 : rng.R(5, 7.5);
    cairo_pattern_t* b = cairo_pattern_create_radial(bx, by, 0, bx, by, r);
    cairo_pattern_add_color_stop_rgba(b, 0, 0.93, 0.98, 1, 0.85);
    cairo_pattern_add_color_stop_rgba(b, 0.6, 0.85, 0.94, 1, 0.6);
    cairo_pattern_add_color_stop_rgba(b, 1, 0.8, 0.92, 1, 0);
    cairo_set_source(cr, b);
    Circle(cr, bx, by, r);
    cairo_fill(cr);
    cairo_pattern_destroy(b);
  }
  Rgb(cr, 255, 255, 255);
  cairo_set_line_width(cr, 0.8);
  const double stars[3][2] = {{42, 11}, {54, 15}, {47, 22}};
  for (auto& s : stars) {
    for (int k = 0; k < 3; ++k) {
      const double a = Deg(k * 60);
      cairo_move_to(cr, s[0] - std::cos(a) * 2.5, s[1] - std::sin(a) * 2.5);
      cairo_line_to(cr, s[0] + std::cos(a) * 2.5, s[1] + std::sin(a) * 2.5);
    }
  }
  cairo_stroke(cr);
  cairo_restore(cr);

  // (32,64): earth thrown up where a boss is born.
  cairo_save(cr);
  cairo_rectangle(cr, 32, 64, 32, 32);
  cairo_clip(cr);
  Rgb(cr, 60, 44, 30, 0.8);
  cairo_set_line_width(cr, 1);
  for (int k = 0; k < 8; ++k) {
    const double a = Deg(k * 45 + 10);
    cairo_move_to(cr, 48 + std::cos(a) * 3, 80 + std::sin(a) * 3);
    cairo_line_to(cr, 48 + std::cos(a) * 9, 80 + std::sin(a) * 9 + 1);
  }
  cairo_stroke(cr);
  for (int i = 0; i < 16; ++i) {
    const double a = rng.R(0, 2 * kPi), d = rng.R(9, 14);
    Circle(cr, 48 + std::cos(a) * d, 80 + std::sin(a) * d, rng.R(1, 2.4));
    Rgb(cr, 125, 98, 70);
    cairo_fill_preserve(cr);
    Rgb(cr, 55, 40, 25);
    cairo_set_line_width(cr, 0.6);
    cairo_stroke(cr);
  }
  cairo_restore(cr);

  // (64,64): a spiky fire ball, light so the yellow tint shows.
  cairo_save(cr);
  cairo_rectangle(cr, 64, 64, 32, 32);
  cairo_clip(cr);
  for (int k = 0; k < 32; ++k) {
    const double a = k * kPi / 16, r = k % 2 ? 9.5 : 15.5;
    const double x = 80 + std::cos(a) * r, y = 80 + std::sin(a) * r;
    if (k == 0)
      cairo_move_to(cr, x, y);
    else
      cairo_line_to(cr, x, y);
  }
  cairo_close_path(cr);
  cairo_pattern_t* f = cairo_pattern_create_radial(80, 80, 0, 80, 80, 15.5);
  cairo_pattern_add_color_stop_rgba(f, 0, 1, 1, 1, 1);
  cairo_pattern_add_color_stop_rgba(f, 0.4, 1, 0.95, 0.7, 0.95);
  cairo_pattern_add_color_stop_rgba(f, 0.8, 1, 0.6, 0.25, 0.7);
  cairo_pattern_add_color_stop_rgba(f, 1, 0.9, 0.3, 0.1, 0);
  cairo_set_source(cr, f);
  cairo_fill(cr);
  cairo_pattern_destroy(f);
  cairo_restore(cr);
}

// The 128 x 128 ring, light so the mission tint shows; dashed so its turning shows.
void PaintCheckpoint(cairo_t* cr, int, int, int) {
  cairo_pattern_t* glow = cairo_pattern_create_radial(64, 64, 48, 64, 64, 64);
  cairo_pattern_add_color_stop_rgba(glow, 0, 1, 1, 1, 0);
  cairo_pattern_add_color_stop_rgba(glow, 0.6, 1, 1, 1, 0.3);
  cairo_pattern_add_color_stop_rgba(glow, 1, 1, 1, 1, 0);
  cairo_set_source(cr, glow);
  cairo_paint(cr);
  cairo_pattern_destroy(glow);
  cairo_set_line_width(cr, 6);
  for (int k = 0; k < 12; ++k) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, 64, 64, 57, Deg(k * 30 + 3), Deg(k * 30 + 24));
  }
  Rgb(cr, 250, 250, 250);
  cairo_stroke(cr);
  cairo_set_line_width(cr, 2);
  Circle(cr, 64, 64, 49);
  Rgb(cr, 235, 235, 235, 0.75);
  cairo_stroke(cr);
  for (int k = 0; k < 4; ++k) {  // chevrons pointing in
    cairo_save(cr);
    cairo_translate(cr, 64, 64);
    cairo_rotate(cr, Deg(k * 90 + 45));
    cairo_move_to(cr, 44, -6);
    cairo_line_to(cr, 36, 0);
    cairo_line_to(cr, 44, 6);
    cairo_restore(cr);
  }
  cairo_set_line_width(cr, 3);
  Rgb(cr, 255, 255, 255, 0.9);
  cairo_stroke(cr);
}

void PaintCheckpointArrow(cairo_t* cr, int, int, int) {
  Circle(cr, 8, 8, 6);
  Rgb(cr, 30, 30, 30, 0.9);
  cairo_set_line_width(cr, 3.6);
  cairo_stroke_preserve(cr);
  Rgb(cr, 255, 255, 255);
  cairo_set_line_width(cr, 2);
  cairo_stroke(cr);
  Circle(cr, 8, 8, 2.4);
  cairo_fill(cr);
}

void PaintCheckpointPulse(cairo_t* cr, int, int, int) {
  cairo_pattern_t* g = cairo_pattern_create_radial(16, 16, 9, 16, 16, 16);
  cairo_pattern_add_color_stop_rgba(g, 0, 1, 1, 1, 0);
  cairo_pattern_add_color_stop_rgba(g, 0.6, 1, 1, 1, 1);
  cairo_pattern_add_color_stop_rgba(g, 1, 1, 1, 1, 0);
  cairo_set_source(cr, g);
  cairo_paint(cr);
  cairo_pattern_destroy(g);
}

void PaintDot(cairo_t* cr, int, int, int rgb) {
  Rgb(cr, (rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255);
  cairo_paint(cr);
}

void PaintRoundDot(cairo_t* cr, int w, int h, int) {
  Circle(cr, w / 2.0, h / 2.0, w / 2.0);
  Rgb(cr, 255, 255, 255);
  cairo_fill(cr);
}

// The blast's shock wave: a ring, white so the tint colours it.
void PaintBombExplosion(cairo_t* cr, int, int, int) {
  cairo_pattern_t* g = cairo_pattern_create_radial(64, 64, 0, 64, 64, 64);
  cairo_pattern_add_color_stop_rgba(g, 0, 1, 1, 1, 0);
  cairo_pattern_add_color_stop_rgba(g, 0.6, 1, 1, 1, 0.2);
  cairo_pattern_add_color_stop_rgba(g, 0.9, 1, 1, 1, 1);
  cairo_pattern_add_color_stop_rgba(g, 0.95, 1, 1, 1, 0.7);
  cairo_pattern_add_color_stop_rgba(g, 1, 1, 1, 1, 0);
  cairo_set_source(cr, g);
  cairo_paint(cr);
  cairo_pattern_destroy(g);
}

}  // namespace assets
