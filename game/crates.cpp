// The crate and its bonus, the bomb blast and the two bonus banners (module modCrateBonus).
#include "crates.h"

#include <algorithm>
#include <cmath>

#include "effects.h"
#include "engine_api.h"
#include "functions.h"
#include "profile.h"
#include "clock.h"
#include "random.h"
#include "replay.h"
#include "state.h"
#include "system.h"

namespace {

void Tint(double r, double g, double b) { eng::AmbientColor(r, g, b); }
void White() { eng::AmbientColor(255, 255, 255); }

// Opacity for Engine.Draw: a percentage, so anything past 0..100 is held at the nearest end.
int16_t Alpha(double a) { return ToInt16(std::clamp(RoundHalfEven(a), 0.0, 100.0)); }

// Steadily running seconds for the turning bonus pictures, from the program's start: a float
// counting the system's uptime would turn them in visible jumps after a few days.
double TimerSeconds() {
  const uint32_t sinceStart = GameTicks() - G.BonusClockStart;  // wraps with the tick count
  return static_cast<float>(sinceStart / 1000.0);
}

// One coordinate of a new crate: a whole number from 128 up.
float CrateCoordinate() {
  // The profile picks the source of the number at compile time. The engine's number is held within
  // 128 to 2048, while the other way gives 128 to 2047, as Rnd stays below 1.
  if constexpr (Profile.Crates == CratePlacement::EngineRndNum) {
    float r = 0;
    Check(ExtraInst()->RndNum(128, 2048, &r), "Extra.RndNum");
    r = replay::EngineRandom(r);
    return static_cast<float>(std::clamp(ToLong(r), 128, 2048));
  } else {
    Randomize();
    return static_cast<float>(std::floor(Rnd() * 1920.0) + 128);
  }
}

// Starts a whole crate with its bonus already chosen; the bonus name stays set until the pickup,
// which is what keeps UpdateCrate from placing another crate.
void PlaceCrate() {
  G.CrateHP = 100;
  G.CrateX = CrateCoordinate();
  G.CrateY = CrateCoordinate();
  Randomize();
  // Five equal chances; with both guns gone the fifth also gives repair, which then has two in
  // five.
  int n = static_cast<int>(std::floor(Rnd() * 5.0)) + 1;
  switch (n) {
    case 1: G.CrateBonus = "repair"; break;
    case 2: G.CrateBonus = "nitro"; break;
    case 3: G.CrateBonus = "froze"; break;
    case 4: G.CrateBonus = "bomb"; break;
    default:
      // A crate never offers bullets when no gun is left to take them.
      G.CrateBonus = static_cast<double>(G.Gun1HP) + G.Gun2HP > 0 ? "bullets" : "repair";
      break;
  }
  G.BonusDelay = 50;
  G.CrateSlide = 0;
}

// A hit throws the crate along the car's movement, up to 15 degrees to either side, and the
// opposite way when the car reverses. The damage is twice the speed: at speed 10 a full crate
// breaks after five frames of contact. A standing car does no damage and leaves the direction as
// it was.
void Ram() {
  if (!(Distance(G.CrateX + 8, G.CrateY + 8, G.CarX + 16, G.CarY + 32) < 64 && G.CrateHP > 0 &&
        PointInCar(G.CrateX + 8, G.CrateY + 8)))
    return;
  G.CrateSlide = std::fabs(G.CarSpeed) + 1;
  if (G.CarSpeed > 0) G.CrateDir = static_cast<float>(G.CarMoveAngle + 90.0 + Rnd() * 30.0 - 15.0);
  if (G.CarSpeed < 0) G.CrateDir = static_cast<float>(G.CarMoveAngle + 90.0 + Rnd() * 30.0 - 15.0 + 180.0);
  if (G.CrateHP > 0) G.CrateHP -= 2 * std::fabs(G.CarSpeed);
}

void Blast() {
  if (!G.BombActive) return;
  // The bomb is kept in screen coordinates and the crate in world coordinates, so the scroll is
  // taken off before measuring. BombOuter grows each frame, so a distant crate breaks later than a
  // near one.
  float d = eng::GetDistance(G.CrateX + 8, G.CrateY + 8, G.BombX - G.ScrollX, G.BombY - G.ScrollY);
  if (d < G.BombOuter) G.CrateHP = 0;
}

void Slide() {
  // A fast crate tumbles: its course drifts by up to 10 degrees a frame and its picture turns at
  // random. It also loses speed twice here, 0.4 a frame above 3 and 0.2 below.
  if (G.CrateSlide > 3) {
    G.CrateSlide -= 1.0f / 5;
    G.CrateDir += Rnd() * 20 - 10;
    G.CrateSpin += Rnd() * 360;
  }
  if (G.CrateSlide > 0)
    G.CrateSlide -= 1.0f / 5;
  else
    G.CrateSlide = 0;
  PlaceAt(G.CrateX, G.CrateY, G.CrateX, G.CrateY, G.CrateDir, G.CrateSlide);
}

void DrawCrate() {
  const float sx = G.ScrollX + G.CrateX, sy = G.ScrollY + G.CrateY;
  if (G.CrateHP > 0) {
    eng::Draw(Tex.texCrate, sx, sy, 32, 32, G.CrateSpin + G.CrateDir, 100, 0, 0, 16, 16);
    Tint(200, 200, 0);
    eng::Draw(Tex.texParticles, sx - 54, sy - 54, 32, 32, 0, 30, 0, 0, 128, 128);
    // The tint stays in force for later draws, so it is put back to white at once.
    White();
  } else {
    eng::Draw(Tex.texCrateBroken, sx - 8, sy - 8, 64, 64, G.CrateSpin + G.CrateDir, 100, 0, 0, 32, 32);
  }
}

void ApplyBonus() {
  const std::string& b = G.CrateBonus;
  if (b == "repair") {
    G.CarHP += 25;
    if (G.CarHP > 99) G.CarHP = 100;
    // Unlike the repair ring, this also brings back a tire at 0, which returns with 25.
    for (float* t : {&G.TireHP1, &G.TireHP2, &G.TireHP3, &G.TireHP4}) *t = std::min(100.0f, *t + 25);
    for (float* g : {&G.Gun1HP, &G.Gun2HP}) {
      // A gun below zero is lifted to 0 first, so it gets the full 25.
      if (*g < 0) *g = 0;
      *g = std::min(100.0f, *g + 25);
    }
  } else if (b == "nitro") {
    G.Nitro += 150;
    G.NitroTextShow = true;
  } else if (b == "froze") {
    G.FreezeTime += 700;
    G.FreezeTextShow = true;
  } else if (b == "bomb") {
    G.BombCount = AddClamped16(G.BombCount, 1);  // the stock stops at its limit
  } else if (b == "bullets") {
    // Tested again at the pickup, because a gun can be lost after the bonus was chosen; each
    // working gun gets 100 to 200 rounds.
    if (G.Gun1HP > 0) {
      Randomize();
      G.Gun1Ammo += 100 + Rnd() * 100;
    }
    if (G.Gun2HP > 0) {
      Randomize();
      G.Gun2Ammo += 100 + Rnd() * 100;
    }
  }
}

void DrawBonus() {
  const std::string& b = G.CrateBonus;
  if (b.empty()) return;
  // The picture shrinks and fades in as BonusDelay falls from 50 to 0: g goes from 16 to 0, so a
  // 48 pixel picture becomes 32, while the opacity rises from 50 to 100. Taking off g / 2 keeps
  // the middle in place.
  const double g = 0.32 * G.BonusDelay;
  const double T = TimerSeconds();
  const int16_t alpha = Alpha(100.0 - G.BonusDelay);
  const double x = static_cast<double>(G.ScrollX) + G.CrateX, y = static_cast<double>(G.ScrollY) + G.CrateY;
  auto f = [](double v) { return static_cast<float>(v); };
  if (b == "repair" || b == "nitro") {
    Texture*& tex = b == "repair" ? Tex.texToolRepair : Tex.texToolNitro;
    eng::Draw(tex, f(x - 8 - g / 2), f(y - 8 - g / 2), 32, 32, f(T * 100), alpha, 0, 0, f(g + 32), f(g + 32));
  } else if (b == "froze") {
    eng::Draw(Tex.texParticles, f(x - 2 - g / 2), f(y - 8 - g / 2), 32, 32, f(T * 100), alpha, 32, 0, f(g + 32),
              f(2 * g + 32));
  } else if (b == "bomb") {
    // The bomb swings instead of turning, between -78 and -12 degrees.
    eng::Draw(Tex.texToolBomb, f(x - 8 - g / 2), f(y - 4 - g / 2), 32, 32, f(std::sin(T) * 33 - 45), alpha, 0, 0,
              f(g + 24), f(g + 24));
  } else if (b == "bullets") {
    float s = f(0.16 * G.BonusDelay + 16);
    eng::Draw(Tex.texToolBullets, f(x - g / 2), f(y - g / 2), 16, 16, f(T * 100), alpha, 0, 0, s, s);
  }
}

}  // namespace

