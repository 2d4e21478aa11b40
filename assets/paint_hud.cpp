// Screen pictures: the bitmap font, the damage panel, the speedometer, the
// minimap, bonus pictures and banners.
#include "draw_util.h"
#include "painters.h"

#include <cstring>

namespace assets {

namespace {

// The default character table of the bitmap font, 11 rows of 11 cells.
const char* const kFontCells[121] = {
    " ", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9",
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K",
    "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U", "V",
    "W", "X", "Y", "Z", " ", " ", " ", " ", " ", " ", " ",
    "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k",
    "l", "m", "n", "o", "p", "q", "r", "s", "t", "u", "v",
    "w", "x", "y", "z", " ", " ", " ", " ", " ", " ", " ",
    ".", ",", ":", ";", "'", "\"", "-", "+", "\\", "/", "*",
    "=", "(", ")", "[", "]", "<", ">", "_", "!", "?", "#",
    "&", "$", "\xE2\x82\xAC", "%", "\xC2\xA9", "@", " ", " ", " ", " ", " ",
    " ", " ", " ", " ", " ", " ", " ", " ", " ", " ", " "};

// The face and size stay set on the context. TextPath measures with them, so this has to be called
// before it.
void Font(cairo_t* cr, double size, bool bold, bool oblique = false) {
  cairo_select_font_face(cr, "DejaVu Sans", oblique ? CAIRO_FONT_SLANT_OBLIQUE : CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
}

// Text path centred on cx, standing on baseline y, squeezed to max_w if wider.
void TextPath(cairo_t* cr, const char* s, double cx, double y, double max_w) {
  cairo_text_extents_t e;
  cairo_text_extents(cr, s, &e);
  // Text is only ever narrowed: a width of 40 with max_w 20 gives 0.5, while shorter or empty text
  // keeps 1 and avoids a division by zero.
  const double k = e.width > max_w ? max_w / e.width : 1.0;
  // The squeeze applies while the path is built and is undone before the caller strokes, so the
  // rim keeps the same width on narrowed letters.
  cairo_save(cr);
  cairo_translate(cr, cx, y);
  cairo_scale(cr, k, 1);
  // Centres the ink rather than the advance width: with bearing 1 and width 10 the pen starts at
  // -6 and the ink runs from -5 to 5.
  cairo_move_to(cr, -(e.x_bearing + e.width / 2), 0);
  cairo_text_path(cr, s);
  cairo_restore(cr);
}

// Strokes the current path first and fills over it, so about half of the line width shows outside
// the letter. The fill uses up the path.
void Outlined(cairo_t* cr, double width) {
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  Rgb(cr, 0, 0, 0, 0.75);
  cairo_set_line_width(cr, width);
  cairo_stroke_preserve(cr);
  Rgb(cr, 255, 255, 255);
  cairo_fill(cr);
}

// Paints from back to front: fuse, cap, ball, then spark, so the ball hides the lower part of the
// cap. The shape scales with r, but the line widths and the spark do not. The spark sits at cx +
// 1.3r, cy - 1.45r, which callers must leave room for.
void BombShape(cairo_t* cr, double cx, double cy, double r) {
  // fuse towards the upper right
  cairo_move_to(cr, cx + r * 0.6, cy - r * 0.75);
  cairo_curve_to(cr, cx + r * 0.9, cy - r * 1.3, cx + r * 1.2, cy - r * 1.0, cx + r * 1.3, cy - r * 1.45);
  Rgb(cr, 120, 85, 45);
  cairo_set_line_width(cr, 1.5);
  cairo_stroke(cr);
  cairo_save(cr);
  cairo_translate(cr, cx + r * 0.62, cy - r * 0.62);
  // The rotation is needed only while the rectangle is added; the path keeps its turned corners
  // after the restore and is filled then.
  cairo_rotate(cr, Deg(45));
  cairo_rectangle(cr, -r * 0.3, -r * 0.3, r * 0.6, r * 0.42);
  cairo_restore(cr);
  Rgb(cr, 90, 90, 95);
  cairo_fill(cr);
  Circle(cr, cx, cy, r);
  // The inner circle is shifted up and to the left, which puts the highlight there and makes the
  // disc look round.
  cairo_pattern_t* g = cairo_pattern_create_radial(cx - r * 0.35, cy - r * 0.35, r * 0.1, cx, cy, r);
  cairo_pattern_add_color_stop_rgb(g, 0, 0.55, 0.55, 0.6);
  cairo_pattern_add_color_stop_rgb(g, 0.5, 0.15, 0.15, 0.17);
  cairo_pattern_add_color_stop_rgb(g, 1, 0.03, 0.03, 0.04);
  cairo_set_source(cr, g);
  cairo_fill(cr);
  cairo_pattern_destroy(g);
  // spark
  const double sx = cx + r * 1.3, sy = cy - r * 1.45;
  Rgb(cr, 255, 200, 40);
  cairo_set_line_width(cr, 1);
  // Each line runs through the centre, so four lines at 45 degree steps give eight rays.
  for (int k = 0; k < 4; ++k) {
    const double a = Deg(k * 45);
    cairo_move_to(cr, sx - std::cos(a) * 2.5, sy - std::sin(a) * 2.5);
    cairo_line_to(cr, sx + std::cos(a) * 2.5, sy + std::sin(a) * 2.5);
  }
  cairo_stroke(cr);
  Circle(cr, sx, sy, 1.2);
  Rgb(cr, 255, 255, 220);
  cairo_fill(cr);
}

// x, y is the top-left corner of the whole round. The upper 30 % of h is the bullet and the rest
// the case: h 18 gives 5.4 and 12.6.
void Cartridge(cairo_t* cr, double x, double y, double w, double h) {
  const double tip = h * 0.3;
  cairo_move_to(cr, x, y + tip);
  cairo_curve_to(cr, x, y + tip * 0.2, x + w / 2 - w * 0.1, y, x + w / 2, y);
  cairo_curve_to(cr, x + w / 2 + w * 0.1, y, x + w, y + tip * 0.2, x + w, y + tip);
  cairo_close_path(cr);
  Rgb(cr, 190, 105, 55);
  cairo_fill_preserve(cr);
  Rgb(cr, 40, 25, 10);
  cairo_set_line_width(cr, 0.6);
  cairo_stroke(cr);
  cairo_rectangle(cr, x, y + tip, w, h - tip);
  // The gradient runs across the width only, so its y values do not matter; the bright stop left
  // of the middle makes the case look like a cylinder.
  cairo_pattern_t* g = cairo_pattern_create_linear(x, 0, x + w, 0);
  cairo_pattern_add_color_stop_rgb(g, 0, 0.6, 0.45, 0.12);
  cairo_pattern_add_color_stop_rgb(g, 0.4, 0.98, 0.85, 0.45);
  cairo_pattern_add_color_stop_rgb(g, 1, 0.6, 0.45, 0.12);
  cairo_set_source(cr, g);
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(g);
  Rgb(cr, 40, 25, 10);
  cairo_stroke(cr);
}

// Draws in the source colour the caller has set. The arms and twigs form one path with a single
// stroke, so a translucent colour would not build up where they cross.
void Snowflake(cairo_t* cr, double cx, double cy, double r, double width) {
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_width(cr, width);
  for (int k = 0; k < 6; ++k) {
    // The -90 makes the first arm point straight up, as y grows downwards.
    const double a = Deg(k * 60 - 90), c = std::cos(a), s = std::sin(a);
    cairo_move_to(cr, cx, cy);
    cairo_line_to(cr, cx + c * r, cy + s * r);
    // Two pairs of twigs per arm, the outer pair shorter: with r 12 they start at 5.4 and 8.64 and
    // are 3.84 and 2.64 long.
    for (double t : {0.45, 0.72}) {
      const double bx = cx + c * r * t, by = cy + s * r * t, l = r * (t < 0.5 ? 0.32 : 0.22);
      for (int side = -1; side <= 1; side += 2) {
        const double b = a + side * Deg(50);
        cairo_move_to(cr, bx, by);
        cairo_line_to(cr, bx + std::cos(b) * l, by + std::sin(b) * l);
      }
    }
  }
  cairo_stroke(cr);
}

void Tile(cairo_t* cr) {
  cairo_pattern_t* g = cairo_pattern_create_radial(16, 14, 2, 16, 16, 22);
  cairo_pattern_add_color_stop_rgb(g, 0, 0.93, 0.93, 0.9);
  cairo_pattern_add_color_stop_rgb(g, 1, 0.7, 0.7, 0.66);
  cairo_set_source(cr, g);
  // Paints everything inside the clip, not a rectangle, so it must come before the symbol and
  // leaves no transparent texel.
  cairo_paint(cr);
  cairo_pattern_destroy(g);
  // The half-pixel inset puts the one-pixel line exactly on the outermost texels; on whole
  // coordinates it would blur over two.
  cairo_rectangle(cr, 0.5, 0.5, 31, 31);
  Rgb(cr, 50, 50, 50);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
}

}  // namespace

// 11 x 11 cells of 22 x 22 at (23c + 1, 23r + 1); white on transparent so the
// text colour tints it, with a dark rim that keeps letters readable on any ground.
void PaintFont(cairo_t* cr, int, int, int) {
  Font(cr, 17, true);
  for (int i = 0; i < 121; ++i) {
    const char* s = kFontCells[i];
    // Blank cells are skipped and stay fully transparent.
    if (std::strcmp(s, " ") == 0) continue;
    // Cell 14 is column 3 of row 1, so "D" starts at (70, 24).
    const double x = 23 * (i % 11) + 1, y = 23 * (i / 11) + 1;
    cairo_save(cr);
    // Keeps tall or wide glyphs out of the neighbouring cells, which are one texel away.
    cairo_rectangle(cr, x, y, 22, 22);
    cairo_clip(cr);
    // The baseline at 17 of 22 leaves five texels for descenders. A width of 19 plus 1.1 of rim on
    // each side makes 21.2 and still fits the cell.
    TextPath(cr, s, x + 11, y + 17, 19);
    Outlined(cr, 2.2);
    cairo_restore(cr);
  }
}

void PaintSteeringWheel(cairo_t* cr, int, int, int) {
  cairo_set_line_width(cr, 5);
  // Left, right and down, because y grows downwards. The spokes are drawn first so that the rim,
  // which covers radii 22.5 to 30.5, hides their ends at 26.
  for (double a : {180.0, 0.0, 90.0}) {  // spokes
    cairo_move_to(cr, 32, 32);
    cairo_line_to(cr, 32 + std::cos(Deg(a)) * 26, 32 + std::sin(Deg(a)) * 26);
  }
  Rgb(cr, 110, 112, 118);
  cairo_stroke(cr);
  Circle(cr, 32, 32, 26.5);
  cairo_set_line_width(cr, 8);
  Rgb(cr, 30, 30, 34);
  // The path is kept for a second, thinner stroke, which leaves a light line along the middle of
  // the dark rim.
  cairo_stroke_preserve(cr);
  cairo_set_line_width(cr, 2);
  Rgb(cr, 90, 90, 96);
  cairo_stroke(cr);
  Circle(cr, 32, 32, 8);
  Rgb(cr, 60, 60, 66);
  cairo_fill(cr);
  Circle(cr, 32, 32, 3.5);
  Rgb(cr, 200, 30, 30);
  cairo_fill(cr);
}

void PaintArrow(cairo_t* cr, int, int, int) {
  cairo_move_to(cr, 16, 2);
  cairo_line_to(cr, 29, 16);
  cairo_line_to(cr, 21, 16);
  cairo_line_to(cr, 21, 30);
  cairo_line_to(cr, 11, 30);
  cairo_line_to(cr, 11, 16);
  cairo_line_to(cr, 3, 16);
  cairo_close_path(cr);
  Rgb(cr, 255, 210, 40);
  cairo_fill_preserve(cr);
  Rgb(cr, 40, 30, 0);
  cairo_set_line_width(cr, 1.5);
  cairo_stroke(cr);
}

// The whole playing area at 64 / 2816 of its size: the ring of ground with the
// fence at the edge, the kerb line, and the field of asphalt tiles.
void PaintMinimap(cairo_t* cr, int w, int, int) {
  // With w 64 one texel stands for 44 units, so the kerb falls at 3.3, the field starts at 5.8 and
  // it ends at 58.2.
  const double k = w / 2816.0;
  Rgb(cr, 50, 85, 40);
  cairo_paint(cr);
  const double kerb = (256 - 110) * k, field0 = 256 * k, field1 = (256 + 2304) * k;
  cairo_rectangle(cr, kerb, kerb, w - 2 * kerb, w - 2 * kerb);
  Rgb(cr, 200, 50, 45);
  cairo_fill(cr);
  // Covers the red square except for a one-texel frame, and that frame is the kerb line.
  cairo_rectangle(cr, kerb + 1, kerb + 1, w - 2 * kerb - 2, w - 2 * kerb - 2);
  Rgb(cr, 95, 95, 100);
  cairo_fill(cr);
  cairo_rectangle(cr, field0, field0, field1 - field0, field1 - field0);
  Rgb(cr, 118, 118, 124);
  cairo_fill(cr);
  Rgb(cr, 150, 150, 155, 0.6);
  cairo_set_line_width(cr, 0.5);
  // The field is 2304 / 256 = 9 tiles across, so eight inner lines in each direction are enough.
  for (int i = 1; i < 9; ++i) {
    const double p = (256 + i * 256) * k;
    cairo_move_to(cr, p, field0);
    cairo_line_to(cr, p, field1);
    cairo_move_to(cr, field0, p);
    cairo_line_to(cr, field1, p);
  }
  cairo_stroke(cr);
  cairo_rectangle(cr, 0.5, 0.5, w - 1, w - 1);
  Rgb(cr, 220, 220, 220);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
}

// Damage panel background, shown 64 x 64 at 30 %.
void PaintHpMain(cairo_t* cr, int, int, int) {
  RoundRect(cr, 0.5, 0.5, 31, 31, 5);
  Rgb(cr, 35, 38, 48);
  cairo_fill_preserve(cr);
  Rgb(cr, 210, 210, 220);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
}

// The car facing up, white so the health tint colours it; its tyres and guns are
// separate pictures drawn at the wheel and gun places around it.
void PaintHpCar(cairo_t* cr, int, int, int) {
  // The half-texel position and size put the car's edges on texel centres, where its thin outline
  // stays sharp.
  RoundRect(cr, 10.5, 1.5, 11, 29, 3.5);
  Rgb(cr, 245, 245, 245);
  cairo_fill_preserve(cr);
  Rgb(cr, 120, 120, 120);
  cairo_set_line_width(cr, 0.8);
  cairo_stroke(cr);
  Rgb(cr, 150, 150, 150);
  cairo_move_to(cr, 12, 9);
  cairo_line_to(cr, 20, 9);
  cairo_line_to(cr, 19.5, 12);
  cairo_line_to(cr, 12.5, 12);
  cairo_close_path(cr);
  cairo_rectangle(cr, 12.5, 22, 7, 2);
  cairo_fill(cr);
}

// 3 x 7 with rounded corners; the guns use its top-left 2 x 6.
void PaintHpTire(cairo_t* cr, int w, int h, int) {
  Rgb(cr, 255, 255, 255);
  cairo_paint(cr);
  // Painting over white cannot make a texel transparent, so the four corner texels are erased with
  // CLEAR. OVER must come back, or later drawing on this context would erase as well.
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  for (int x : {0, w - 1})
    for (int y : {0, h - 1}) cairo_rectangle(cr, x, y, 1, 1);
  cairo_fill(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
}

// Speedometer, 90 x 60, pivot at the middle of the bottom edge (45, 60).
// Speed v sits at travel angle -180 + 18v: 0 on the left, 5 straight up, 10 on the right.
void PaintSmeterMain(cairo_t* cr, int, int, int) {
  cairo_move_to(cr, 5, 60);
  // Cairo angles grow clockwise on screen, so going from pi to 2 pi passes over the top and gives
  // the upper half disc.
  cairo_arc(cr, 45, 60, 40, kPi, 2 * kPi);
  cairo_close_path(cr);
  Rgb(cr, 14, 16, 24, 0.9);
  cairo_fill_preserve(cr);
  Rgb(cr, 225, 225, 230);
  cairo_set_line_width(cr, 1.4);
  cairo_stroke(cr);
  // v counts half units of speed, 9 degrees each. Even values are whole speeds and get the longer,
  // thicker ticks; from v = 16, speed 8, the ticks are red.
  for (int v = 0; v <= 20; ++v) {
    const double a = Deg(-180 + 9 * v), major = v % 2 == 0;
    const double r0 = major ? 30 : 34;
    cairo_move_to(cr, 45 + std::cos(a) * r0, 60 + std::sin(a) * r0);
    cairo_line_to(cr, 45 + std::cos(a) * 38.5, 60 + std::sin(a) * 38.5);
    if (v >= 16)
      Rgb(cr, 240, 60, 40);
    else
      Rgb(cr, 240, 240, 240);
    cairo_set_line_width(cr, major ? 1.6 : 0.9);
    cairo_stroke(cr);
  }
  Font(cr, 7.5, true);
  for (int v = 0; v <= 10; v += 2) {
    char s[12];
    std::snprintf(s, sizeof s, "%d", v);
    const double a = Deg(-180 + 18 * v);
    // The + 3 lowers the baseline so the digits sit around their point. The cap at 56 matters at
    // both ends: for 0 the sum is 63, below the picture, while for 2 it is about 50.
    TextPath(cr, s, 45 + std::cos(a) * 22, std::min(56.0, 60 + std::sin(a) * 22 + 3), 12);
    Rgb(cr, 235, 235, 240);
    cairo_fill(cr);
  }
  // The centre lies on the bottom edge, so half a hub is enough.
  cairo_arc(cr, 45, 60, 4.5, kPi, 2 * kPi);
  Rgb(cr, 180, 180, 185);
  cairo_fill(cr);
}

// The tip is at (2.5, 0) and the blunt end at y 35, symmetric about x 2.5, so the needle points
// straight up before it is turned.
void PaintSmeterArrow(cairo_t* cr, int, int, int) {
  cairo_move_to(cr, 1, 35);
  cairo_line_to(cr, 4, 35);
  cairo_line_to(cr, 3.1, 3);
  cairo_line_to(cr, 2.5, 0);
  cairo_line_to(cr, 1.9, 3);
  cairo_close_path(cr);
  Rgb(cr, 245, 45, 20);
  cairo_fill(cr);
  Rgb(cr, 255, 190, 150);
  cairo_rectangle(cr, 2.2, 6, 0.6, 26);
  cairo_fill(cr);
}

// The upper half ring; turned clockwise by engine power x 18 about the pivot, what
// stays above the pivot shades the speeds the car cannot reach.
void PaintSmeterMax(cairo_t* cr, int, int, int) {
  // The outer arc runs clockwise and the inner one back, so closing the path gives a band. Turned
  // by power 4, which is 72 degrees, it leaves speeds 0 to 4 clear and shades 4 to 10.
  cairo_new_sub_path(cr);
  cairo_arc(cr, 45, 60, 39, kPi, 2 * kPi);
  cairo_arc_negative(cr, 45, 60, 12, 2 * kPi, kPi);
  cairo_close_path(cr);
  Rgb(cr, 225, 35, 25, 0.9);
  cairo_fill(cr);
}

void PaintSmeterTurbo(cairo_t* cr, int, int, int) {
  // Same outline as the dial in PaintSmeterMain, so the glow lies exactly over it; the gradient is
  // centred on the pivot.
  cairo_move_to(cr, 5, 60);
  cairo_arc(cr, 45, 60, 40, kPi, 2 * kPi);
  cairo_close_path(cr);
  cairo_pattern_t* g = cairo_pattern_create_radial(45, 60, 0, 45, 60, 40);
  cairo_pattern_add_color_stop_rgba(g, 0, 1, 1, 0.85, 1);
  cairo_pattern_add_color_stop_rgba(g, 0.5, 0.4, 0.85, 1, 0.9);
  cairo_pattern_add_color_stop_rgba(g, 1, 0.1, 0.4, 1, 0.8);
  cairo_set_source(cr, g);
  cairo_fill(cr);
  cairo_pattern_destroy(g);
  Font(cr, 10, true, true);
  TextPath(cr, "TURBO", 45, 54, 40);
  Rgb(cr, 255, 255, 255);
  cairo_fill(cr);
}

// Nitro gauge along the outer rim; the game shows its columns 0 .. nitro / 6.
void PaintSmeterTurbobar(cairo_t* cr, int, int, int) {
  cairo_new_sub_path(cr);
  // The band from radius 41 to 45 lies just outside the dial's radius of 40 and touches the left
  // and right edges of the picture.
  cairo_arc(cr, 45, 60, 45, kPi, 2 * kPi);
  cairo_arc_negative(cr, 45, 60, 41, 2 * kPi, kPi);
  cairo_close_path(cr);
  cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 90, 0);
  cairo_pattern_add_color_stop_rgb(g, 0, 0.1, 0.35, 1);
  cairo_pattern_add_color_stop_rgb(g, 0.6, 0.25, 0.85, 1);
  cairo_pattern_add_color_stop_rgb(g, 1, 0.85, 1, 1);
  cairo_set_source(cr, g);
  cairo_fill(cr);
  cairo_pattern_destroy(g);
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);  // segment gaps
  cairo_set_line_width(cr, 1);
  // Nineteen cuts make twenty segments of 9 degrees. They run from radius 40 to 46, past both
  // edges of the band, so no sliver is left joining two segments.
  for (int k = 1; k < 20; ++k) {
    const double a = Deg(-180 + 9 * k);
    cairo_move_to(cr, 45 + std::cos(a) * 40, 60 + std::sin(a) * 40);
    cairo_line_to(cr, 45 + std::cos(a) * 46, 60 + std::sin(a) * 46);
  }
  cairo_stroke(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
}

// Builds the spanner in its own layer, paints it, then reads the target back to make a rim from
// its alpha. The target must therefore be an image surface that starts out transparent, as
// anything already on it would get a rim too.
void PaintToolRepair(cairo_t* cr, int, int, int) {
  cairo_save(cr);
  cairo_translate(cr, 16, 16);
  cairo_rotate(cr, Deg(-45));
  // open-ended spanner: handle plus a head with a notch at each end
  RoundRect(cr, -2.6, -9, 5.2, 18, 1.5);
  Circle(cr, 0, -10.5, 5.2);
  Circle(cr, 0, 10.5, 4.4);
  // With the winding rule the overlapping handle and heads merge into one body; the even-odd rule
  // would punch holes where they overlap.
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  cairo_path_t* body = cairo_copy_path(cr);
  cairo_new_path(cr);
  // The group gives CLEAR a layer of its own, so cutting the notches does not erase what is
  // already on the target.
  cairo_push_group(cr);
  cairo_append_path(cr, body);
  cairo_pattern_t* g = cairo_pattern_create_linear(-5, 0, 5, 0);
  cairo_pattern_add_color_stop_rgb(g, 0, 0.55, 0.57, 0.62);
  cairo_pattern_add_color_stop_rgb(g, 0.45, 0.93, 0.94, 0.97);
  cairo_pattern_add_color_stop_rgb(g, 1, 0.5, 0.52, 0.58);
  cairo_set_source(cr, g);
  cairo_fill(cr);
  cairo_pattern_destroy(g);
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  // The notches reach past the heads so that they are open: the upper head ends at -15.7 and its
  // notch at -16.5, the lower ones at 14.9 and 15.5.
  cairo_rectangle(cr, -1.9, -16.5, 3.8, 6.5);
  cairo_rectangle(cr, -1.5, 11.5, 3, 4);
  cairo_fill(cr);
  cairo_pop_group_to_source(cr);
  cairo_paint(cr);
  cairo_restore(cr);
  cairo_path_destroy(body);
  // a dark rim around whatever was painted, for the field
  cairo_surface_t* target = cairo_get_target(cr);
  cairo_surface_flush(target);
  // A separate copy of the pixels, so the rim is worked out from the spanner alone.
  Image img = FromSurface(target);
  Image rim(img.w, img.h);
  for (int y = 0; y < img.h; ++y)
    for (int x = 0; x < img.w; ++x) {
      // Takes the strongest alpha in the 3 x 3 block around the texel, which grows the shape by
      // one texel. Next to an opaque texel the rim gets 255 * 0.9 = 229, and neighbours outside
      // the picture are skipped.
      int best = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = x + dx, ny = y + dy;
          if (nx >= 0 && ny >= 0 && nx < img.w && ny < img.h) best = std::max(best, int(img.At(nx, ny)[3]));
        }
      uint8_t* o = rim.At(x, y);
      o[0] = 25, o[1] = 25, o[2] = 35, o[3] = uint8_t(best * 0.9);
    }
  cairo_save(cr);
  // Puts the rim under the existing pixels, so it shows only where they are not opaque. The turn
  // was undone above; the rim is in texels and needs the caller's matrix to be the identity.
  cairo_set_operator(cr, CAIRO_OPERATOR_DEST_OVER);
  PaintImage(cr, rim);
  cairo_restore(cr);
}

void PaintToolNitro(cairo_t* cr, int, int, int) {
  RoundRect(cr, 10.5, 1.5, 11, 3.5, 1);  // valve
  Rgb(cr, 60, 60, 66);
  cairo_fill(cr);
  cairo_rectangle(cr, 13.5, 4.5, 5, 4);  // neck
  Rgb(cr, 150, 150, 158);
  cairo_fill_preserve(cr);
  Rgb(cr, 20, 20, 30);
  cairo_set_line_width(cr, 0.8);
  cairo_stroke(cr);
  // Drawn after the valve and neck; it starts at y 8 and so covers the end of the neck at 8.5.
  RoundRect(cr, 9.5, 8, 13, 22.5, 4);
  cairo_pattern_t* g = cairo_pattern_create_linear(9.5, 0, 22.5, 0);
  cairo_pattern_add_color_stop_rgb(g, 0, 0.08, 0.2, 0.6);
  cairo_pattern_add_color_stop_rgb(g, 0.4, 0.35, 0.6, 1);
  cairo_pattern_add_color_stop_rgb(g, 1, 0.06, 0.15, 0.5);
  cairo_set_source(cr, g);
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(g);
  Rgb(cr, 10, 15, 40);
  cairo_set_line_width(cr, 1.2);
  cairo_stroke(cr);
  // Half a texel narrower than the bottle on each side, so the blue still shows beside the label.
  cairo_rectangle(cr, 10, 14, 12, 9);
  Rgb(cr, 245, 245, 245);
  cairo_fill(cr);
  Font(cr, 8.5, true);
  TextPath(cr, "N", 16, 21.8, 10);
  Rgb(cr, 200, 30, 30);
  cairo_fill(cr);
}

void PaintToolBomb(cairo_t* cr, int, int, int) {
  // The pale ring covers radii 10.25 to 11.75, just outside the ball of radius 10, and sets the
  // dark ball off from a dark ground.
  Circle(cr, 14, 18, 11);
  Rgb(cr, 230, 230, 230, 0.7);
  cairo_set_line_width(cr, 1.5);
  cairo_stroke(cr);
  // Placed left of and below the middle because the spark lands at (27, 3.5).
  BombShape(cr, 14, 18, 10);
}

void PaintToolBullets(cairo_t* cr, int, int, int) {
  // The middle round starts 1.5 higher and is 1.5 longer than the others, so all three stand on y
  // 14.5.
  for (int i = 0; i < 3; ++i) Cartridge(cr, 1 + i * 5, 2 + (i == 1 ? 0 : 1.5), 4, 12.5 - (i == 1 ? 0 : 1.5));
}

// "FREEZE" (icy) or "NITRO" (fiery, leaning forwards), 256 x 64.
void PaintBanner(cairo_t* cr, int w, int h, int nitro) {
  const char* word = nitro ? "NITRO" : "FREEZE";
  Font(cr, 52, true, nitro != 0);
  // The limit of w - 20 leaves ten texels on each side, enough for the halo, which reaches 4.5
  // beyond the letters.
  TextPath(cr, word, w / 2.0, h - 12, w - 20);
  // Each stroke uses up the path, so a copy is added again for the dark edge and for the fill. The
  // layers go from widest to narrowest, each leaving the rim of the one before visible.
  cairo_path_t* path = cairo_copy_path(cr);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  if (nitro)
    Rgb(cr, 255, 120, 20, 0.35);
  else
    Rgb(cr, 180, 230, 255, 0.45);
  cairo_set_line_width(cr, 9);
  cairo_stroke(cr);
  cairo_append_path(cr, path);
  if (nitro)
    Rgb(cr, 60, 15, 0);
  else
    Rgb(cr, 10, 40, 95);
  cairo_set_line_width(cr, 4);
  cairo_stroke(cr);
  cairo_append_path(cr, path);
  cairo_pattern_t* g = cairo_pattern_create_linear(0, 8, 0, h - 8);
  if (nitro) {
    cairo_pattern_add_color_stop_rgb(g, 0, 1, 0.98, 0.7);
    cairo_pattern_add_color_stop_rgb(g, 0.5, 1, 0.7, 0.15);
    cairo_pattern_add_color_stop_rgb(g, 1, 0.85, 0.2, 0.05);
  } else {
    cairo_pattern_add_color_stop_rgb(g, 0, 1, 1, 1);
    cairo_pattern_add_color_stop_rgb(g, 0.5, 0.6, 0.85, 1);
    cairo_pattern_add_color_stop_rgb(g, 1, 0.2, 0.5, 0.9);
  }
  cairo_set_source(cr, g);
  cairo_fill(cr);
  cairo_pattern_destroy(g);
  cairo_path_destroy(path);
  if (!nitro) {  // icicles under the word
    // The fixed seed gives the same icicles on each run. They hang from one texel above the
    // baseline, so their tops meet the letters.
    Rng rng(0x1C1C);
    Rgb(cr, 220, 240, 255, 0.9);
    for (int i = 0; i < 9; ++i) {
      const double x = 30 + i * 24 + rng.R(-4, 4), len = rng.R(4, 8);
      cairo_move_to(cr, x - 2, h - 13);
      cairo_line_to(cr, x + 2, h - 13);
      cairo_line_to(cr, x, h - 13 + len);
      cairo_close_path(cr);
    }
    cairo_fill(cr);
  } else {  // speed streaks behind the word
    Rgb(cr, 255, 180, 60, 0.7);
    cairo_set_line_width(cr, 2);
    // Each streak ends two texels further left than the one above, at 14, 12, 10 and 8, which
    // follows the forward slant of the letters.
    for (int i = 0; i < 4; ++i) {
      const double y = 18 + i * 9;
      cairo_move_to(cr, 2, y);
      cairo_line_to(cr, 14 - i * 2, y);
    }
    cairo_stroke(cr);
  }
}

// Opaque 32 x 32 icons for the right-hand column. The bullet icon leaves its
// top-right corner clear: the game writes the bullet count there in black.
void PaintBonusIcon(cairo_t* cr, int, int, int which) {
  // Has to come first, since it paints over the whole picture.
  Tile(cr);
  switch (which) {
    case 0:
      BombShape(cr, 14, 18, 9);
      break;
    case 1:
      Rgb(cr, 20, 70, 160);
      // The wide dark flake goes under a narrow light one, which leaves a dark edge of 0.65 on
      // both sides of each arm.
      Snowflake(cr, 16, 16, 12, 2.2);
      Rgb(cr, 140, 200, 255);
      Snowflake(cr, 16, 16, 12, 0.9);
      break;
    // Any value other than 0 and 1 gives the bullets. They fill x 3.5 to 20.5 and y 11 to 29,
    // which keeps the top-right corner free.
    default:
      for (int i = 0; i < 3; ++i) Cartridge(cr, 3.5 + i * 6, 11, 5, 18);
      break;
  }
}

}  // namespace assets
