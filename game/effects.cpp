/*
 * Keeps short-lived effects in arrays of the shared state G, where Life (Value for score numbers)
 * tells whether a slot is taken. Adding an effect takes the first free slot; the matching draw or
 * move pass walks the array, ages or moves the live records and so frees slots again. The pools
 * feed one another: an ending particle may leave a blood splat, and a skid mark laid under turbo
 * may throw off particles. Score numbers carry points that reach G.Score later.
 */
#include "effects.h"

#include <algorithm>
#include <cmath>

#include "engine_api.h"
#include "functions.h"
#include "profile.h"
#include "random.h"
#include "state.h"
#include "steps.h"

namespace {

void White() { eng::AmbientColor(255, 255, 255); }

// Grows the particle array when the last pass found it full up to its top, and drops free
// records at the top. Records still alive are never dropped.
void ParticleUpkeep() {
  // ParticleCount is what the last step pass counted, and it is zeroed at the end here, so only
  // the first call after a pass sees it; further adds see 0. With a count of 20 and a top index of
  // 20, Resize gets 30.
  if (Profile.GrowableEffectArrays) {
    int u = UBound(G.ParticleArr);
    int count = static_cast<int>(G.ParticleCount);
    if (count == u) {
      Resize(G.ParticleArr, count + 10);
    } else if (count > 1 && u >= 0 && G.ParticleArr[u].Life <= 0) {
      // Looks down from the top for a live record above index count - 1. With 5 counted, a top of
      // 20 and a live record at 12, Resize gets 12; with none alive above 4 it gets 4.
      int top = count - 1;
      for (int i = u; i > top; --i)
        if (G.ParticleArr[i].Life > 0) {
          top = i;
          break;
        }
      Resize(G.ParticleArr, top);
    }
  }
  G.ParticleCount = 0;
}

void AddParticle(int16_t kind, float x, float y, float direction, float speed, float life, float fadeHigh,
                 float fadeLow, float spin, float growth) {
  // With no free slot the particle is dropped and no random number is drawn.
  for (auto& p : G.ParticleArr) {
    CountLoop();
    if (p.Life > 0) continue;
    p.Life = life;
    p.FadeHigh = fadeHigh;
    p.FadeLow = fadeLow;
    p.Kind = kind;
    p.X = x;
    p.Y = y;
    p.Direction = direction;
    p.Speed = speed;
    p.Spin = spin;
    p.Growth = growth;
    p.Rotation = Rnd() * 360;
    p.Size = 0;
    return;
  }
}

struct Tint {
  int r, g, b;
};
// DrawParticle indexes this by Kind without a check, so it needs a row for each kind StepParticles
// lets through, 0 to 8.
constexpr Tint kKindTint[9] = {{20, 20, 20},    {159, 159, 159}, {200, 0, 0},     {191, 191, 191}, {10, 10, 10},
                               {229, 175, 0},   {255, 255, 0},   {255, 255, 255}, {255, 255, 255}};

void DrawParticle(const Particle& p, double a) {
  double s = p.Size;
  double sx = G.ScrollX, sy = G.ScrollY;
  const Tint& t = kKindTint[p.Kind];
  eng::AmbientColor(t.r, t.g, t.b);
  // The corner moves as the sprite grows so that the centre stays put: p.X - s / 2 + (s + 32) / 2
  // is p.X + 16, and y likewise comes to p.Y + 16. At s = 32 a 64 by 32 puff starts at p.X - 16,
  // p.Y, before scrolling.
  double smokeX = p.X - s / 2 + sx, smokeY = p.Y - s / 2 + (s / 2 + 16) / 2 + sy;
  auto smoke = [&](double alpha, float srcX) {
    eng::Draw(Tex.texParticles, static_cast<float>(smokeX), static_cast<float>(smokeY), 32, 32, p.Rotation,
              ToInt16(alpha), srcX, 0, static_cast<float>(s + 32), static_cast<float>(s / 2 + 16));
  };
  switch (p.Kind) {
    case 0: smoke(a / 1.5, 32); break;
    case 1: smoke(a, 32); break;
    case 4: smoke(a, 0); break;
    case 5: smoke(a, 32); break;
    case 2:
    case 3:
      eng::Draw(Tex.texParticles, static_cast<float>(p.X + sx), static_cast<float>(p.Y + sy), 32, 32, p.Rotation,
                ToInt16(a), 32, 0);
      break;
    case 6:
      eng::Draw(Tex.texSpark, static_cast<float>(smokeX), static_cast<float>(smokeY), 4, 1, p.Direction, 100);
      break;
    case 7:
      // No scroll is added, so this kind's position is a screen position; its centre stays at p.X
      // + 32, p.Y + 32.
      eng::Draw(Tex.texParticles, static_cast<float>(p.X - s / 2), static_cast<float>(p.Y - s / 2 + (s / 2 + 32) / 2),
                32, 32, p.Rotation, ToInt16(a), 32, 0, static_cast<float>(s + 64), static_cast<float>(s / 2 + 32));
      break;
    case 8: {
      double jx = Rnd() * 10.0 - 5, jy = Rnd() * 10.0 - 5;
      eng::Draw(Tex.texParticles, static_cast<float>(smokeX + jx), static_cast<float>(smokeY + jy), 32, 32,
                p.Rotation, ToInt16(a), 32, 64, 128, 128);
      break;
    }
    default: break;
  }
  White();
}

// Each pass ages and moves the live records whatever the layer, which only decides the kinds
// drawn. Running both layers in a frame therefore advances particles twice.
void StepParticles(int16_t layer) {
  int top = UBound(G.ParticleArr);
  for (int i = 0; i <= top; ++i) {
    CountLoop();
    Particle& p = G.ParticleArr[i];
    if (p.Life <= 0) continue;
    G.ParticleCount += 1;
    double a;
    // Above 50, alpha holds at 50 and Life loses FadeHigh; from 50 down it loses FadeLow and alpha
    // follows it. With both at 1, Life 51 is drawn at 50, and the next pass draws 49.
    if (p.Life > 50) {
      p.Life -= p.FadeHigh;
      a = 50;
    } else {
      p.Life -= p.FadeLow;
      a = std::max(0.0, static_cast<double>(p.Life));
    }
    if (p.Life <= 20 && p.Kind == 2) {
      // The particle is still moved and drawn this once, since its alpha is already worked out.
      // The floor gives 0, 1 or 2, so about one in three leaves a splat.
      p.Life = 0;
      if (std::floor(Rnd() * 3.0) == 1) AddBloodSplat(p.X, p.Y, p.Rotation);
    }
    eng::GoToAngle(p.X, p.Y, p.Direction, p.Speed);
    p.Rotation += p.Spin;
    p.Size += p.Growth;
    bool firstOnly = p.Kind == 0 || p.Kind == 1 || p.Kind == 6;
    if (layer == 0 || !firstOnly) {
      if (p.Kind >= 0 && p.Kind <= 8) DrawParticle(p, a);
    }
  }
}

void SkidUpkeep() {
  if (!Profile.GrowableEffectArrays) return;
  int u = UBound(G.SkidMarkArr);
  if (G.SkidMarkCount >= u) {
    Resize(G.SkidMarkArr, G.SkidMarkCount + 10);
  } else if (u > 1 && G.SkidMarkArr[u].Life <= 0) {
    Resize(G.SkidMarkArr, u - 1);
  }
}

}  // namespace

