/*
 * Paints one whole frame, back to front, from the ground up to the score line. World positions
 * turn into screen positions by adding G.ScrollX and G.ScrollY, which UpdateCamera derives from
 * the car, so DrawFrame shows the scene from wherever the camera was last put. Drawing also
 * changes the game: corpses fade, walk cycles, the car's damage fades and the turbo trail advance,
 * and some steps take numbers from Rnd. Skipping, repeating or reordering a step can therefore
 * alter later play, not just the picture.
 */
#include "render.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "bullets.h"
#include "crates.h"
#include "effects.h"
#include "engine_api.h"
#include "functions.h"
#include "profile.h"
#include "random.h"
#include "state.h"
#include "steps.h"

void UpdateCarGuns();  // the car module places and draws the guns

namespace {

constexpr float kTile = 256;

// The tint stays in force for later draws, so whoever sets one puts White back before unrelated
// pictures follow.
void Tint(double r, double g, double b) { eng::AmbientColor(r, g, b); }
void White() { eng::AmbientColor(255, 255, 255); }

int16_t Alpha(double a) { return ToInt16(a); }

// Health colour of the damage panel: red to green, black when broken. Kept within 0..255.
void TintByHealth(float h) {
  if (h <= 0) {
    Tint(0, 0, 0);
    return;
  }
  // Health 60 gives red 102 and green 153. Health 120 would give -51 and 306, which the clamps
  // turn into 0 and 255.
  double r = std::clamp((100.0 - h) * 2.55, 0.0, 255.0), g = std::clamp(h * 2.55, 0.0, 255.0);
  Tint(r, g, 0);
}

void GroundTile(Texture*& tex, float wx, float wy, float rotation = 0) {
  // The loop is counted before the visibility test, so tiles off the screen count too.
  float sx = wx + G.ScrollX, sy = wy + G.ScrollY;
  CountLoop();
  if (GroundVisible(sx, sy)) eng::Draw(tex, sx, sy, kTile, kTile, rotation, 100);
}

void DrawGround() {
  for (int row = 0; row <= 8; ++row)
    for (int col = 0; col <= 8; ++col) GroundTile(Tex.texAsfalt, col * kTile, row * kTile);

  // The strips above and below run over columns -5 to 14 and so fill the corners as well; the side
  // strips further down need only rows 0 to 8.
  for (int c = -5; c <= 14; ++c)
    for (int i = 1; i <= 5; ++i) {
      if (i == 5 && c >= 0 && c <= 9) continue;
      GroundTile(Tex.texGround, c * kTile, -i * kTile);
    }
  for (int c = -5; c <= 14; ++c)
    for (int i = 0; i <= 5; ++i) GroundTile(Tex.texGround, c * kTile, 2304 + i * kTile);
  for (int r = 0; r <= 8; ++r)
    for (int i = 1; i <= 4; ++i) GroundTile(Tex.texGround, -i * kTile, r * kTile);
  for (int r = 0; r <= 8; ++r)
    for (int i = 0; i <= 5; ++i) GroundTile(Tex.texGround, 2304 + i * kTile, r * kTile);

  // The edging lies on the ring of cells just outside the 9 by 9 asphalt, at -256 and 2304 (9 *
  // 256). Plain ground was already laid there, so it has to come afterwards. One picture serves
  // two opposite sides, turned by 180 degrees.
  for (int k = 0; k <= 8; ++k) {
    GroundTile(Tex.texGroundSide, -256, k * kTile, 0);
    GroundTile(Tex.texGroundSide, 2304, k * kTile, 180);
    GroundTile(Tex.texGroundTopdown, k * kTile, -256, 0);
    GroundTile(Tex.texGroundTopdown, k * kTile, 2304, 180);
  }
  GroundTile(Tex.texGroundCorner, -256, -256, 0);
  GroundTile(Tex.texGroundCorner2, 2304, -256, 0);
  GroundTile(Tex.texGroundCorner, 2304, 2304, 180);
  GroundTile(Tex.texGroundCorner2, -256, 2304, 180);
}

void DrawSpikes() {
  // Eleven strips of 256 run from -256 to 2560, the same span that MiniPoint maps.
  for (int i = -1; i <= 9; ++i) {
    for (float wx : {-256.0f, 2560.0f}) {
      float sx = wx + G.ScrollX, sy = i * kTile + G.ScrollY;
      CountLoop();
      if (GroundVisible(sx, sy)) eng::Draw(Tex.texSpikes, sx, sy, 8, kTile, 0, 100);
    }
  }
  for (int i = 0; i <= 10; ++i) {
    // The 128 taken off is half the strip's length: turned by 90 degrees about its middle, the
    // strip lies along y = -256 or y = 2560.
    for (float wy : {-256.0f - 128.0f, 2560.0f - 128.0f}) {
      float sx = i * kTile - 128 + G.ScrollX, sy = wy + G.ScrollY;
      CountLoop();
      if (GroundVisible(sx - 256, sy - 128)) eng::Draw(Tex.texSpikes, sx, sy, 8, kTile, 90, 100);
    }
  }
}

void DrawBumper(int k, Texture*& tex) {
  const BumperState& b = G.Bumpers[k];
  eng::Draw(tex, b.X + G.ScrollX, b.Y + G.ScrollY, 32, 64, b.Rotation - 90, 100);
}

void DrawCorpses() {
  for (auto& c : G.Corpses) {
    CountLoop();
    if (c.Life <= 0) continue;
    // A corpse loses 0.5 a frame in view and 1 out of view. Life 600 means opacity 60 and lasts
    // 1200 frames on the screen or 600 off it.
    c.Life = std::max(0.0f, c.Life - 0.5f);
    if (!EntityVisible(c.X, c.Y, 32)) {
      c.Life -= 0.5f;
      continue;
    }
    float sx = c.X + G.ScrollX, sy = c.Y + G.ScrollY;
    if (c.Kind.empty()) {
      int pic = std::clamp<int>(c.Picture, 1, 8);  // a stray picture number must not index past the slots
      eng::Draw(Tex.texZDead[pic], sx, sy, 32, 32, c.Angle, Alpha(c.Life / 10.0), 0, 0, 24, 24);
    } else if (c.Kind == "boss") {
      Tint(c.TintR, c.TintG, c.TintB);
      eng::Draw(Tex.texZombieDead, sx, sy, 64, 64, c.Angle, Alpha(c.Life / 10.0));
      White();
    } else if (c.Kind == "ghost") {
      // This draw comes from the game's own random sequence, so whether a ghost's corpse is in
      // view shifts the numbers everything after it receives.
      eng::Draw(Tex.texGhost, sx, sy, 32, 32, static_cast<float>(Rnd() * 360.0), Alpha(c.Life / 10.0), 0, 0, 32, 32);
      // With the 0.5 above, a visible ghost loses 10.5 a frame and is gone about twenty times
      // sooner than other corpses.
      c.Life -= 10;
    }
  }
}

// A lower base gives a stronger colour. Types other than 2, 3 and 5 set nothing and keep the tint
// already in force.
void TintCheckpoint(int base) {
  const std::string& t = G.CheckpointType;
  int hi = 255;
  if (t == "2") Tint(hi, base, base);
  else if (t == "3") Tint(base, hi, base);
  else if (t == "5") Tint(base, base, hi);
}

void DrawCheckpoint() {
  TintCheckpoint(185);
  double F = G.CheckpointFade, H = G.CheckpointHold, W = G.WaveClock;
  float px = G.CheckpointX + G.ScrollX, py = G.CheckpointY + G.ScrollY;
  bool runaway = G.CheckpointType == "5";
  // Near full fade two copies turn in opposite directions. For type 5 their width and height also
  // swing by 10 around 128, out of step with each other, which makes the picture wobble.
  if (F > 98) {
    float sw = runaway ? static_cast<float>(std::sin(W) * 10 + 128) : 0;
    float sh = runaway ? static_cast<float>(128 - std::cos(W) * 10) : 0;
    eng::Draw(Tex.texCheckpoint, px, py, 128, 128, static_cast<float>(H * 10 + W * 4), Alpha(0.6 * F), 0, 0, sw, sh);
    sw = runaway ? static_cast<float>(128 - std::sin(W) * 10) : 0;
    sh = runaway ? static_cast<float>(std::cos(W) * 10 + 128) : 0;
    eng::Draw(Tex.texCheckpoint, px, py, 128, 128, static_cast<float>(-(W * 6) - H * 10), Alpha(0.3 * F), 0, 0, sw,
              sh);
  } else {
    eng::Draw(Tex.texCheckpoint, px, py, 128, 128, static_cast<float>(W * 4), Alpha(0.6 * F));
    // The second copy shrinks to 128 as the fade nears 100. At 50 it is 256 wide and moved back by
    // 64, half the extra 128, so it stays centred.
    float s = static_cast<float>((100 - F) * 2.56 + 128);
    float off = static_cast<float>((100 - F) * 1.28);
    eng::Draw(Tex.texCheckpoint, px - off, py - off, 128, 128, static_cast<float>(-(W * 6)), Alpha(0.3 * F), 0, 0, s,
              s);
  }
  White();
}

// With AliveByHealth any health other than exactly zero counts as living, a negative one included;
// the other build needs it above zero.
bool ZombieLiving(const Zombie& z) { return Profile.AliveByHealth ? z.HP != 0 : z.HP > 0; }

// Upper index of the zombie loops: round(ZombieMax), never past the array.
int ZombieTop() {
  // The result is an inclusive index: a ZombieMax of 5 covers the six slots 0 to 5. The smaller
  // value is picked as a double, before the cast, so a huge ZombieMax cannot overflow the int.
  double top = RoundHalfEven(G.ZombieMax);
  return static_cast<int>(std::min<double>(top, UBound(G.Zombies)));
}

// Seven steps of a walk over five pictures: 0 to 4, then back through 3 and 2. The tables are read
// with the same index from Frame, so they must keep seven entries in matching order.
constexpr float kZombieSrcX[7] = {0, 32, 64, 96, 128, 96, 64};
constexpr float kZombieScaleW[7] = {16, 32, 48, 64, 80, 64, 48};
constexpr float kBossSrcX[7] = {0, 64, 128, 192, 256, 192, 128};

int Frame(float walkPhase) {
  // The conversion cuts towards zero: the floor itself for the phases a walk has (0 to 70).
  const double tenths = walkPhase / 10.0;
  const int f = tenths >= 0 && tenths < 2147483647.0 ? static_cast<int>(tenths) : static_cast<int>(std::floor(tenths));
  // Phase 45 gives step 4; the clamp keeps the result a valid index into the seven-entry tables.
  return std::clamp(f, 0, 6);
}

void HealthText(const Zombie& z, float sx, float sy, float width) {
  // The number is fully opaque from health 30 up (30 * 8.5 = 255) and fades below that: health 10
  // gives 85.
  int alpha = std::clamp<int>(ToLong(z.HP * 8.5), 0, 255);  // a boss's 1000 would not fit the byte
  eng::DrawFont("normal", sx, sy - 12, width, 10, NumText(ToLong(z.HP)), ColorARGB(alpha, 255, 255, 255), 0);
}

void DrawZombies() {
  int top = ZombieTop();
  for (int i = 0; i <= top; ++i) {
    CountLoop();
    Zombie& z = G.Zombies[i];
    // The size of 64 fits the largest kind, the boss. Zombies out of view are skipped before their
    // walk phase moves, so their walk stands still until they return.
    if (!ZombieLiving(z) || !EntityVisible(z.X, z.Y, 64)) continue;
    float sx = z.X + G.ScrollX, sy = z.Y + G.ScrollY;
    if (z.Kind.empty()) {
      Tint(z.TintR, z.TintG, z.TintB);
      // A step lasts ten units of phase: at speed 1 the cycle takes 70 frames. Frozen zombies hold
      // their step.
      if (G.FreezeTime <= 0) z.WalkPhase += z.Speed;
      if (z.WalkPhase >= 70) z.WalkPhase = 0;
      int f = Frame(z.WalkPhase);
      eng::Draw(Tex.texZombieAni, sx, sy, 32, 32, z.Heading - 90, 100, kZombieSrcX[f], 0, kZombieScaleW[f], 16);
      if (G.KeyQ) HealthText(z, sx, sy, 20);
      White();
      // The ice takes its opacity from the freeze time, capped at 100, so it stays solid until the
      // last 100 units and then fades. Burning zombies get none.
      if (G.FreezeTime > 0 && !z.Burning) {
        double rot = z.Speed * 7.0 * std::sin(z.SwayPhase * 20.0) + (z.Heading - 90.0);
        eng::Draw(Tex.texParticles, sx - 8, sy - 8, 32, 32, static_cast<float>(rot),
                  Alpha(std::min(100.0, RoundHalfEven(G.FreezeTime))), 32);
      }
    } else if (z.Kind == "boss") {
      if (G.FreezeTime <= 0) {
        // Bosses step twice as fast for their speed. While frozen they neither step nor take their
        // own tint, and the ice picture below uses the same step so that both outlines match.
        z.WalkPhase += 2 * z.Speed;
        Tint(z.TintR, z.TintG, z.TintB);
      }
      if (z.WalkPhase >= 70) z.WalkPhase = 0;
      int f = Frame(z.WalkPhase);
      eng::Draw(Tex.texBossAni, sx, sy, 64, 64, z.Heading - 90, 100, kBossSrcX[f], 0);
      if (G.FreezeTime > 0)
        eng::Draw(Tex.texBossFreeze, sx, sy, 64, 64, z.Heading - 90, Alpha(std::min(100.0, RoundHalfEven(G.FreezeTime))),
                  kBossSrcX[f], 0);
      if (G.KeyQ) HealthText(z, sx, sy, 28);
      White();
      // Drawing a boss puts out its fire, and the ghost branch does the same; for both this
      // happens only while they are in view.
      z.Burning = false;
      if (Profile.BossBirths && z.BirthCountdown > 0) {
        float bx, by;
        PlaceAt(bx, by, z.X + 3, z.Y + 4, z.Heading + 95, 30);
        SpawnParticle(8, bx, by, z.Heading, z.Speed, 100, 10, 1, 5, 0);
      }
    } else if (z.Kind == "ghost") {
      White();
      eng::Draw(Tex.texGhost, sx, sy, 32, 32, z.Heading + 90, 30);
      z.Burning = false;
    }
  }
}

void DrawTires() {
  for (int k = 0; k <= 3; ++k) {
    CountLoop();
    const TireState& t = G.Tires[k];
    if (t.Stopped)
      eng::Draw(Tex.texCarTireFlat, t.X + G.ScrollX - 5, t.Y + G.ScrollY, 11, 11, t.Angle, 100);
    else
      eng::Draw(Tex.texCarTire, t.X + G.ScrollX, t.Y + G.ScrollY, 4, 11, t.Angle, 100);
  }
}

int DrawCarBody() {
  // Stage 1 is a whole body and each 9 points lost add one: health 55 gives 45 / 9 + 1 = 6. Damage
  // alone stops at 9, because picture 10 is kept for the wreck.
  int s = std::min(9, IntDiv(100.0 - G.CarHP, 9) + 1);
  if (G.CarWrecked) s = 10;
  s = std::max(1, s);  // a body above full health still shows the first picture
  G.CarDamageStage = static_cast<float>(s);
  // Stage 1 is held at full fade, so picture 0, drawn beneath it, gets opacity 0.
  if (G.CarFade[1] < 100) G.CarFade[1] = 100;
  // A newly reached stage blends in over 100 frames: at fade 40 the previous picture shows at 60
  // and the new one at 40. Nothing here lowers a fade again.
  if (G.CarFade[s] < 100) G.CarFade[s] += 1;
  float sx = G.CarX + G.ScrollX, sy = G.CarY + G.ScrollY;
  eng::Draw(Tex.texCar[s - 1], sx, sy, 32, 64, G.CarAngle - 90, Alpha(std::min(100.0, 100.0 - G.CarFade[s])));
  eng::Draw(Tex.texCar[s], sx, sy, 32, 64, G.CarAngle - 90, Alpha(G.CarFade[s]));
  return s;
}

void DrawTurboTrail(int s) {
  auto& tr = G.TurboTrail;
  // Each slot moves down one place per frame and the newest position enters at the top. The loop
  // must climb: slot i is copied down before the next pass overwrites it, whereas descending would
  // spread the newest entry through the whole trail.
  for (int i = 1; i <= kTrailTop; ++i) {
    CountLoop();
    tr[i - 1] = tr[i];
    if (i == kTrailTop) {
      if (G.Nitro > 0 && G.TurboKey) tr[i] = {G.CarX, G.CarY, G.CarAngle};
      else tr[i].X = -1000;
    }
    // Older copies are fainter: slot 10 is drawn at opacity 5.
    if (tr[i].X > -1000)
      eng::Draw(Tex.texCar[s], tr[i].X + G.ScrollX, tr[i].Y + G.ScrollY, 32, 64, tr[i].Angle - 90, Alpha(i / 2.0));
  }
}

void DrawScoreNumbers() {
  for (const auto& p : G.ScorePopups) {
    CountLoop();
    if (p.Value > 0) eng::DrawFont("normal", p.X, p.Y, 25, 15, NumText(p.Value), ColorARGB(130, 155, 255, 155), 1);
  }
}

void MiniPoint(double x, double y, double& mx, double& my) {
  // Maps the world span -256 to 2560, 2816 pixels, onto the map's 64. The middle of the arena,
  // 1152, lands on 32.
  mx = (x + 256) * 64 / 2816;
  my = (y + 256) * 64 / 2816;
}

void DrawMinimap() {
  eng::Draw(Tex.texMinimap, 2, 534, 64, 64, 0, 50);
  double mx, my;
  if (G.FreezeTime != 0) {
    int top = ZombieTop();
    for (int i = 0; i <= top; ++i) {
      CountLoop();
      const Zombie& z = G.Zombies[i];
      if (!(z.HP > 0)) continue;
      MiniPoint(z.X, z.Y, mx, my);
      // The limit is 62 because the dot is 2 pixels wide and must stay inside the 64 pixel map.
      if (mx >= 0 && mx < 62 && my >= 0 && my < 62)
        eng::Draw(Tex.texDotGreen, static_cast<float>(mx + 2), static_cast<float>(my + 534), 2, 2, 0, 60);
    }
  }
  const std::string& t = G.CheckpointType;
  if (t == "1" || t == "2" || t == "3" || t == "5") {
    MiniPoint(G.CheckpointX, G.CheckpointY, mx, my);
    TintCheckpoint(105);
    eng::Draw(Tex.texDotCheckpoint, static_cast<float>(mx + 1), static_cast<float>(my + 532), 5, 5, 0,
              Alpha(0.6 * G.CheckpointFade));
    White();
  }
  MiniPoint(G.CrateX, G.CrateY, mx, my);
  eng::Draw(Tex.texCrate, static_cast<float>(mx + 2), static_cast<float>(my + 534), 32, 32, 0, 70, 0, 0, 4, 4);
  MiniPoint(G.CarX, G.CarY, mx, my);
  eng::Draw(Tex.texDotRed, static_cast<float>(mx + 2), static_cast<float>(my + 534), 2, 2, 0, 60);
}

void DrawDamagePanel() {
  eng::Draw(Tex.texHpMain, 70, 534, 32, 32, 0, 30, 0, 0, 64, 64);
  TintByHealth(G.CarHP);
  eng::Draw(Tex.texHpCar, 72, 536, 32, 32, 0, 50, 0, 0, 64, 64);
  int32_t hp = ToLong(G.CarHP);
  if (hp > 0) eng::DrawFont("normal", 91, 560, 20, 10, NumText(hp), -1, 1);
  struct {
    float hp, x, y;
  } tyres[4] = {{G.TireHP1, 89, 536}, {G.TireHP2, 110, 536}, {G.TireHP3, 89, 582}, {G.TireHP4, 110, 582}};
  // Each part sets its own colour over the last one; White after the guns keeps it off the gauges
  // that follow.
  for (auto& t : tyres) {
    TintByHealth(t.hp);
    eng::Draw(Tex.texHpTire, t.x, t.y, 3, 7, 0, 50, 0, 0, 6, 14);
  }
  TintByHealth(G.Gun1HP);
  eng::Draw(Tex.texHpTire, 81, 553, 2, 6, 0, 50, 0, 0, 4, 16);
  White();
  TintByHealth(G.Gun2HP);
  eng::Draw(Tex.texHpTire, 118, 553, 2, 6, 0, 50, 0, 0, 4, 16);
  White();
}

void DrawSpeedometer() {
  eng::Draw(Tex.texSmeterMain, 710, 540, 90, 60, 0, 50);
  if (G.Nitro > 0 && G.TurboKey) {
    eng::Draw(Tex.texSmeterTurbo, 711, 540, 90, 60, 0, 15, 0, 0, 0, 0, 45, 60);
  } else {
    // The marker turns 18 degrees per unit of power, and half as far in reverse.
    double m = G.EnginePower * 18.0;
    if (G.CarSpeed < 0) m /= 2;
    eng::Draw(Tex.texSmeterMax, 711, 540, 90, 60, static_cast<float>(m), 40, 0, 0, 0, 0, 45, 60);
  }
  // The bar is uncovered by width: 540 units of nitro show all 90 pixels.
  eng::Draw(Tex.texSmeterTurbobar, 711, 540, G.Nitro / 6, 60, 0, 90, 0, 0, 0, 0, 45, 60);
  // Speed 0 points to -90 degrees and speed 5 to 0, with reverse read like forward. The needle
  // turns about its foot, at about (756, 600), the same point as the dial pictures (711 + 45, 540
  // + 60).
  eng::Draw(Tex.texSmeterArrow, 753, 565, 4, 35, std::fabs(G.CarSpeed) * 18 - 90, 60, 0, 0, 0, 0, 2.5f, 35);
}

void DrawStockColumn() {
  int r = 0;
  // The lambda reads r by reference, so bombs, freeze and bullets share one running row and the
  // column closes up when something is absent. Rows are 36 pixels apart: row 2 starts at 80.
  auto rowY = [&] { return static_cast<float>(r * 36 + 8); };
  for (int b = 0; b < G.BombCount; ++b, ++r) eng::Draw(Tex.texBonusBomb, 764, rowY(), 32, 32, 0, 100);
  if (G.FreezeTime > 0) {
    eng::Draw(Tex.texBonusFroze, 764, rowY(), 32, 32, 0, Alpha(std::min(100.0f, G.FreezeTime)));
    // The bar is full, 32 pixels, from 500 units up; 250 gives 16.
    eng::Draw(Tex.texSpark, 764, static_cast<float>(r * 36 + 36), 16, 4, 0, 80, 0, 0,
              std::min(500.0f, G.FreezeTime) * 32 / 500, 4);
    ++r;
  }
  // Ammunition counts only for guns that still have health. The sum is 64-bit, so adding two
  // 32-bit counts cannot overflow.
  int64_t bullets = 0;
  if (G.Gun1HP > 0) bullets += ToLong(G.Gun1Ammo);
  if (G.Gun2HP > 0) bullets += ToLong(G.Gun2Ammo);
  if (bullets > 0) {
    eng::Draw(Tex.texBonusCargunl, 764, rowY(), 32, 32, 0, 100);
    eng::DrawFont("normal", 762, rowY(), 32, 32, NumText(static_cast<double>(bullets)), ColorARGB(255, 0, 0, 0), 2);
    eng::Draw(Tex.texSpark, 764, static_cast<float>(r * 36 + 36), 16, 4, 0, 80, 0, 0,
              static_cast<float>(std::min<int64_t>(200, bullets) * 32 / 200.0), 4);
  }
}

void DrawCheckpointPointer() {
  // Takes the checkpoint's centre (64 is half its 128) and clamps it so an 8 pixel arrow fits the
  // 800 by 600 screen. A centre at x 1000 lands on 792, which counts as the border; one inside the
  // screen needs no arrow.
  float qx = std::clamp(G.CheckpointX + G.ScrollX + 64, 0.0f, 792.0f);
  float qy = std::clamp(G.CheckpointY + G.ScrollY + 64, 0.0f, 592.0f);
  bool onBorder = qx < 1 || qx > 791 || qy < 1 || qy > 591;
  if (!onBorder || G.CheckpointDone) return;
  TintCheckpoint(165);
  double p = G.CheckpointPulse;
  eng::Draw(Tex.texCheckpointArrow, qx, qy, 16, 16, 0, 50, 0, 0, 8, 8);
  // Keeps the ring centred on the arrow: at pulse 40 it is 108 wide, and (108 - 8) / 2 = 50.
  float off = static_cast<float>((140 - p) / 2);
  eng::Draw(Tex.texCheckpointPulse, qx - off, qy - off, 32, 32, 0, Alpha(p), 0, 0, static_cast<float>(148 - p),
            static_cast<float>(148 - p));
  White();
}

void DrawTextLines() {
  eng::DrawFont("normal", 10, 10, 100, 15, "FPS: " + NumText(eng::GetFps()), -1, 0);
  eng::DrawFont("normal", 10, 25, 150, 15, "PlayTime: " + NumText(G.PlayTime), -1, 0);
  eng::DrawFont("normal", 10, 40, 150, 15,
                "Zombies: " + NumText(G.ZombiesAlive) + " [" + NumText(WholePart(G.ZombieMax)) + "]", -1, 0);
  eng::DrawFont("normal", 10, 55, 150, 15, "Z.Killed: " + NumText(G.ZombiesKilled), -1, 0);
  if (Profile.DebugCounter) eng::DrawFont("normal", 10, 70, 150, 15, "Debug - LoopCount: " + NumText(G.LoopCount), -1, 0);
}

}  // namespace

