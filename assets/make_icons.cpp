// make-icons OUTDIR: the desktop icons of the two game builds, drawn from the game's own art
// (the car and a zombie of the picture painters) on a piece of road: karvola.svg, karvola.png,
// karvola-alt.svg and karvola-alt.png (48 x 48).
#include "draw_util.h"
#include "painters.h"

#include <cairo-svg.h>
#include <cairo.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

constexpr int kSize = 48;

struct Look {
  const char* name;
  int ground[3];  // the road's colour
  int stripe[3];  // the lane marking
  int carStage;   // damage stage of the car picture
};

// One zombie of the walking strip (the sheet's first 32 x 32 frame).
void Zombie(cairo_t* cr, double x, double y, double scale, double angle) {
  cairo_save(cr);
  cairo_translate(cr, x, y);
  cairo_rotate(cr, angle);
  cairo_scale(cr, scale, scale);
  cairo_translate(cr, -16, -16);
  cairo_rectangle(cr, 0, 0, 32, 32);
  cairo_clip(cr);
  assets::PaintZombieSheet(cr, 160, 32, 0);
  cairo_restore(cr);
}

void DrawIcon(cairo_t* cr, const Look& look) {
  using namespace assets;
  // A rounded tile of road with its lane marking.
  RoundRect(cr, 1, 1, kSize - 2, kSize - 2, 8);
  Rgb(cr, look.ground[0], look.ground[1], look.ground[2]);
  cairo_save(cr);
  cairo_clip_preserve(cr);
  cairo_fill(cr);
  Rgb(cr, look.stripe[0], look.stripe[1], look.stripe[2]);
  cairo_set_line_width(cr, 2.5);
  const double dash[] = {6, 5};
  cairo_set_dash(cr, dash, 2, 0);
  cairo_move_to(cr, 0, kSize);
  cairo_line_to(cr, kSize, 0);
  cairo_stroke(cr);
  cairo_restore(cr);
  RoundRect(cr, 1, 1, kSize - 2, kSize - 2, 8);
  Rgb(cr, 12, 12, 14);
  cairo_set_line_width(cr, 1.5);
  cairo_stroke(cr);

  Zombie(cr, 14, 14, 0.85, Deg(135));
  // The car faces down in its picture; here it drives up and to the left, at the zombie.
  cairo_save(cr);
  cairo_translate(cr, 30.5, 30.5);
  cairo_rotate(cr, Deg(135));
  cairo_scale(cr, 0.5, 0.5);
  cairo_translate(cr, -16, -32);
  PaintCar(cr, 32, 64, look.carStage);
  cairo_restore(cr);
}

bool WriteSvg(const std::string& path, const Look& look) {
  cairo_surface_t* s = cairo_svg_surface_create(path.c_str(), kSize, kSize);
  cairo_svg_surface_set_document_unit(s, CAIRO_SVG_UNIT_PX);
  cairo_t* cr = cairo_create(s);
  DrawIcon(cr, look);
  cairo_destroy(cr);
  cairo_surface_finish(s);
  bool ok = cairo_surface_status(s) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  return ok;
}

bool WritePng(const std::string& path, const Look& look) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSize, kSize);
  cairo_t* cr = cairo_create(s);
  DrawIcon(cr, look);
  cairo_destroy(cr);
  bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-icons OUTDIR\n");
    return 2;
  }
  const std::filesystem::path out = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(out, ec);
  if (ec) {
    std::fprintf(stderr, "make-icons: cannot create %s: %s\n", out.c_str(), ec.message().c_str());
    return 1;
  }
  const Look looks[] = {
      {"karvola", {58, 58, 62}, {236, 200, 60}, 1},
      {"karvola-alt", {54, 92, 48}, {235, 235, 228}, 4},
  };
  for (const Look& look : looks) {
    for (const char* ext : {".svg", ".png"}) {
      std::string path = (out / (std::string(look.name) + ext)).string();
      bool ok = ext[1] == 's' ? WriteSvg(path, look) : WritePng(path, look);
      if (!ok) {
        std::fprintf(stderr, "make-icons: cannot write %s\n", path.c_str());
        return 1;
      }
    }
  }
  return 0;
}
