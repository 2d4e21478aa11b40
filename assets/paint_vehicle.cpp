// The player's car and its parts. The car faces down in its file: the game
// turns it by heading - 90, so a car heading 90 (down the screen) is drawn
// unturned. Tyre, gun and bumper pictures share that facing.
#include "draw_util.h"
#include "painters.h"

namespace assets {

namespace {

struct Col {
  double r, g, b;
};
Col Mix(Col a, Col b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }
void Set(cairo_t* cr, Col c, double a = 1) { cairo_set_source_rgba(cr, c.r / 255, c.g / 255, c.b / 255, a); }

// Bumpers sit at the very ends of the 32 x 64 frame: rear at the top, front at the bottom.
void BumperPath(cairo_t* cr, bool front) { RoundRect(cr, 5, front ? 59.5 : 0.5, 22, 4, 1.8); }

void DrawBumper(cairo_t* cr, bool front, bool loose) {
  BumperPath(cr, front);
  Rgb(cr, 62, 64, 70);
  cairo_fill_preserve(cr);
  Rgb(cr, 15, 15, 18);
  cairo_set_line_width(cr, 0.8);
  cairo_stroke(cr);
  const double y = front ? 61 : 2;
  Rgb(cr, 160, 165, 175, 0.9);
  cairo_set_line_width(cr, 1);
  cairo_move_to(cr, 7, y);
  cairo_line_to(cr, 25, y);
  cairo_stroke(cr);
  if (loose) {  // torn brackets where it was bolted on
    Rgb(cr, 40, 40, 44);
    cairo_set_line_width(cr, 1.2);
    const double y0 = front ? 59.5 : 4.5, y1 = front ? 56.5 : 7.5;
    cairo_move_to(cr, 9, y0);
    cairo_line_to(cr, 8, y1);
    cairo_move_to(cr, 23, y0);
    cairo_line_to(cr, 24.5, y1);
    cairo_stroke(cr);
  }
}

}  // namespace

void PaintCar(cairo_t* cr, int, int, int stage) {
  const bool wreck = stage >= 10;
  const double dmg = wreck ? 1.0 : (stage - 1) / 8.0;
  const Col paint = wreck ? Col{58, 46, 40} : Mix({205, 32, 36}, {150, 36, 34}, dmg);

  // Body with a sideways shade so it reads round.
  RoundRect(cr, 4, 2.5, 24, 59, 7);
  cairo_pattern_t* g = cairo_pattern_create_linear(4, 0, 28, 0);
  const Col dark = Mix(paint, {0, 0, 0}, 0.45), light = Mix(paint, {255, 255, 255}, 0.18);
  cairo_pattern_add_color_stop_rgb(g, 0, dark.r / 255, dark.g / 255, dark.b / 255);
  cairo_pattern_add_color_stop_rgb(g, 0.35, light.r / 255, light.g / 255, light.b / 255);
  cairo_pattern_add_color_stop_rgb(g, 0.65, paint.r / 255, paint.g / 255, paint.b / 255);
  cairo_pattern_add_color_stop_rgb(g, 1, dark.r / 255, dark.g / 255, dark.b / 255);
  cairo_set_source(cr, g);
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(g);
  Rgb(cr, 20, 8, 8);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);

  // Side mirrors near the windscreen.
  Set(cr, Mix(paint, {0, 0, 0}, 0.3));
  cairo_rectangle(cr, 2, 38, 2.5, 2.5);
  cairo_rectangle(cr, 27.5, 38, 2.5, 2.5);
  cairo_fill(cr);

