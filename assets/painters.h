// Painters of the picture table; each draws on a cleared w x h surface.
#pragma once

#include <cairo.h>

namespace assets {

// vehicle: the car faces down in its file (it is drawn turned by heading - 90).
void PaintCar(cairo_t* cr, int w, int h, int stage);
// The unnamed last int keeps the signature equal to the draw pointer in Picture, so painters with
// and without variants fit one table column. Rows for painters that ignore it pass 0.
void PaintTire(cairo_t* cr, int w, int h, int);
void PaintTireFlat(cairo_t* cr, int w, int h, int);
void PaintCarGun(cairo_t* cr, int w, int h, int);
void PaintBullet(cairo_t* cr, int w, int h, int);
void PaintSkidmark(cairo_t* cr, int w, int h, int);
void PaintSpark(cairo_t* cr, int w, int h, int);
// front is 1 for bunkerf.dds and 0 for bunkerr.dds.
void PaintBumper(cairo_t* cr, int w, int h, int front);

// creatures
void PaintZombieSheet(cairo_t* cr, int w, int h, int);
// The 320 x 64 strip holds five 64 x 64 frames. ice = 1 gives boss_freeze.dds, which the preview
// lays over the same frame of boss_ani.dds, so both variants must keep their frames in step.
void PaintBossSheet(cairo_t* cr, int w, int h, int ice);
void PaintBossCorpse(cairo_t* cr, int w, int h, int);
// index runs from 1 to 8 and matches the number in the z_dead_N.bmp names.
void PaintCorpse(cairo_t* cr, int w, int h, int index);
void PaintGhost(cairo_t* cr, int w, int h, int);
void PaintBlood(cairo_t* cr, int w, int h, int);

// world
void PaintAsphalt(cairo_t* cr, int w, int h, int);
void PaintGround(cairo_t* cr, int w, int h, int);
// which selects the file: 0 side, 1 topdown, 2 corner, 3 corner2.
void PaintBorder(cairo_t* cr, int w, int h, int which);
void PaintSpikes(cairo_t* cr, int w, int h, int);
void PaintCrate(cairo_t* cr, int w, int h, int);
void PaintCrateBroken(cairo_t* cr, int w, int h, int);
void PaintLight(cairo_t* cr, int w, int h, int);
// Callers cut 32 x 32 cells out of this sheet by offset, for example at x = 0 and x = 32, so a
// cell can't move without changing them.
void PaintParticles(cairo_t* cr, int w, int h, int);
void PaintCheckpoint(cairo_t* cr, int w, int h, int);
void PaintCheckpointArrow(cairo_t* cr, int w, int h, int);
void PaintCheckpointPulse(cairo_t* cr, int w, int h, int);
// Here the variant carries a colour as 0xRRGGBB; dot_red.bmp passes 0xFF3030.
void PaintDot(cairo_t* cr, int w, int h, int rgb);
void PaintRoundDot(cairo_t* cr, int w, int h, int);
void PaintBombExplosion(cairo_t* cr, int w, int h, int);

// hud
void PaintFont(cairo_t* cr, int w, int h, int);
void PaintSteeringWheel(cairo_t* cr, int w, int h, int);
void PaintArrow(cairo_t* cr, int w, int h, int);
void PaintMinimap(cairo_t* cr, int w, int h, int);
void PaintHpMain(cairo_t* cr, int w, int h, int);
void PaintHpCar(cairo_t* cr, int w, int h, int);
void PaintHpTire(cairo_t* cr, int w, int h, int);
void PaintSmeterMain(cairo_t* cr, int w, int h, int);
void PaintSmeterArrow(cairo_t* cr, int w, int h, int);
void PaintSmeterMax(cairo_t* cr, int w, int h, int);
void PaintSmeterTurbo(cairo_t* cr, int w, int h, int);
void PaintSmeterTurbobar(cairo_t* cr, int w, int h, int);
void PaintToolRepair(cairo_t* cr, int w, int h, int);
void PaintToolNitro(cairo_t* cr, int w, int h, int);
void PaintToolBomb(cairo_t* cr, int w, int h, int);
void PaintToolBullets(cairo_t* cr, int w, int h, int);
void PaintBanner(cairo_t* cr, int w, int h, int nitro);
// which is 0 for the bomb, 1 for froze and 2 for cargunl.
void PaintBonusIcon(cairo_t* cr, int w, int h, int which);

}  // namespace assets
