// Zombies, the boss, corpses, the ghost and blood. Walking creatures face down
// in their files (drawn turned by heading - 90); the ghost faces up (heading + 90).
#include "draw_util.h"
#include "painters.h"

namespace assets {

namespace {

struct Look {
  int skin[3], skin_dark[3], cloth[3];
  bool boss;
  bool ice;  // the boss's freeze overlay: same outline, all ice
};

void Fill(cairo_t* cr, const Look& l, const int c[3], double a = 1) {
  if (l.ice)
    Rgb(cr, 205, 235, 255, 0.6);
  else
    Rgb(cr, c[0], c[1], c[2], a);
}

void Outline(cairo_t* cr, const Look& l, double width) {
  if (l.ice)
    Rgb(cr, 245, 252, 255, 0.95);
  else
    Rgb(cr, 20, 25, 15, l.boss ? 0.9 : 0.55);  // light rim: zombies stay visible on dark asphalt
  cairo_set_line_width(cr, width);
  cairo_stroke(cr);
}

// One walking frame in a 32 x 32 box (the boss is drawn at twice the size).
// phase runs -1..1 over the five frames: legs and arms swing opposite ways.
void Walker(cairo_t* cr, const Look& l, double phase) {
  const double s = l.boss ? 1.25 : 1.0;  // bulk of the boss within its doubled box
  // Feet stepping forwards (down) and back.
  for (int side = -1; side <= 1; side += 2) {
    const double fy = 15 + side * 9 * phase;
    Ellipse(cr, 16 + side * 4.5 * s, fy, 2.4 * s, 3.8);
    static const int kBoots[3] = {55, 45, 35};
    Fill(cr, l, l.boss ? l.cloth : kBoots);
    cairo_fill_preserve(cr);
    Outline(cr, l, 0.8);
  }
  // Arms reaching forwards, the zombie's reach.
  for (int side = -1; side <= 1; side += 2) {
    const double sx = 16 + side * 8.5 * s, hy = 26.5 - side * 2.5 * phase;
    const double hx = 16 + side * 6.0 * s;
    cairo_move_to(cr, sx, 13.5);
    cairo_curve_to(cr, sx + side * 0.5, 19, hx + side * 1, hy - 4, hx, hy);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    if (l.ice) {
      Rgb(cr, 245, 252, 255, 0.95);
      cairo_set_line_width(cr, 4.8 * s);
      cairo_stroke_preserve(cr);
    } else {
      Rgb(cr, 20, 25, 15, l.boss ? 0.9 : 0.55);
      cairo_set_line_width(cr, 4.2 * s);
      cairo_stroke_preserve(cr);
    }
    Fill(cr, l, l.skin);
    cairo_set_line_width(cr, 3.0 * s);
    cairo_stroke(cr);
    Circle(cr, hx, hy + 0.5, 2.1 * s);
    Fill(cr, l, l.skin_dark);
    cairo_fill_preserve(cr);
    Outline(cr, l, 0.7);
  }
  // Torso: broad shoulders across the frame, torn clothes.
  Ellipse(cr, 16, 14.5, 9.5 * s, 5.2 * s);
  Fill(cr, l, l.cloth);
  cairo_fill_preserve(cr);
  Outline(cr, l, 1);
  if (!l.ice) {
    Rgb(cr, 0, 0, 0, 0.3);
    Ellipse(cr, 11, 13, 2.5, 1.5, 0.4);
    Ellipse(cr, 21, 16, 2, 1.3, -0.3);
    cairo_fill(cr);
    Rgb(cr, 150, 15, 15, 0.85);
    Circle(cr, 19.5, 12.5, 1.4);
    Circle(cr, 12.5, 16.5, 1.0);
    cairo_fill(cr);
  }
  if (l.boss) {  // bone spikes on the shoulders
    for (int side = -1; side <= 1; side += 2) {
      for (int k = 0; k < 3; ++k) {
        const double bx = 16 + side * (6 + k * 2.6), by = 11.5 + k * 0.8;
        cairo_move_to(cr, bx - 1.2, by + 1);
        cairo_line_to(cr, bx + side * 0.6, by - 3.2);
        cairo_line_to(cr, bx + 1.2, by + 1);
        cairo_close_path(cr);
        if (l.ice)
          Rgb(cr, 240, 250, 255, 0.9);
        else
          Rgb(cr, 225, 215, 190);
        cairo_fill_preserve(cr);
        Outline(cr, l, 0.5);
      }
    }
  }
  // Head, pushed a little forwards, with eyes on the front side.
  const double hr = l.boss ? 5.8 : 5.0;
  Circle(cr, 16, 17.5, hr);
  Fill(cr, l, l.skin);
  cairo_fill_preserve(cr);
  Outline(cr, l, 1);
  if (!l.ice) {
    Ellipse(cr, 16, 15, hr * 0.8, hr * 0.5);  // patchy hair on the back of the head
    Rgb(cr, l.skin_dark[0], l.skin_dark[1], l.skin_dark[2], 0.9);
    cairo_fill(cr);
    Rgb(cr, l.boss ? 255 : 230, l.boss ? 40 : 30, 20);
    Circle(cr, 14, 20.6, l.boss ? 1.1 : 0.9);
    Circle(cr, 18, 20.6, l.boss ? 1.1 : 0.9);
    cairo_fill(cr);
  } else {
    Rgb(cr, 255, 255, 255, 0.9);
    cairo_set_line_width(cr, 0.6);
    for (int k = 0; k < 5; ++k) {  // frost glints
      const double a = Deg(k * 72 + 10);
      cairo_move_to(cr, 16 + std::cos(a) * 1, 17.5 + std::sin(a) * 1);
      cairo_line_to(cr, 16 + std::cos(a) * 4.5, 17.5 + std::sin(a) * 4.5);
    }
    cairo_stroke(cr);
  }
}

const Look kZombie{{135, 195, 100}, {80, 115, 58}, {125, 100, 80}, false, false};
const Look kBoss{{150, 128, 160}, {88, 70, 96}, {70, 58, 52}, true, false};

// A body lying flat, head to the right, with its blood under it.
void Lying(cairo_t* cr, const Look& l, Rng& rng, int missing, double blood) {
  // Blood pool from a few overlapping blobs.
  for (int i = 0; i < 6; ++i) {
    Circle(cr, rng.R(12, 20), rng.R(12, 20), rng.R(4, 7) * blood);
    Rgb(cr, 120, 8, 8, 0.85);
    cairo_fill(cr);
  }
  for (int i = 0; i < 5; ++i) {
    Circle(cr, rng.R(3, 29), rng.R(3, 29), rng.R(0.6, 1.4));
    Rgb(cr, 140, 10, 10, 0.9);
    cairo_fill(cr);
  }
  auto limb = [&](double x0, double y0, double x1, double y1, double wdt, const int c[3]) {
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    Rgb(cr, 20, 25, 15, 0.9);
    cairo_set_line_width(cr, wdt + 1.4);
    cairo_stroke_preserve(cr);
    Rgb(cr, c[0], c[1], c[2]);
    cairo_set_line_width(cr, wdt);
    cairo_stroke(cr);
  };
  const int boots[3] = {55, 45, 35};
  // legs (to the left), arms (spread), torso, head (right)
  const double spread = rng.R(3, 7);
  if (missing != 1) limb(13, 14, 4, 16 - spread, 3.2, boots);
  if (missing != 2) limb(13, 18, 4, 16 + spread, 3.2, boots);
  const double arm = rng.R(-3, 4);
  if (missing != 3) limb(19, 11.5, 24 + arm, 4, 2.6, l.skin);
  if (missing != 4) limb(19, 20.5, 22 - arm, 28, 2.6, l.skin);
  Ellipse(cr, 17, 16, 5.5, 7);
  Rgb(cr, l.cloth[0], l.cloth[1], l.cloth[2]);
  cairo_fill_preserve(cr);
  Rgb(cr, 20, 25, 15, 0.9);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  Rgb(cr, 150, 15, 15, 0.9);
  Circle(cr, rng.R(15, 19), rng.R(13, 19), rng.R(1.2, 2.2));
  cairo_fill(cr);
  if (missing != 5) {
    Circle(cr, 25, 16 + rng.R(-1.5, 1.5), 4.2);
    Rgb(cr, l.skin[0], l.skin[1], l.skin[2]);
    cairo_fill_preserve(cr);
    Rgb(cr, 20, 25, 15, 0.9);
    cairo_stroke(cr);
  }
}

}  // namespace

// Five 32 x 32 frames, played 0 1 2 3 4 3 2 1; shown at 16 x 16.
void PaintZombieSheet(cairo_t* cr, int, int, int) {
  for (int f = 0; f < 5; ++f) {
    cairo_save(cr);
    cairo_translate(cr, f * 32 + 16, 15);
    cairo_scale(cr, 1.15, 1.15);  // fill the frame: it is shown at half size
    cairo_translate(cr, -16, -16);
    Walker(cr, kZombie, (f - 2) / 2.0);
    cairo_restore(cr);
  }
}

// Five 64 x 64 frames of the boss; ice = 1 gives its freeze overlay.
void PaintBossSheet(cairo_t* cr, int, int, int ice) {
  Look l = kBoss;
  l.ice = ice != 0;
  for (int f = 0; f < 5; ++f) {
    cairo_save(cr);
    cairo_translate(cr, f * 64, 0);
    cairo_scale(cr, 2, 2);
    Walker(cr, l, (f - 2) / 2.0);
    cairo_restore(cr);
  }
}

// The dead boss (drawn turned by its last heading - 15): lying with its head to the right.
void PaintBossCorpse(cairo_t* cr, int, int, int) {
  Rng rng(0xB055);
  cairo_scale(cr, 2, 2);
  Lying(cr, kBoss, rng, 0, 1.3);
}

void PaintCorpse(cairo_t* cr, int, int, int index) {
  Rng rng(0xDEAD00u + uint64_t(index) * 7919u);
  const int missing[9] = {0, 0, 3, 0, 1, 0, 4, 2, 5};
  const Look looks[3] = {kZombie, {{160, 175, 110}, {95, 105, 60}, {80, 90, 120}, false, false},
                         {{110, 150, 120}, {60, 90, 70}, {120, 70, 60}, false, false}};
  Lying(cr, looks[index % 3], rng, missing[index], index >= 4 ? 1.25 : 1.0);
}

// A pale sheet ghost seen from above, its head (front) at the top.
void PaintGhost(cairo_t* cr, int, int, int) {
  auto shape = [&]() {
    cairo_move_to(cr, 6.5, 14);
    cairo_arc(cr, 16, 13, 9.5, kPi, 2 * kPi);
    cairo_line_to(cr, 25.5, 26);
    cairo_curve_to(cr, 24, 30.5, 22.5, 26.5, 21, 29.5);
    cairo_curve_to(cr, 19, 32, 18, 27, 16, 30);
    cairo_curve_to(cr, 14, 32, 13, 27, 11, 29.5);
    cairo_curve_to(cr, 9.5, 26.5, 8, 30.5, 6.5, 26);
    cairo_close_path(cr);
  };
  shape();
  Rgb(cr, 210, 235, 255, 0.35);
  cairo_set_line_width(cr, 3);
  cairo_stroke(cr);
  shape();
  cairo_pattern_t* g = cairo_pattern_create_radial(14, 11, 1, 16, 16, 16);
  cairo_pattern_add_color_stop_rgba(g, 0, 1, 1, 1, 1);
  cairo_pattern_add_color_stop_rgba(g, 1, 0.78, 0.86, 1, 0.92);
  cairo_set_source(cr, g);
  cairo_fill(cr);
  cairo_pattern_destroy(g);
  Rgb(cr, 25, 25, 60);
  Ellipse(cr, 12.5, 11.5, 1.8, 2.6);
  Ellipse(cr, 19.5, 11.5, 1.8, 2.6);
  cairo_fill(cr);
  Ellipse(cr, 16, 18, 1.6, 2.2);
  Rgb(cr, 40, 40, 80, 0.8);
  cairo_fill(cr);
}

void PaintBlood(cairo_t* cr, int, int, int) {
  Rng rng(0xB100D);
  for (int i = 0; i < 7; ++i) {
    Circle(cr, rng.R(12, 20), rng.R(12, 20), rng.R(4, 8));
    Rgb(cr, 150, 10, 10);
    cairo_fill(cr);
  }
  for (int i = 0; i < 9; ++i) {
    const double a = rng.R(0, 2 * kPi), d = rng.R(9, 14);
    Circle(cr, 16 + std::cos(a) * d, 16 + std::sin(a) * d, rng.R(0.8, 2));
    Rgb(cr, 135, 5, 5);
    cairo_fill(cr);
  }
}

}  // namespace assets