  // Roof, then the glass: a big windscreen towards the nose (bottom), a small rear window.
  RoundRect(cr, 8, 19, 16, 17, 2.5);
  Set(cr, Mix(paint, {0, 0, 0}, 0.18));
  cairo_fill(cr);
  const Col glass = wreck ? Col{20, 20, 22} : Col{70, 110, 150};
  cairo_move_to(cr, 8, 35.5);
  cairo_line_to(cr, 24, 35.5);
  cairo_line_to(cr, 26, 44);
  cairo_line_to(cr, 6, 44);
  cairo_close_path(cr);
  Set(cr, glass);
  cairo_fill_preserve(cr);
  Rgb(cr, 15, 15, 20);
  cairo_set_line_width(cr, 0.8);
  cairo_stroke(cr);
  if (!wreck) {  // reflection
    Rgb(cr, 200, 225, 245, 0.55);
    cairo_move_to(cr, 10, 37);
    cairo_line_to(cr, 14, 37);
    cairo_line_to(cr, 11, 42.5);
    cairo_line_to(cr, 8, 42.5);
    cairo_close_path(cr);
    cairo_fill(cr);
  }
  cairo_move_to(cr, 8.5, 19.5);
  cairo_line_to(cr, 23.5, 19.5);
  cairo_line_to(cr, 24.5, 14);
  cairo_line_to(cr, 7.5, 14);
  cairo_close_path(cr);
  Set(cr, glass);
  cairo_fill_preserve(cr);
  Rgb(cr, 15, 15, 20);
  cairo_stroke(cr);

  // Racing stripes along the length.
  if (!wreck) {
    Rgb(cr, 245, 245, 240, stage <= 6 ? 0.95 : 0.6);
    for (double x : {12.5, 17.5}) {
      cairo_rectangle(cr, x, 4, 2, 10);
      cairo_rectangle(cr, x, 20, 2, 15);
      cairo_rectangle(cr, x, 44.5, 2, 15);
    }
    cairo_fill(cr);
  }

  // Lights: headlights at the nose, tail lights at the back.
  const bool left_light_broken = stage >= 9;
  Rgb(cr, 255, 250, 200);
  if (!wreck) {
    if (!left_light_broken) cairo_rectangle(cr, 21.5, 57.5, 4, 2);
    cairo_rectangle(cr, 6.5, 57.5, 4, 2);
    cairo_fill(cr);
    Rgb(cr, 230, 20, 20);
    cairo_rectangle(cr, 6, 4, 3.5, 1.8);
    cairo_rectangle(cr, 22.5, 4, 3.5, 1.8);
    cairo_fill(cr);
  }

