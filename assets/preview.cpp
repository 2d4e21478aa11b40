/*
 * Builds one PNG for checking textures by eye: a mock game frame at the top and a labelled grid of
 * the loaded pictures below. WriteContactSheet first lays out the grid to learn the height, then
 * draws the frame through MockScreen and the grid itself, and saves the result. MockScreen
 * describes its draws as Sprite values, which Painter maps to Cairo transforms, looking pictures
 * up by file name and caching a tinted surface for repeated use. The entries must therefore
 * include the files the frame names, and must stay alive while it is drawn. Draw order is layer
 * order throughout.
 */
#include "preview.h"

#include "draw_util.h"

#include <cstring>
#include <map>
#include <string>

namespace assets {

namespace {

// Draws a region of a picture the way the engine's Draw does: the region is scaled
// about its top-left corner (factor = scale / right or bottom edge of the region),
// turned clockwise about its centre, moved to (x, y), tinted and faded.
struct Sprite {
  // w, h, src_x and src_y are in texels, rot is in degrees and alpha in percent. scale_w = 0 means
  // unscaled, and scale_h is then ignored.
  double x = 0, y = 0, w = 0, h = 0, rot = 0, alpha = 100, src_x = 0, src_y = 0, scale_w = 0, scale_h = 0;
  // The pivot, measured from the sprite's top-left corner in screen pixels after scaling. cx = -1
  // picks the centre for both axes, so cy counts only when cx is set.
  double cx = -1, cy = -1;
  // Multiplies the colour channels; 255 leaves a channel unchanged.
  int tint[3] = {255, 255, 255};
};

// Borrows the Cairo context and the loaded images, but owns the tinted surfaces it creates.
class Painter {
 public:
  Painter(cairo_t* cr, const std::vector<SheetEntry>& entries) : cr_(cr) {
    // Stores addresses, not copies, so the entries must outlive the Painter. If a file name occurs
    // twice, the later entry wins.
    for (const SheetEntry& e : entries) images_[e.pic->file] = &e.loaded;
  }
  // Each cached surface holds one reference, released here.
  ~Painter() {
    for (auto& [k, s] : surfaces_) cairo_surface_destroy(s);
  }

  void Draw(const char* file, const Sprite& s) {
    // Throws std::out_of_range if the entries lack this file.
    const Image* img = images_.at(file);
    const double right = s.src_x + s.w, bottom = s.src_y + s.h;
    // The divisor is the region's far edge, not its width, so scale_w must grow with src_x. With
    // src_x = 0, a 32-wide region and scale_w = 24 give 0.75. A negative scale_w mirrors the
    // picture.
    const double fx = s.scale_w == 0 ? 1 : s.scale_w / right, fy = s.scale_w == 0 ? 1 : s.scale_h / bottom;
    const double ccx = s.cx == -1 ? (right - s.src_x) / 2 * fx : s.cx;
    const double ccy = s.cx == -1 ? (bottom - s.src_y) / 2 * fy : s.cy;
    cairo_surface_t* surf = Surface(file, *img, s.tint);
    cairo_save(cr_);
    // Cairo applies the last transform to a point first: scale, shift the pivot to the origin,
    // turn, then move into place. Changing this order would scale the pivot or swing the sprite
    // around the wrong point.
    cairo_translate(cr_, s.x + ccx, s.y + ccy);
    cairo_rotate(cr_, Deg(s.rot));
    cairo_translate(cr_, -ccx, -ccy);
    cairo_scale(cr_, fx, fy);
    // The clip is set in texel units after scaling, and keeps the neighbouring cells of a sheet
    // from being painted.
    cairo_rectangle(cr_, 0, 0, s.w, s.h);
    cairo_clip(cr_);
    // Shifts the picture so that texel (src_x, src_y) lands on the region's corner.
    cairo_set_source_surface(cr_, surf, -s.src_x, -s.src_y);
    // The filter belongs to the current source, so it has to be set after the source.
    cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_BILINEAR);
    // Rounds the percentage to a byte step first: 95 gives 242.25, hence 242 / 255.
    cairo_paint_with_alpha(cr_, std::round(255.0 / 100 * s.alpha) / 255.0);
    cairo_restore(cr_);
  }