void SpawnParticle(int16_t kind, float x, float y, float direction, float speed, float life, float fadeHigh,
                   float fadeLow, float spin, float growth, int16_t layer) {
  // Must come before the step pass: it uses the previous pass's count, then zeroes it so that
  // StepParticles counts afresh.
  ParticleUpkeep();
  if (kind >= 0) {
    AddParticle(kind, x, y, direction, speed, life, fadeHigh, fadeLow, spin, growth);
  } else {
    StepParticles(layer);
  }
}

void DrawParticles(int16_t layer) { SpawnParticle(-1, 0, 0, 0, 0, 100, 1, 1, 2, 0, layer); }

void AddSkidMark(float x, float y, float angle) {
  SkidUpkeep();
  if (!(G.CarSpeed > 3)) return;
  for (auto& m : G.SkidMarkArr) {
    CountLoop();
    if (m.Life > 0) continue;
    m.Life = 100;
    m.X = x;
    m.Y = y;
    m.Angle = angle;
    // IntDiv rounds its operands and drops the remainder: speed 4 gives 2 + 5 = 7, speed 9 gives 4
    // + 5 = 9, and 12 or more gives the limit of 11.
    m.Width = static_cast<float>(std::min(11, IntDiv(G.CarSpeed, 2) + 5));
    m.Turbo = G.Nitro > 0 && G.TurboKey;
    if (Profile.SkidCount == SkidCountRule::RunningTotal) G.SkidMarkCount = Add16(G.SkidMarkCount, 1);
    return;
  }
}