bool GroundVisible(float sx, float sy) { return sx > -256 && sx < 800 && sy > -256 && sy <= 600; }

bool EntityVisible(float wx, float wy, float size) {
  return wx + size + G.ScrollX > 0 && wx + G.ScrollX < 800 && wy + size + G.ScrollY > 0 && wy + G.ScrollY <= 600;
}

void UpdateCamera() {
  if (G.Nitro > 0 && G.TurboKey) {
    // Turbo shakes the view by up to 6 pixels each way. It uses two game random numbers per call,
    // in separate declarations so that x gets the first.
    float r1 = Rnd(), r2 = Rnd();
    G.ScrollX = static_cast<float>(r1 * 6.0 - (G.CarX - 400.0 + 32));
    G.ScrollY = static_cast<float>(r2 * 6.0 - (G.CarY - 300.0 + 16));
  } else {
    // Holds the car at (368, 284) on the screen wherever it drives.
    G.ScrollX = static_cast<float>(-(G.CarX - 400.0 + 32));
    G.ScrollY = static_cast<float>(-(G.CarY - 300.0 + 16));
  }
}

void DrawFrame() {
  White();                    // 1
  DrawGround();               // 2-4
  DrawBloodSplats();          // 5
  DrawSpikes();               // 6
  if (G.Bumpers[0].Active) DrawBumper(0, Tex.texBunkerF);  // 7
  if (G.Bumpers[1].Active) DrawBumper(1, Tex.texBunkerR);
  DrawCorpses();              // 8
  DrawSkidMarks();            // 9
  DrawCheckpoint();           // 10
  UpdateCrate();              // 11
  UpdateBullets(false, 0, 0, 0, 0);
  DrawZombies();              // 12
  DrawTires();                // 13
  DrawParticles(0);           // 14
  UpdateCarGuns();            // 15
  // The trail needs the stage chosen here, so the body is drawn first although the trail then lies
  // over it.
  int stage = DrawCarBody();  // 16
  DrawTurboTrail(stage);      // 17
  // A bumper that is moving is drawn a second time, above the car.
  if (G.Bumpers[0].Active && G.Bumpers[0].Speed > 0) DrawBumper(0, Tex.texBunkerF);  // 18
  if (G.Bumpers[1].Active && G.Bumpers[1].Speed > 0) DrawBumper(1, Tex.texBunkerR);
  BombBlast(false, 0, 0);     // 19
  DrawParticles(-1);          // 20
  // The light strengthens with play time: 40 gives opacity 10, and from 110 on it stays at 28.
  eng::Draw(Tex.texLight, -120, -200, 1024, 1024, G.CarAngle,
            Alpha(std::min(28.0, RoundHalfEven(G.PlayTime / 4.0))));  // 21
  DrawScoreNumbers();         // 22
  DrawFreezeBanner();         // 23
  DrawNitroBanner();
  DrawMinimap();              // 24
  DrawDamagePanel();          // 25
  DrawSpeedometer();          // 26
  DrawStockColumn();          // 27
  DrawCheckpointPointer();    // 28
  DrawTextLines();            // 29
  eng::DrawText(Tex.texFontDefault, "Score: " + NumText(WholePart(G.Score)), 250, 5, 1, 0, 100, 30, 255, 30);  // 30
  eng::RenderAll();           // 31
}