// Runs a crate's whole life, one step per frame: placed, pushed about, broken, its bonus shown and
// then taken. The ram and the blast come before the drawing, so a crate broken in this frame is
// already drawn broken and its bonus starts to appear.
void UpdateCrate() {
  if (G.CrateHP <= 0 && G.CrateBonus.empty()) PlaceCrate();
  Ram();
  Blast();
  if (G.CrateHP > 0) Slide();
  DrawCrate();
  // Counted before the early return, so the freeze runs out whether or not the crate is whole.
  if (G.FreezeTime > 0) G.FreezeTime -= 1;
  if (G.CrateHP > 0) return;

  // The bonus can be taken only once BonusDelay has run down, 50 frames after the crate broke.
  if (G.BonusDelay <= 0 && eng::GetDistance(G.CarX + 16, G.CarY + 32, G.CrateX + 8, G.CrateY + 8) < 48) {
    ApplyBonus();
    // The empty name makes the next call place a new crate.
    G.CrateBonus = "";
  }
  if (G.BonusDelay > 0)
    G.BonusDelay -= 1;
  else
    G.BonusDelay = 0;
  if (G.BonusDelay <= 0) {
    Tint(0, 255, 0);
    eng::Draw(Tex.texParticles, G.ScrollX + G.CrateX - 24, G.ScrollY + G.CrateY - 24, 32, 32, 0, 40, 0, 0, 64, 64);
    White();
  }
  DrawBonus();
}

