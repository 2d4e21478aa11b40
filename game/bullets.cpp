// The car guns' bullets (module modBullets): firing, hits, flight, drawing and the crate.
#include "bullets.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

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

// The alive bullets by their x (the x InReach measures from), for the zombies' search. Bullets
// far out or at no number at all are asked by every zombie, as a full search would.
struct BulletsByX {
  std::vector<std::pair<double, int>> near;  // (x, index), by x
  std::vector<int> always;
};

constexpr double kNearField = 1e6;  // within it, differences of the x are exact to far below a pixel

BulletsByX SortAliveBullets() {
  BulletsByX s;
  for (int i = 0; i <= kBulletTop; ++i) {
    const Bullet& b = G.Bullets[i];
    if (!b.Alive) continue;
    const double bx = b.X - 8;
    if (std::fabs(bx) < kNearField) s.near.emplace_back(bx, i);
    else s.always.push_back(i);
  }
  std::sort(s.near.begin(), s.near.end());
  return s;
}

// Second build: each zombie takes the lowest-indexed bullet in reach, at most one a frame.
void HitsZombieMajor() {
  // A bullet whose x lies a reach or more from the zombie's centre is never in reach, so each
  // zombie tests only those within it (found by x), lowest index first: the same hits, and the
  // same distance questions, as testing every bullet in turn.
  const BulletsByX byX = SortAliveBullets();
  std::vector<int> candidates;
  candidates.reserve(kBulletTop + 1);
  const int n = UBound(G.Zombies);
  for (int j = 0; j <= n; ++j) {
    CountLoop();
    Zombie& z = G.Zombies[j];
    if (!Targetable(z)) continue;
    const Reach reach = ReachOf(z);
    candidates.clear();
    if (std::fabs(static_cast<double>(reach.x)) < kNearField) {
      candidates = byX.always;
      // One pixel to spare: the window only has to hold every bullet the exact test may take.
      const double lo = static_cast<double>(reach.x) - reach.r - 1, hi = static_cast<double>(reach.x) + reach.r + 1;
      auto it = std::lower_bound(byX.near.begin(), byX.near.end(), std::make_pair(lo, -1));
      for (; it != byX.near.end() && it->first <= hi; ++it) candidates.push_back(it->second);
      std::sort(candidates.begin(), candidates.end());
    } else {
      for (int i = 0; i <= kBulletTop; ++i) candidates.push_back(i);
    }
    int visited = kBulletTop + 1;  // the full search's steps, for the loop counter
    for (int i : candidates) {
      Bullet& b = G.Bullets[i];
      if (!b.Alive || !InReach(reach, b)) continue;
      Hit(z, b);
      visited = i + 1;
      break;
    }
    if constexpr (Profile.DebugCounter)
      for (int k = 0; k < visited; ++k) CountLoop();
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