  // Damage builds up stage by stage from one fixed list, so every stage keeps the
  // marks of the one before it and the fade between two stages only adds marks.
  Rng rng(0xCA5u);
  const int marks = wreck ? 40 : int(dmg * 34);
  for (int i = 0; i < 40; ++i) {
    const double x = rng.R(6, 26), y = rng.R(5, 59), r = rng.R(1.2, 2.8), a = rng.R(0, kPi);
    const bool scratch = rng.U() < 0.4;
    if (i >= marks) continue;
    if (scratch) {
      Rgb(cr, 225, 220, 215, 0.75);
      cairo_set_line_width(cr, 0.7);
      cairo_move_to(cr, x - std::cos(a) * r * 2, y - std::sin(a) * r * 2);
      cairo_line_to(cr, x + std::cos(a) * r * 2, y + std::sin(a) * r * 2);
      cairo_stroke(cr);
    } else {
      Ellipse(cr, x, y, r, r * 0.7, a);
      Rgb(cr, 0, 0, 0, 0.45);
      cairo_fill(cr);
      Ellipse(cr, x - 0.5, y - 0.5, r * 0.6, r * 0.4, a);
      Rgb(cr, 255, 255, 255, 0.25);
      cairo_fill(cr);
    }
  }
  if (stage >= 4) {  // cracked windscreen
    Rgb(cr, 235, 240, 245, 0.9);
    cairo_set_line_width(cr, 0.6);
    const double cx = 19, cy = 40;
    for (int k = 0; k < 6; ++k) {
      const double a = Deg(k * 60 + 15);
      cairo_move_to(cr, cx, cy);
      cairo_line_to(cr, cx + std::cos(a) * 5, cy + std::sin(a) * 3.5);
    }
    cairo_stroke(cr);
  }
  if (stage >= 6) {  // crumpled bonnet
    Rgb(cr, 30, 10, 10, 0.7);
    cairo_set_line_width(cr, 0.9);
    cairo_move_to(cr, 6, 50);
    cairo_line_to(cr, 10, 48);
    cairo_line_to(cr, 14, 51);
    cairo_line_to(cr, 19, 48.5);
    cairo_line_to(cr, 23, 51);
    cairo_line_to(cr, 26, 49);
    cairo_stroke(cr);
  }
  if (stage >= 7) {  // soot from the engine fire
    for (int k = 0; k < (wreck ? 4 : 2); ++k) {
      const double cx = k % 2 ? 11 : 20, cy = k < 2 ? 51 : 28;
      cairo_pattern_t* s = cairo_pattern_create_radial(cx, cy, 0, cx, cy, 7);
      cairo_pattern_add_color_stop_rgba(s, 0, 0, 0, 0, 0.85);
      cairo_pattern_add_color_stop_rgba(s, 1, 0, 0, 0, 0);
      cairo_set_source(cr, s);
      RoundRect(cr, 4, 2.5, 24, 59, 7);
      cairo_fill(cr);
      cairo_pattern_destroy(s);
    }
  }
  if (wreck) {  // rust, smashed glass and embers
    Rng w(0x3EC4);
    for (int i = 0; i < 14; ++i) {
      Circle(cr, w.R(6, 26), w.R(5, 59), w.R(1, 2.5));
      Rgb(cr, 120, 60, 25, 0.7);
      cairo_fill(cr);
    }
    Rgb(cr, 150, 160, 170, 0.8);
    cairo_set_line_width(cr, 0.5);
    for (int i = 0; i < 6; ++i) {
      const double x = w.R(8, 24), y = w.R(36, 43);
      cairo_move_to(cr, x, y);
      cairo_line_to(cr, x + w.R(-3, 3), y + w.R(-2, 2));
    }
    cairo_stroke(cr);
    for (int i = 0; i < 5; ++i) {
      Circle(cr, w.R(8, 24), w.R(44, 58), 0.9);
      Rgb(cr, 255, w.U() < 0.5 ? 140 : 200, 30);
      cairo_fill(cr);
    }
  }
  if (stage < 9) DrawBumper(cr, true, false);
  if (stage < 8) DrawBumper(cr, false, false);
}

void PaintBumper(cairo_t* cr, int, int, int front) { DrawBumper(cr, front != 0, true); }

void PaintTire(cairo_t* cr, int, int, int) {
  RoundRect(cr, 0, 0, 4, 11, 1.2);
  Rgb(cr, 22, 22, 24);
  cairo_fill(cr);
  Rgb(cr, 70, 70, 74);
  for (int y = 1; y < 11; y += 2) cairo_rectangle(cr, 0.8, y, 2.4, 0.8);
  cairo_fill(cr);
}

// A wheel lying on its side after coming off: tyre ring around a grey rim.
void PaintTireFlat(cairo_t* cr, int, int, int) {
  Circle(cr, 5.5, 5.5, 5.4);
  Rgb(cr, 22, 22, 24);
  cairo_fill(cr);
  Rgb(cr, 75, 75, 80);
  cairo_set_line_width(cr, 0.8);
  for (int k = 0; k < 8; ++k) {
    const double a = Deg(k * 45);
    cairo_move_to(cr, 5.5 + std::cos(a) * 3.8, 5.5 + std::sin(a) * 3.8);
    cairo_line_to(cr, 5.5 + std::cos(a) * 5.2, 5.5 + std::sin(a) * 5.2);
  }
  cairo_stroke(cr);
  Circle(cr, 5.5, 5.5, 2.9);
  Rgb(cr, 165, 168, 175);
  cairo_fill(cr);
  Circle(cr, 5.5, 5.5, 1);
  Rgb(cr, 40, 40, 45);
  cairo_fill(cr);
}