  // Bitmap-font text: fixed 22-pixel pitch, cells of the default layout.
  void Text(const char* text, double x, double y, int r, int g, int b) {
    // A character's position here is its cell number, counted along rows of 11. The runs of spaces
    // are padding that starts the lower-case letters at cell 44 and the punctuation at cell 77,
    // both at the beginning of a row.
    static const char* order =
        " 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ       abcdefghijklmnopqrstuvwxyz       .,:;'\"-+\\/*=()[]<>_!?#&$";
    for (size_t i = 0; text[i]; ++i) {
      const char* p = std::strchr(order, text[i]);
      // Characters not in the list fall back to cell 0, the same cell as a space.
      const int k = p ? int(p - order) : 0;
      Sprite s;
      s.x = x + i * 22, s.y = y, s.w = 22, s.h = 22;
      // Cells are 23 texels apart with a 1-texel margin. 'S' is cell 29, so column 7 and row 2,
      // which gives src_x = 162 and src_y = 47.
      s.src_x = 23 * (k % 11) + 1, s.src_y = 23 * (k / 11) + 1;
      s.scale_w = 22 + s.src_x, s.scale_h = 22 + s.src_y;  // unscaled
      s.tint[0] = r, s.tint[1] = g, s.tint[2] = b;
      Draw("font_default.dds", s);
    }
  }

 private:
  // Returns a surface that the cache still owns; the caller must not destroy it. The key joins
  // name and tint, as in "car1.dds/255,255,255", so the same picture in two tints takes two
  // surfaces.
  cairo_surface_t* Surface(const char* file, const Image& img, const int tint[3]) {
    const std::string key = std::string(file) + "/" + std::to_string(tint[0]) + "," +
                            std::to_string(tint[1]) + "," + std::to_string(tint[2]);
    auto it = surfaces_.find(key);
    if (it != surfaces_.end()) return it->second;
    // Tints a copy, because the loaded image is shared with the other tints and with the grid.
    // Alpha is left alone: a colour byte of 200 under tint 205 becomes 160.
    Image t = img;
    for (size_t i = 0; i < t.rgba.size(); i += 4)
      for (int c = 0; c < 3; ++c) t.rgba[i + c] = uint8_t(t.rgba[i + c] * tint[c] / 255);
    cairo_surface_t* s = ToSurface(t);
    surfaces_[key] = s;
    return s;
  }