void DrawSkidMarks() {
  SkidUpkeep();
  bool recount = Profile.SkidCount == SkidCountRule::Recount;
  if (recount) G.SkidMarkCount = 0;
  int top = UBound(G.SkidMarkArr);
  for (int i = 0; i <= top && i <= UBound(G.SkidMarkArr); ++i) {
    CountLoop();
    SkidMark& m = G.SkidMarkArr[i];
    if (m.Life <= 0) continue;
    if (recount) G.SkidMarkCount = Add16(G.SkidMarkCount, 1);
    // A new mark lasts 800 passes at the slow rate and 50 at the fast one. Under Recount the count
    // covers only the marks met so far in this pass, so the first 65 live ones fade slowly even
    // when more follow.
    if (G.CarSpeed > 3 && G.SkidMarkCount > 65) {
      m.Life -= 2;
    } else {
      m.Life -= 0.125f;
    }
    if (!recount && m.Life <= 0) G.SkidMarkCount = Add16(G.SkidMarkCount, -1);
    double alpha = std::clamp(static_cast<double>(m.Life), 0.0, 50.0);
    eng::Draw(Tex.texSkidmark, m.X + G.ScrollX, m.Y + G.ScrollY, 4, m.Width, m.Angle, ToInt16(alpha));
    if (m.Turbo && std::floor(Rnd() * 10.0) == 2 && G.ParticleCount < 150) {
      float fx = m.X - 7, fy = m.Y - 12;
      SpawnParticle(5, fx, fy, 0, 0, static_cast<float>(alpha / 2), 1, 1, 0.125f, 1);
    }
  }
}

void SkidMarks(int16_t mode, float x, float y, float angle) {
  if (mode != 0) AddSkidMark(x, y, angle);
  else DrawSkidMarks();
}

void AddBloodSplat(float x, float y, float rotation) {
  for (auto& b : G.BloodSplats) {
    if (b.Life > 0) continue;
    b.Life = 300;
    b.X = x;
    b.Y = y;
    b.Rotation = rotation;
    G.BloodCount = Add16(G.BloodCount, 1);
    return;
  }
}

void DrawBloodSplats() {
  for (auto& b : G.BloodSplats) {
    CountLoop();
    if (b.Life <= 0) continue;
    bool onScreen = b.X + 32 + G.ScrollX > 0 && b.X + G.ScrollX < 800 && b.Y + 32 + G.ScrollY > 0 &&
                    b.Y + G.ScrollY <= 600;
    // A new splat lasts 300 / 0.25 = 1200 passes off screen and about 3000 on screen.
    b.Life -= onScreen ? 0.1f : 0.25f;
    if (b.Life <= 0) G.BloodCount = Add16(G.BloodCount, -1);
    int16_t alpha = b.Life > 30 ? 30 : ToInt16(b.Life);
    if (onScreen) {
      eng::AmbientColor(200, 0, 0);
      eng::Draw(Tex.texParticles, b.X + G.ScrollX, b.Y + G.ScrollY, 32, 32, b.Rotation, alpha, 32);
      White();
    }
  }
}

void BloodSplatsStep(int16_t mode, float x, float y, float rotation) {
  if (mode != 0) AddBloodSplat(x, y, rotation);
  else DrawBloodSplats();
}

void AddScorePopup(float value, float x, float y, float speed) {
  if (!(value > 0)) return;
  for (auto& s : G.ScorePopups) {
    CountLoop();
    if (s.Value != 0) continue;
    s.Value = ToInt16(value);
    // Scroll is added once, here, so the number then keeps its place on the 800 by 600 screen
    // while the world scrolls; the limits leave 30 pixels at the right and bottom.
    s.X = std::clamp(G.ScrollX + x, 0.0f, 770.0f);
    s.Y = std::clamp(G.ScrollY + y, 0.0f, 570.0f);
    s.Angle = 270;
    s.Speed = speed;
    return;
  }
  // No slot was free, so the points are credited at once instead of being lost.
  G.Score += value;
}

void MoveScorePopups() {
  for (auto& s : G.ScorePopups) {
    CountLoop();
    if (s.Value <= 0) continue;
    eng::GoToAngle(s.X, s.Y, s.Angle, s.Speed);
    // Clearing Value frees the slot and also keeps the same points from being added twice.
    if (s.Y < -10) {
      G.Score += s.Value;
      s.Value = 0;
    }
  }
}

void ScorePopupStep(float value, float x, float y, float speed) {
  if (value > 0) AddScorePopup(value, x, y, speed);
  else MoveScorePopups();
}