// Shown at half size (8 x 32) beside the car, barrel to the nose (down).
void PaintCarGun(cairo_t* cr, int, int, int) {
  cairo_set_line_width(cr, 1.2);
  // barrel
  cairo_rectangle(cr, 6, 22, 4, 36);
  cairo_pattern_t* g = cairo_pattern_create_linear(6, 0, 10, 0);
  cairo_pattern_add_color_stop_rgb(g, 0, 0.25, 0.26, 0.28);
  cairo_pattern_add_color_stop_rgb(g, 0.5, 0.7, 0.72, 0.75);
  cairo_pattern_add_color_stop_rgb(g, 1, 0.25, 0.26, 0.28);
  cairo_set_source(cr, g);
  cairo_fill_preserve(cr);
  Rgb(cr, 10, 10, 12);
  cairo_stroke(cr);
  // cooling rings and muzzle
  for (double y : {30.0, 38.0, 46.0}) {
    cairo_rectangle(cr, 5, y, 6, 2.5);
  }
  cairo_rectangle(cr, 4.5, 56, 7, 7);
  Rgb(cr, 55, 57, 62);
  cairo_fill_preserve(cr);
  Rgb(cr, 10, 10, 12);
  cairo_stroke(cr);
  Rgb(cr, 0, 0, 0);
  cairo_rectangle(cr, 7, 60, 2, 3);
  cairo_fill(cr);
  // mount and breech
  RoundRect(cr, 1.5, 1.5, 13, 24, 3);
  cairo_set_source(cr, g);
  cairo_fill_preserve(cr);
  Rgb(cr, 10, 10, 12);
  cairo_stroke(cr);
  cairo_pattern_destroy(g);
  Rgb(cr, 200, 60, 30);
  cairo_rectangle(cr, 5, 6, 6, 3);
  cairo_fill(cr);
}

// A tracer streak, shown 2 x 16 with its bright head towards the direction of flight (down).
void PaintBullet(cairo_t* cr, int, int, int) {
  cairo_move_to(cr, 1.6, 0);
  cairo_line_to(cr, 2.4, 0);
  cairo_line_to(cr, 3.6, 27);
  cairo_arc(cr, 2, 28.5, 1.6, 0, kPi);
  cairo_line_to(cr, 0.4, 27);
  cairo_close_path(cr);
  cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, 32);
  cairo_pattern_add_color_stop_rgba(g, 0, 1, 0.7, 0.2, 0);
  cairo_pattern_add_color_stop_rgba(g, 0.7, 1, 0.8, 0.35, 0.85);
  cairo_pattern_add_color_stop_rgba(g, 0.86, 1, 1, 0.85, 1);
  cairo_pattern_add_color_stop_rgba(g, 1, 1, 1, 1, 1);
  cairo_set_source(cr, g);
  cairo_fill(cr);
  cairo_pattern_destroy(g);
}

// Drawn 4 wide and 6 to 11 long from the top, so every row looks the same.
void PaintSkidmark(cairo_t* cr, int w, int h, int) {
  const double col[4] = {0.55, 0.9, 0.9, 0.55};
  for (int x = 0; x < w; ++x) {
    Rgb(cr, 12, 12, 12, col[x]);
    cairo_rectangle(cr, x, 0, 1, h);
    cairo_fill(cr);
  }
}

// Hub sparks use the top-left 4 x 1, the bonus timer bars the whole 16 x 4.
void PaintSpark(cairo_t* cr, int w, int, int) {
  const int rows[4][3] = {{255, 255, 215}, {255, 235, 130}, {250, 210, 80}, {215, 160, 40}};
  for (int y = 0; y < 4; ++y) {
    Rgb(cr, rows[y][0], rows[y][1], rows[y][2]);
    cairo_rectangle(cr, 0, y, w, 1);
    cairo_fill(cr);
  }
}

}  // namespace assets