  cairo_t* cr_;
  std::map<std::string, const Image*> images_;
  std::map<std::string, cairo_surface_t*> surfaces_;
};

// The offset convention of the game: angle 0 points up.
void PlaceAt(double cx, double cy, double angle, double dist, double* x, double* y) {
  *x = cx + dist * std::cos(Deg(angle - 90));
  *y = cy + dist * std::sin(Deg(angle - 90));
}

// Shorthand in the argument order of Sprite, with the scale pair last. The pivot keeps its
// default, so sprites that turn about another point set cx and cy afterwards.
Sprite S(double x, double y, double w, double h, double rot = 0, double alpha = 100, double src_x = 0,
         double src_y = 0, double scale_w = 0, double scale_h = 0) {
  Sprite s;
  s.x = x, s.y = y, s.w = w, s.h = h, s.rot = rot, s.alpha = alpha;
  s.src_x = src_x, s.src_y = src_y, s.scale_w = scale_w, s.scale_h = scale_h;
  return s;
}

// Works on a copy, so the sprite passed in keeps its own tint.
Sprite Tinted(Sprite s, int r, int g, int b) {
  s.tint[0] = r, s.tint[1] = g, s.tint[2] = b;
  return s;
}

// A frame of the game near the top-left corner of the field, drawn with the same
// call arguments the game uses, so sizes and facings can be checked by eye.
void MockScreen(cairo_t* cr, const std::vector<SheetEntry>& entries) {
  Painter p(cr, entries);
  const double car_x = 120, car_y = 40, car_angle = 60;  // heading 60: right and down
  // The shift from field to screen coordinates. It cancels the car's position, so the car's corner
  // lands at (368, 284) wherever it stands; here sx = 248 and sy = 244.
  const double sx = -(car_x - 400 + 32), sy = -(car_y - 300 + 16);
  cairo_save(cr);
  // Keeps large pictures, such as the 1024-wide light, out of the rest of the sheet.
  cairo_rectangle(cr, 0, 0, 800, 600);
  cairo_clip(cr);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) p.Draw("asfalt.bmp", S(c * 256 + sx, r * 256 + sy, 256, 256));
  for (int c = -2; c < 4; ++c) p.Draw("ground.bmp", S(c * 256 + sx, -512 + sy, 256, 256));
  p.Draw("ground.bmp", S(-512 + sx, -256 + sy, 256, 256));
  for (int r = 0; r < 3; ++r) p.Draw("ground.bmp", S(-512 + sx, r * 256 + sy, 256, 256));
  for (int k = 0; k < 3; ++k) {
    p.Draw("ground_side.bmp", S(-256 + sx, k * 256 + sy, 256, 256));
    p.Draw("ground_topdown.bmp", S(k * 256 + sx, -256 + sy, 256, 256));
  }
  p.Draw("ground_corner.bmp", S(-256 + sx, -256 + sy, 256, 256));
  for (int i = -1; i < 3; ++i) p.Draw("spikes.dds", S(-256 + sx, i * 256 + sy, 8, 256));
  // The strip turns about its centre, so the offsets place that centre. For i = 0 it is (-124,
  // -256) in the field, and the turned strip covers x from -252 to 4 and y from -260 to -252.
  for (int i = 0; i < 4; ++i) p.Draw("spikes.dds", S(i * 256 - 128 + sx, -256 - 128 + sy, 8, 256, 90));