void BombBlast(bool start, float x, float y) {
  if (start) {
    if (G.BombActive) return;
    G.BombActive = true;
    G.BombInner = 0;
    G.BombOuter = 0;
    G.BombX = x;
    G.BombY = y;
    // Starting draws nothing; the calls with start = false do the rest.
    return;
  }
  if (!G.BombActive) return;

  if (G.BombInner < 300) G.BombInner += 20;
  // The wave starts once the fireball reaches 200, in the tenth frame, and needs 24 steps of 50 to
  // reach 1200, so a blast lasts 33 frames.
  if (G.BombInner >= 200 && G.BombOuter < 1200) G.BombOuter += 50;
  if (G.BombOuter >= 1200) G.BombActive = false;  // still drawn this frame

  const double inner = G.BombInner, outer = G.BombOuter;
  float turn = 0;
  double alpha;
  if (outer <= 300) {
    turn = Rnd() * 360;
    // Full at an inner size of 150 and held at 100 by Alpha beyond that.
    alpha = inner * 100 / 150;
  } else {
    // By now the inner size is 300, so this gives 0 and the fireball is gone.
    alpha = (150 - (inner - 150)) * 100 / 150;
  }
  Tint(255, 215, 48);
  float ball = static_cast<float>(3 * inner + 1);
  eng::Draw(Tex.texParticles, static_cast<float>(G.BombX - inner / 2), static_cast<float>(G.BombY - inner / 2), 32, 32,
            turn, Alpha(alpha), 64, 64, ball, ball);

  // The wave stays faint: opacity climbs to 10 at a size of 600 and falls back to 0 at 1200.
  alpha = outer <= 600 ? outer * 10 / 600 : (600 - (outer - 600)) * 10 / 600;
  Tint(255, 220, 70);
  float wave = static_cast<float>(outer + 1);
  eng::Draw(Tex.texBombExplosion, static_cast<float>(G.BombX - outer / 2), static_cast<float>(G.BombY - outer / 2), 128,
            128, 0, Alpha(alpha), 0, 0, wave, wave);
  White();
}

