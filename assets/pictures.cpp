/*
 * Holds the list of texture files and turns one row of it into finished texels. A row names the
 * file, its size and kind, a colour key, and a painter with a variant number, so one painter can
 * serve several files. Render runs the painter on a fresh Cairo surface, copies the pixels into an
 * Image, and then treats transparent areas according to file kind and key. Adding a picture takes
 * a new row and, if no existing painter fits, a new paint function.
 */
#include "pictures.h"

#include "painters.h"

namespace assets {

namespace {
// Short names that keep the table rows on one line.
constexpr FileKind D5 = FileKind::Dxt5, D32 = FileKind::Dds32, BMP = FileKind::Bmp, PNG = FileKind::Png;
}

// Sizes are the texture regions the game draws from: the Width and Height (plus
// SrcX, SrcY) of its draw calls, never the size shown on screen.
const std::vector<Picture>& PictureTable() {
  // Values fill Picture by position: file, w, h, kind, key, draw, variant. So {"bunkerf.dds", 32,
  // 64, D32, 0, PaintBumper, 1} is a 32 x 64 Dds32 file without a key, painted with front = 1. The
  // preview finds pictures by exact name, so the capital T in the Tool_text rows matters.
  static const std::vector<Picture> table = {
      {"font_default.dds", 256, 256, D32, 0, PaintFont, 0},
      {"car1.dds", 32, 64, D32, 0, PaintCar, 1},
      {"car2.dds", 32, 64, D32, 0, PaintCar, 2},
      {"car3.dds", 32, 64, D32, 0, PaintCar, 3},
      {"car4.dds", 32, 64, D32, 0, PaintCar, 4},
      {"car5.dds", 32, 64, D32, 0, PaintCar, 5},
      {"car6.dds", 32, 64, D32, 0, PaintCar, 6},
      {"car7.dds", 32, 64, D32, 0, PaintCar, 7},
      {"car8.dds", 32, 64, D32, 0, PaintCar, 8},
      {"car9.dds", 32, 64, D32, 0, PaintCar, 9},
      {"car10.dds", 32, 64, D32, 0, PaintCar, 10},
      {"car_tire.dds", 4, 11, D32, 0, PaintTire, 0},
      {"car_tire_flat.dds", 11, 11, D32, 0, PaintTireFlat, 0},
      {"cargun.dds", 16, 64, D32, 0, PaintCarGun, 0},
      {"bullet.dds", 4, 32, D32, 0, PaintBullet, 0},
      {"skidmark.dds", 4, 11, D32, 0, PaintSkidmark, 0},
      {"spark.bmp", 16, 4, BMP, 0, PaintSpark, 0},
      {"bunkerf.dds", 32, 64, D32, 0, PaintBumper, 1},
      {"bunkerr.dds", 32, 64, D32, 0, PaintBumper, 0},
      {"spikes.dds", 8, 256, D32, 0, PaintSpikes, 0},
      {"zombie_ani.dds", 160, 32, D32, 0, PaintZombieSheet, 0},
      {"zombie_dead.dds", 64, 64, D5, 0, PaintBossCorpse, 0},
      {"boss_ani.dds", 320, 64, D5, 0, PaintBossSheet, 0},
      {"boss_freeze.dds", 320, 64, D5, 0, PaintBossSheet, 1},
      {"z_dead_1.bmp", 32, 32, BMP, 0xFF00FF, PaintCorpse, 1},
      {"z_dead_2.bmp", 32, 32, BMP, 0xFF00FF, PaintCorpse, 2},
      {"z_dead_3.bmp", 32, 32, BMP, 0xFF00FF, PaintCorpse, 3},
      {"z_dead_4.bmp", 32, 32, BMP, 0xFF0000, PaintCorpse, 4},
      {"z_dead_5.bmp", 32, 32, BMP, 0xFF0000, PaintCorpse, 5},
      {"z_dead_6.bmp", 32, 32, BMP, 0xFF0000, PaintCorpse, 6},
      {"z_dead_7.bmp", 32, 32, BMP, 0xFF0000, PaintCorpse, 7},
      {"z_dead_8.bmp", 32, 32, BMP, 0xFF0000, PaintCorpse, 8},
      {"ghost.dds", 32, 32, D32, 0, PaintGhost, 0},
      {"blood_1.bmp", 32, 32, BMP, 0xFF00FF, PaintBlood, 0},
      {"asfalt.bmp", 256, 256, BMP, 0, PaintAsphalt, 0},
      {"ground.bmp", 256, 256, BMP, 0, PaintGround, 0},
      {"ground_side.bmp", 256, 256, BMP, 0, PaintBorder, 0},
      {"ground_topdown.bmp", 256, 256, BMP, 0, PaintBorder, 1},
      {"ground_corner.bmp", 256, 256, BMP, 0, PaintBorder, 2},
      {"ground_corner2.bmp", 256, 256, BMP, 0, PaintBorder, 3},
      {"steeringwheel.dds", 64, 64, D5, 0, PaintSteeringWheel, 0},
      {"arrow.dds", 32, 32, D32, 0, PaintArrow, 0},
      {"minimap.dds", 64, 64, D32, 0, PaintMinimap, 0},
      {"dot_red.bmp", 2, 2, BMP, 0, PaintDot, 0xFF3030},
      {"dot_green.bmp", 2, 2, BMP, 0, PaintDot, 0x40FF40},
      {"hp_main.bmp", 32, 32, BMP, 0xFFFFFF, PaintHpMain, 0},
      {"hp_car.bmp", 32, 32, BMP, 0xFF00FF, PaintHpCar, 0},
      {"hp_tire.bmp", 3, 7, BMP, 0xFF00FF, PaintHpTire, 0},
      {"checkpoint.dds", 128, 128, D5, 0, PaintCheckpoint, 0},
      {"checkpoint_arrow.dds", 16, 16, D32, 0, PaintCheckpointArrow, 0},
      {"checkpoint_pulse.dds", 32, 32, D32, 0, PaintCheckpointPulse, 0},
      {"dot_checkpoint.dds", 5, 5, D32, 0, PaintRoundDot, 0},
      {"smeter_main.dds", 90, 60, D32, 0, PaintSmeterMain, 0},
      {"smeter_arrow.dds", 4, 35, D32, 0, PaintSmeterArrow, 0},
      {"smeter_max.dds", 90, 60, D32, 0, PaintSmeterMax, 0},
      {"smeter_turbo.dds", 90, 60, D32, 0, PaintSmeterTurbo, 0},
      {"smeter_turbobar.dds", 90, 60, D32, 0, PaintSmeterTurbobar, 0},
      {"particles.png", 128, 128, PNG, 0, PaintParticles, 0},
      {"light.dds", 1024, 1024, D5, 0, PaintLight, 0},
      {"crate.bmp", 32, 32, BMP, 0, PaintCrate, 0},
      {"crate_broken.dds", 64, 64, D5, 0, PaintCrateBroken, 0},
      {"tool_repair.dds", 32, 32, D32, 0, PaintToolRepair, 0},
      {"tool_nitro.dds", 32, 32, D32, 0, PaintToolNitro, 0},
      {"tool_bomb.dds", 32, 32, D32, 0, PaintToolBomb, 0},
      {"Tool_text_freeze.dds", 256, 64, D5, 0, PaintBanner, 0},
      {"Tool_text_nitro.dds", 256, 64, D5, 0, PaintBanner, 1},
      {"tool_bullets.dds", 16, 16, D32, 0, PaintToolBullets, 0},
      {"bomb_explosion.dds", 128, 128, D5, 0, PaintBombExplosion, 0},
      {"bonus_bomb.bmp", 32, 32, BMP, 0, PaintBonusIcon, 0},
      {"bonus_froze.bmp", 32, 32, BMP, 0, PaintBonusIcon, 1},
      {"bonus_cargunl.bmp", 32, 32, BMP, 0, PaintBonusIcon, 2},
  };
  // The table is built on the first call and lives until the program ends, so references and
  // pointers to its rows stay valid.
  return table;
}

// Expects a positive size and a non-null painter; neither is checked here.
Image Render(const Picture& p) {
  // A new ARGB32 surface starts as transparent black, which is the cleared canvas the painters
  // rely on.
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, p.w, p.h);
  cairo_t* cr = cairo_create(s);
  // Grey antialiasing gives an edge pixel one coverage value for all three colours, so edges get
  // no colour fringes.
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
  p.draw(cr, p.w, p.h, p.variant);
  cairo_destroy(cr);
  // The pixels must be taken before the surface is destroyed, because img is still worked on
  // afterwards.
  Image img = FromSurface(s);
  cairo_surface_destroy(s);
  // Key 0 means no key, so pure black can't serve as a key colour. The loop steps over the alpha
  // bytes, at 3, 7, 11 and so on, and leaves the colour bytes as painted; an untouched pixel ends
  // up opaque black.
  if (p.kind == FileKind::Bmp && p.key == 0) {
    // Unkeyed bitmaps load opaque: anything left transparent would show its raw colour.
    for (size_t i = 3; i < img.rgba.size(); i += 4) img.rgba[i] = 255;
  } else if (p.kind == FileKind::Bmp) {
    // Keyed bitmaps carry no usable alpha of their own, so the transparent area has to hold the
    // key colour itself, such as 0xFF00FF for blood_1.bmp.
    ApplyKeyBackground(img, p.key);
  } else {
    // Both DDS kinds and PNG keep real alpha. Filtering mixes neighbouring texels, so the colour
    // hidden under transparent ones would otherwise darken the edges of a shape.
    BleedColour(img, 4);
  }
  // The returned texels are not yet encoded; kind has only decided how transparency was prepared.
  return img;
}

}  // namespace assets