  // blood, corpses, skid marks
  for (int i = 0; i < 3; ++i)
    p.Draw("particles.png", Tinted(S(300 + i * 14 + sx, 250 + i * 9 + sy, 32, 32, i * 70, 30, 32), 200, 0, 0));
  for (int k = 1; k <= 8; ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "z_dead_%d.bmp", k);
    p.Draw(name, S(-60 + k * 36 + sx, 228 + sy, 32, 32, k * 41, 95, 0, 0, 24, 24));
  }
  p.Draw("zombie_dead.dds", Tinted(S(340 + sx, 180 + sy, 64, 64, 200, 90), 255, 205, 205));
  p.Draw("ghost.dds", S(420 + sx, 250 + sy, 32, 32, 120, 40, 0, 0, 32, 32));
  for (int i = 0; i < 14; ++i) {
    const double t = i * 6.0;
    double x, y;
    // PlaceAt subtracts 90, so passing car_angle + 90 points along the heading, and the negative
    // distance goes behind the car. Steps of 6 with marks 10 long make the marks overlap into a
    // line.
    PlaceAt(car_x + 16, car_y + 32, car_angle + 90, -30 - t, &x, &y);
    p.Draw("skidmark.dds", S(x - 12 + sx, y + sy, 4, 10, car_angle + 90, 50));
    p.Draw("skidmark.dds", S(x + 12 + sx, y + sy, 4, 10, car_angle + 90, 50));
  }

  // checkpoint, crates and bonuses
  p.Draw("checkpoint.dds", Tinted(S(470 + sx, -30 + sy, 128, 128, 30, 60), 185, 255, 185));
  p.Draw("checkpoint.dds", Tinted(S(470 + sx, -30 + sy, 128, 128, -50, 30), 185, 255, 185));
  p.Draw("crate.bmp", S(20 + sx, 150 + sy, 32, 32, 20, 100, 0, 0, 16, 16));
  p.Draw("particles.png", Tinted(S(20 - 54 + sx, 150 - 54 + sy, 32, 32, 0, 30, 0, 0, 128, 128), 200, 200, 0));
  const char* tools[] = {"tool_repair.dds", "tool_nitro.dds", "tool_bomb.dds"};
  for (int i = 0; i < 3; ++i) {
    // (bx, by) is the corner of a 16-pixel box centred on (bx + 8, by + 8). The crate halved to 32
    // and the glow doubled to 64 are offset by 8 and 24 to share that centre.
    const double bx = 90 + i * 60 + sx, by = 170 + sy;
    p.Draw("crate_broken.dds", S(bx - 8, by - 8, 64, 64, i * 50, 100, 0, 0, 32, 32));
    p.Draw("particles.png", Tinted(S(bx - 24, by - 24, 32, 32, 0, 40, 0, 0, 64, 64), 0, 255, 0));
    if (i == 2)
      p.Draw(tools[i], S(bx - 8, by - 4, 32, 32, -45, 100, 0, 0, 24, 24));
    else
      p.Draw(tools[i], S(bx - 8, by - 8, 32, 32, 30, 100, 0, 0, 32, 32));
  }
  p.Draw("tool_bullets.dds", S(270 + sx, 170 + sy, 16, 16, 20, 100, 0, 0, 16, 16));
  p.Draw("particles.png", S(318 + sx, 162 + sy, 32, 32, 10, 100, 32, 0, 32, 32));

  // zombies around the car, two of them frozen, a boss and its frozen twin
  const double car_cx = car_x + 16, car_cy = car_y + 32;
  // Two rows of six, the second moved 20 right and 50 down.
  for (int i = 0; i < 12; ++i) {
    const double zx = car_x - 140 + (i % 6) * 55 + (i / 6) * 20, zy = car_y + 110 + (i / 6) * 50;
    // The direction from the zombie to the car's centre, in degrees with 0 to the right. The art
    // faces down, hence heading - 90 when drawing.
    const double heading = std::atan2(car_cy - zy, car_cx - zx) * 180 / kPi;
    const int f = i % 5;
    const int tints[6][3] = {{255, 255, 255}, {205, 255, 255}, {205, 205, 255},
                             {255, 205, 255}, {255, 205, 205}, {205, 255, 205}};
    // scale_w includes the offset of the frame: for f = 2 the region ends at 96 and scale_w is 48,
    // so the factor is 0.5 and the zombie is 16 pixels wide, as for the other frames.
    p.Draw("zombie_ani.dds", Tinted(S(zx + sx, zy + sy, 32, 32, heading - 90, 100, f * 32, 0, (f + 1) * 16, 16),
                                    tints[i % 6][0], tints[i % 6][1], tints[i % 6][2]));
    // The last two zombies get an unscaled 32-pixel overlay; the offset of 8 centres it on the
    // 16-pixel body.
    if (i >= 10) p.Draw("particles.png", S(zx + sx - 8, zy + sy - 8, 32, 32, heading - 90, 80, 32));
  }
  for (int b = 0; b < 2; ++b) {
    const double bx = 380 + b * 90, by = 90 + b * 40;
    p.Draw("boss_ani.dds", Tinted(S(bx + sx, by + sy, 64, 64, 150, 100, 64 * (b + 1)), 255, 205, 205));
    // Same position, turn and frame as the boss beneath, so the ice lines up with it.
    if (b == 1) p.Draw("boss_freeze.dds", S(bx + sx, by + sy, 64, 64, 150, 100, 64 * (b + 1)));
  }
  p.Draw("ghost.dds", S(car_x - 80 + sx, car_y + 10 + sy, 32, 32, 0 + 90, 30));  // heading 0

  // loose bits
  p.Draw("bunkerf.dds", S(car_x - 150 + sx, car_y - 30 + sy, 32, 64, 110 - 90));
  p.Draw("car_tire_flat.dds", S(car_x - 95 + sx, car_y + 60 + sy, 11, 11, 40));

  // the car: tyres, smoke, guns, body
  const double tire_a[4] = {55, 127, 119, 59}, tire_d[4] = {23, 23, -27, -27};
  for (int k = 0; k < 4; ++k) {
    double tx, ty;
    PlaceAt(car_x + 14, car_y + 26.5, car_angle + tire_a[k], tire_d[k], &tx, &ty);
    // Only the front pair, k = 0 and 1, gets the extra 8 degrees of steering.
    const double ang = (k < 2 ? 12 / 1.5 : 0) + car_angle + 90;
    p.Draw("car_tire.dds", S(tx + sx, ty + sy, 4, 11, ang));
  }
  for (int i = 0; i < 3; ++i) {
    double px, py;
    PlaceAt(car_x + 10, car_y + 17, car_angle - 75, 40 + i * 12, &px, &py);
    // Puffs farther behind the car are larger and fainter. The two scale arguments give equal
    // factors because the cell starts at x = 32: for s = 6 they are 38 / 64 and 19 / 32, a puff 19
    // pixels across.
    const double s = 6 + i * 8;
    p.Draw("particles.png", Tinted(S(px - s / 2 + sx, py - s / 2 + (s / 2 + 16) / 2 + sy, 32, 32, i * 80,
                                     (50 - i * 12) / 1.5, 32, 0, s + 32, s / 2 + 16),
                                   20, 20, 20));
  }
  double g1x, g1y, g2x, g2y;
  // After PlaceAt's shift of 90, car_angle points to the car's left and car_angle - 180 to its
  // right.
  PlaceAt(car_x + 12, car_y + 16, car_angle, 17, &g1x, &g1y);
  PlaceAt(car_x + 12, car_y + 16, car_angle - 180, 18, &g2x, &g2y);
  // The second gun is mirrored by scale_w = -8, which makes it extend to the left of its x. Adding
  // 8 puts it back over the box it would fill unmirrored.
  g2x += 8;
  p.Draw("cargun.dds", S(g1x + sx, g1y + sy, 16, 64, car_angle - 90, 100, 0, 0, 8, 32));
  p.Draw("cargun.dds", S(g2x + sx, g2y + sy, 16, 64, car_angle - 90, 100, 0, 0, -8, 32));
  // Drawn after tyres, smoke and guns, so the body covers the parts that reach under it.
  p.Draw("car1.dds", S(car_x + sx, car_y + sy, 32, 64, car_angle - 90));
  for (int i = 1; i <= 3; ++i) {  // bullets flying from gun 1 along the nose
    double bx, by;
    // sx and sy are added here already, so the draw below uses bx and by as they are.
    PlaceAt(g1x + 2 + sx, g1y + 8 + sy, car_angle - 90, 4, &bx, &by);
    // Passing bx and by as both input and output works because PlaceAt takes the centre by value.
    PlaceAt(bx, by, car_angle + 90, 25.0 * i + 10, &bx, &by);
    p.Draw("bullet.dds", S(bx, by, 4, 32, car_angle + 90 - 180, 100, 0, 0, 2, 16));
  }
  // the ten damage stages parked in a row, heading up (270)
  for (int st = 1; st <= 10; ++st) {
    char name[24];
    std::snprintf(name, sizeof name, "car%d.dds", st);
    p.Draw(name, S(100 + st * 36 + sx, 262 + sy, 32, 64, 270 - 90));
  }

  // Placed in screen coordinates, without sx and sy. It lies over the whole scene, while the HUD
  // drawn later stays unaffected.
  p.Draw("light.dds", S(-120, -200, 1024, 1024, car_angle, 28));
  p.Draw("Tool_text_freeze.dds", S(272, 100, 256, 64, 0.5, 70));
  // Stretched to 120 x 80, so x = 340 centres it on the 800-wide frame.
  p.Draw("Tool_text_nitro.dds", S(400 - 1.5 * 40, 300 - 2 * 40 + 120, 256, 64, 0, 80, 0, 0, 120, 80));

  // HUD: minimap, damage panel, speedometer, bonus column, score
  p.Draw("minimap.dds", S(2, 534, 64, 64, 0, 50));
  // Maps field coordinates from -256 to 2560 onto the 64 pixels of the minimap; car_x = 120 gives
  // about 8.5.
  auto map = [](double wx) { return (wx + 256) * 64 / 2816; };
  for (int i = 0; i < 12; ++i) p.Draw("dot_green.bmp", S(map(i * 180.0) + 2, map(900 + i * 60.0) + 534, 2, 2, 0, 60));
  p.Draw("dot_checkpoint.dds", Tinted(S(map(470) + 1, map(-30) + 532, 5, 5, 0, 60), 105, 255, 105));
  p.Draw("crate.bmp", S(map(20) + 2, map(150) + 534, 32, 32, 0, 70, 0, 0, 4, 4));
  p.Draw("dot_red.bmp", S(map(car_x) + 2, map(car_y) + 534, 2, 2, 0, 60));
  p.Draw("hp_main.bmp", S(70, 534, 32, 32, 0, 30, 0, 0, 64, 64));
  // Blends from green at full health to red near zero, and turns black at zero or below. A health
  // of 70 gives red 76 and green 178.
  auto hp = [](Sprite s, double h) {
    return h <= 0 ? Tinted(s, 0, 0, 0) : Tinted(s, int((100 - h) * 2.55), int(h * 2.55), 0);
  };
  p.Draw("hp_car.bmp", hp(S(72, 536, 32, 32, 0, 50, 0, 0, 64, 64), 70));
  const double tires[4][3] = {{89, 536, 100}, {110, 536, 60}, {89, 582, 20}, {110, 582, 0}};
  for (auto& t : tires) p.Draw("hp_tire.bmp", hp(S(t[0], t[1], 3, 7, 0, 50, 0, 0, 6, 14), t[2]));
  p.Draw("hp_tire.bmp", hp(S(81, 553, 2, 6, 0, 50, 0, 0, 4, 16), 100));
  p.Draw("hp_tire.bmp", hp(S(118, 553, 2, 6, 0, 50, 0, 0, 4, 16), 40));
  p.Draw("smeter_main.dds", S(710, 540, 90, 60, 0, 50));
  Sprite mx = S(711, 540, 90, 60, 7 * 18, 40);
  // Turns about the middle of the dial's bottom edge instead of its centre.
  mx.cx = 45, mx.cy = 60;
  p.Draw("smeter_max.dds", mx);
  // The width is the gauge reading: 300 / 6 shows the left 50 of 90 pixels and clips the rest.
  Sprite bar = S(711, 540, 300 / 6.0, 60, 0, 90);
  bar.cx = 45, bar.cy = 60;
  p.Draw("smeter_turbobar.dds", bar);
  Sprite needle = S(753, 565, 4, 35, 6 * 18 - 90, 60);
  // The pivot is the needle's lower end, which falls at (755.5, 600), within a pixel of the dial's
  // pivot.
  needle.cx = 2.5, needle.cy = 35;
  p.Draw("smeter_arrow.dds", needle);
  p.Draw("bonus_bomb.bmp", S(764, 8, 32, 32));
  p.Draw("bonus_froze.bmp", S(764, 44, 32, 32));
  p.Draw("spark.bmp", S(764, 72, 16, 4, 0, 80, 0, 0, 20, 4));
  p.Draw("bonus_cargunl.bmp", S(764, 80, 32, 32));
  p.Draw("spark.bmp", S(764, 108, 16, 4, 0, 80, 0, 0, 28, 4));
  p.Text("Score: 1234", 250, 5, 30, 255, 30);
  Sprite arrow = Tinted(S(792, 300, 16, 16, 0, 50, 0, 0, 8, 8), 255, 165, 165);
  p.Draw("checkpoint_arrow.dds", arrow);
  // The pulse is enlarged to 108 pixels and shifted by 50, so it shares the centre (796, 304) with
  // the 8-pixel arrow.
  p.Draw("checkpoint_pulse.dds", Tinted(S(792 - 50, 300 - 50, 32, 32, 0, 40, 0, 0, 108, 108), 255, 165, 165));
  cairo_restore(cr);
}