// Slides the banner in from the left, shakes and fades it, then waits unseen for the freeze to
// end. FreezeTextTime serves as both the started mark and the fade, so a second freeze bonus taken
// meanwhile does not replay the banner.
void DrawFreezeBanner() {
  if (!G.FreezeTextShow) return;
  if (G.FreezeTextTime > 0) {
    G.FreezeTextTime += 1;
  } else {
    G.FreezeTextX = -256;
    G.FreezeTextY = 100;
    G.FreezeTextAngle = 0;
    G.FreezeTextTime = 1;
    G.FreezeTextArrived = false;
  }
  // From -256 in steps of 50 the banner passes 272 on the eleventh move, and the next frame sets
  // it exactly there.
  if (G.FreezeTextX >= 272 || G.FreezeTextArrived) {
    G.FreezeTextX = 272;
    G.FreezeTextArrived = true;
  } else {
    G.FreezeTextX += 50;
  }
  if (G.FreezeTime > 50 && G.FreezeTextArrived && G.FreezeTextTime < 100) {
    // The sine of a fast-growing number gives a jitter of at most one degree either way.
    G.FreezeTextAngle = static_cast<float>(std::sin(34.0 * G.FreezeTextTime));
    // Eleven points along the banner, each with one chance in ten of a particle per frame.
    for (int o = 0; o <= 220; o += 22) {
      Randomize();
      if (std::floor(Rnd() * 10.0) == 2) {
        float y = static_cast<float>(std::floor(Rnd() * 35.0) + G.FreezeTextY - 20);
        SpawnParticle(7, G.FreezeTextX + o, y, 90, 0.1f, 20, 1, 0.1f, o == 0 ? -0.25f : 1.0f / 3, 0, 0);
      }
    }
  }
  if (G.FreezeTextTime < 100)
    eng::Draw(Tex.texToolTextFreeze, G.FreezeTextX, G.FreezeTextY, 256, 64, G.FreezeTextAngle,
              Alpha(100.0 - G.FreezeTextTime), 0, 0, 0, 0);
  if (!G.FreezeTextArrived) {
    // Opacities of the nine copies trailing to the left, 40 pixels apart, nearest first.
    constexpr int16_t kTrail[9] = {90, 20, 20, 20, 20, 20, 15, 10, 5};
    for (int k = 0; k < 9; ++k)
      eng::Draw(Tex.texToolTextFreeze, G.FreezeTextX - 40.0f * (k + 1), G.FreezeTextY, 256, 64, G.FreezeTextAngle,
                kTrail[k], 0, 0, 0, 0);
  }
  // The reset waits for the freeze itself, not for the fade, and lets the next freeze start from
  // the left again.
  if (G.FreezeTime <= 0) {
    G.FreezeTextShow = false;
    G.FreezeTextTime = 0;
  }
}

// Grows the banner from a point while it fades: at size 100 it is 300 by 200 pixels and half
// opaque. It stays centred on x = 400 with its lower edge at y = 300, so it grows upwards.
void DrawNitroBanner() {
  if (!G.NitroTextShow) return;
  if (G.NitroTextSize > 0) {
    G.NitroTextSize += 5;
  } else {
    G.NitroTextX = 400;
    G.NitroTextY = 300;
    G.NitroTextSize = 1;
  }
  const double t = G.NitroTextSize;
  eng::Draw(Tex.texToolTextNitro, static_cast<float>(G.NitroTextX - 1.5 * t), static_cast<float>(G.NitroTextY - 2 * t),
            256, 64, 0, Alpha((200 - t) * 100 / 200), 0, 0, static_cast<float>(3 * t), static_cast<float>(2 * t));
  // Sizes run 1, 6, 11 and so on, so the end comes at 201 in the 41st frame, where Alpha holds the
  // slightly negative opacity at 0.
  if (t >= 200) {
    G.NitroTextShow = false;
    G.NitroTextSize = 0;
  }
}
