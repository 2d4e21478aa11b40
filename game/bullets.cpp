// The car guns' bullets (module modBullets): firing, hits, flight, drawing and the crate.
#include "bullets.h"

#include <cmath>

#include "effects.h"
#include "engine_api.h"
#include "functions.h"
#include "profile.h"
#include "random.h"
#include "state.h"

namespace {

constexpr float kBulletSpeed = 25;

void Spawn(float x, float y, float dir, float speed) {
  for (Bullet& b : G.Bullets) {
    CountLoop();
    if (b.Alive) continue;
    b.Dir = dir;
    b.Speed = speed;
    b.X = x - G.ScrollX;
    b.Y = y - G.ScrollY;
    b.Age = 0;
    b.Alive = true;
    return;
  }
  // Every slot flies: the shot is lost.
}

// One gun's turn. The loose gun (no health left) fires on its own while it has bullets; the main
// build only lets it once it has a position of its own.
void FireGun(float gx, float gy, float angle, float hp, float& ammo, float& cooldown, float muzzleDx) {
  bool loose = hp <= 0;
  if constexpr (Profile.LooseGunNeedsPosition) loose = loose && gx != 0 && gy != 0;
  if (!(ammo > 0 && ((G.KeyFire && hp > 0) || loose))) return;
  if (cooldown > 0) {
    cooldown -= 1;
    return;
  }
  float mx, my;
  PlaceAt(mx, my, gx + muzzleDx + G.ScrollX, gy + 8 + G.ScrollY, angle, 4);
  UpdateBullets(true, mx, my, angle + 180, kBulletSpeed);
  cooldown = ammo > 500 ? 2 : 5;
  ammo -= 1;
}

bool Targetable(const Zombie& z) {
  if constexpr (Profile.AliveByHealth) {
    if (z.HP == 0) return false;
  } else {
    if (!(z.HP > 0)) return false;
  }
  return z.Kind != "ghost";
}

// The zombie's hit circle: its centre and reach (a boss is 64 pixels wide and reaches 48).
struct Reach {
  float x, y, r;
};
Reach ReachOf(const Zombie& z) {
  const bool boss = z.Kind == "boss";
  const float h = boss ? 32 : 8;
  return {z.X + h, z.Y + h, boss ? 48.0f : 16.0f};
}

bool InReach(const Reach& z, const Bullet& b) {
  const float bx = b.X - 8, by = b.Y;
  // The distance is at least the larger axis gap: most pairs are settled without the engine call,
  // which matters with thousands of zombies and 51 bullets.
  if (std::fabs(static_cast<double>(z.x) - bx) >= z.r || std::fabs(static_cast<double>(z.y) - by) >= z.r) return false;
  return eng::GetDistance(z.x, z.y, bx, by) < z.r;
}

void Hit(Zombie& z, Bullet& b) {
  z.HP -= 21;
  if (z.HP < 0) z.Burning = true;  // it dies in the next zombie step
  b.Alive = false;
  const bool boss = z.Kind == "boss";
  const float p = boss ? z.X + 16 : z.X - 7, q = boss ? z.Y + 16 : z.Y - 7;
  for (int k = 0; k < 4; ++k) {
    Randomize();
    SpawnParticle(2, p, q, Rnd() * 360, 1, 50, 1, 1, 1, -1, 0);
  }
}

// Main build: each bullet hits the lowest-indexed zombie in reach.
void HitsBulletMajor() {
  const int n = UBound(G.Zombies);
  for (Bullet& b : G.Bullets) {
    CountLoop();
    if (!b.Alive) continue;
    for (int j = 0; j <= n; ++j) {
      CountLoop();
      Zombie& z = G.Zombies[j];
      if (!Targetable(z) || !InReach(ReachOf(z), b)) continue;
      Hit(z, b);
      break;
    }
  }
}

// Second build: each zombie takes the lowest-indexed bullet in reach, at most one a frame.
void HitsZombieMajor() {
  const int n = UBound(G.Zombies);
  for (int j = 0; j <= n; ++j) {
    CountLoop();
    Zombie& z = G.Zombies[j];
    if (!Targetable(z)) continue;
    const Reach reach = ReachOf(z);
    for (Bullet& b : G.Bullets) {
      CountLoop();
      if (!b.Alive || !InReach(reach, b)) continue;
      Hit(z, b);
      break;
    }
  }
}

void Fly() {
  for (Bullet& b : G.Bullets) {
    CountLoop();
    if (!b.Alive) continue;
    b.Age += 1;
    if (b.Age > 50) b.Alive = false;  // still moves, shows and breaks a crate this frame
    float sx = G.ScrollX + b.X, sy = G.ScrollY + b.Y;
    PlaceAt(sx, sy, sx, sy, b.Dir, b.Speed);
    b.X = sx - G.ScrollX;
    b.Y = sy - G.ScrollY;
    eng::Draw(Tex.texBullet, sx, sy, 4, 32, b.Dir - 180, 100, 0, 0, 2, 16, -1, -1);
    if (eng::GetDistance(b.X - 8, b.Y - 1, G.CrateX + 8, G.CrateY + 8) < 18) G.CrateHP = 0;
  }
}

}  // namespace

void UpdateBullets(bool spawn, float x, float y, float dir, float speed) {
  if (spawn) {
    Spawn(x, y, dir, speed);
    return;
  }
  FireGun(G.Gun1X, G.Gun1Y, G.Gun1Angle, G.Gun1HP, G.Gun1Ammo, G.Gun1Cooldown, 2);
  FireGun(G.Gun2X, G.Gun2Y, G.Gun2Angle, G.Gun2HP, G.Gun2Ammo, G.Gun2Cooldown, -5);
  if constexpr (Profile.Hits == HitOrder::ZombieMajor)
    HitsZombieMajor();
  else
    HitsBulletMajor();
  Fly();
}