// Backdrop that makes transparent texels visible. The loops may run past the edges when the size
// is no multiple of 8, and the clip trims the excess.
void Checker(cairo_t* cr, double x, double y, double w, double h) {
  cairo_save(cr);
  cairo_rectangle(cr, x, y, w, h);
  cairo_clip(cr);
  for (int j = 0; j * 8 < h; ++j)
    for (int i = 0; i * 8 < w; ++i) {
      const int v = (i + j) % 2 ? 150 : 185;
      Rgb(cr, v, v, v);
      cairo_rectangle(cr, x + i * 8, y + j * 8, 8, 8);
      cairo_fill(cr);
    }
  cairo_restore(cr);
}

}  // namespace

// Passes on the result of the PNG writer, along with err.
bool WriteContactSheet(const std::string& path, const std::vector<SheetEntry>& entries, std::string* err) {
  const int width = 1600, label_h = 26, pad = 10;
  // Lay the pictures out first to know the height.
  struct Place {
    double x, y, zoom;
  };
  // Runs parallel to entries: places[i] belongs to entries[i].
  std::vector<Place> places;
  // The grid starts at y = 620, below the 600-pixel frame and its two margins.
  double x = pad, y = 600 + 2 * pad, row_h = 0;
  for (const SheetEntry& e : entries) {
    const int big = std::max(e.pic->w, e.pic->h);
    // Chosen by the longer side: 1024 shrinks to 256, 256 stays, 32 doubles to 64, and 5 grows to
    // 40.
    double zoom = big >= 512 ? 0.25 : big >= 128 ? 1 : big >= 32 ? 2 : big >= 8 ? 4 : 8;
    // A cell is at least 120 wide to leave room for the label under tiny pictures.
    const double cw = std::max(e.pic->w * zoom, 120.0), ch = e.pic->h * zoom + label_h;
    // Starts a new row below the tallest cell of the finished one.
    if (x + cw > width - pad) {
      x = pad;
      y += row_h + pad;
      row_h = 0;
    }
    places.push_back({x, y, zoom});
    x += cw + pad;
    row_h = std::max(row_h, ch);
  }
  // Adds the last row, which no wrap has counted yet.
  const int height = int(y + row_h + pad);
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(s);
  Rgb(cr, 70, 70, 76);
  cairo_paint(cr);
  cairo_save(cr);
  cairo_translate(cr, pad, pad);
  MockScreen(cr, entries);
  cairo_restore(cr);
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 10);
  Rgb(cr, 230, 230, 230);
  cairo_move_to(cr, 800 + 3 * pad, 3 * pad);
  cairo_show_text(cr, "Above: a mock frame drawn with the game's own draw arguments.");
  cairo_move_to(cr, 800 + 3 * pad, 3 * pad + 14);
  cairo_show_text(cr, "Below: every picture as loaded (DXT5 decoded, keys cleared), enlarged x2..x8 when small.");
  for (size_t i = 0; i < entries.size(); ++i) {
    const SheetEntry& e = entries[i];
    const Place& pl = places[i];
    const double w = e.pic->w * pl.zoom, h = e.pic->h * pl.zoom;
    Checker(cr, pl.x, pl.y, w, h);
    cairo_surface_t* img = ToSurface(e.loaded);
    cairo_save(cr);
    cairo_translate(cr, pl.x, pl.y);
    cairo_scale(cr, pl.zoom, pl.zoom);
    cairo_set_source_surface(cr, img, 0, 0);
    // Nearest keeps enlarged texels as sharp squares; shrunken pictures need averaging instead.
    cairo_pattern_set_filter(cairo_get_source(cr), pl.zoom >= 1 ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_restore(cr);
    // A new surface is made for each entry, so it is released inside the loop.
    cairo_surface_destroy(img);
    char label[96];
    std::snprintf(label, sizeof label, "%s", e.pic->file);
    Rgb(cr, 240, 240, 240);
    // The text baselines at 11 and 23 below the picture fit within label_h.
    cairo_move_to(cr, pl.x, pl.y + h + 11);
    cairo_show_text(cr, label);
    std::snprintf(label, sizeof label, "%dx%d x%g", e.pic->w, e.pic->h, pl.zoom);
    Rgb(cr, 180, 180, 190);
    cairo_move_to(cr, pl.x, pl.y + h + 23);
    cairo_show_text(cr, label);
  }
  // The context is finished before the surface is written out.
  cairo_destroy(cr);
  return WriteSurfacePng(path, s, err);
}

}  // namespace assets
