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

// The alive bullets in square cells of the field (by the point InReach measures from), for the
// zombies' search. Bullets far out or at no number at all are asked by every zombie, as a full
// search would.
class BulletCells {
 public:
  BulletCells() {
    for (int i = 0; i <= kBulletTop; ++i) {
      const Bullet& b = G.Bullets[i];
      if (!b.Alive) continue;
      const double bx = b.X - 8, by = b.Y;
      if (!Near(bx) || !Near(by)) {
        always_.push_back(i);
        continue;
      }
      cells_.push_back({Key(Cell(bx), Cell(by)), i});
      minX_ = std::min(minX_, bx), maxX_ = std::max(maxX_, bx);
      minY_ = std::min(minY_, by), maxY_ = std::max(maxY_, by);
    }
    std::sort(cells_.begin(), cells_.end());  // by cell, then by index
  }

  // Every bullet the exact test may take for a zombie reaching `r` from (x, y) (and maybe a few
  // more), lowest index first; false when the zombie lies too far out to be looked up by cell.
  bool Candidates(double x, double y, double r, std::vector<int>& out) const {
    out.clear();
    if (!Near(x) || !Near(y)) return false;
    out = always_;
    // One pixel to spare: the box only has to hold every bullet the exact test may take.
    const double x0 = x - r - 1, x1 = x + r + 1, y0 = y - r - 1, y1 = y + r + 1;
    if (!cells_.empty() && x1 >= minX_ && x0 <= maxX_ && y1 >= minY_ && y0 <= maxY_) {
      const int64_t cx0 = Cell(x0), cx1 = Cell(x1);
      for (int64_t cy = Cell(y0); cy <= Cell(y1); ++cy) {
        auto it = std::lower_bound(cells_.begin(), cells_.end(), std::make_pair(Key(cx0, cy), -1));
        for (; it != cells_.end() && it->first <= Key(cx1, cy); ++it) out.push_back(it->second);
      }
    }
    std::sort(out.begin(), out.end());
    return true;
  }

 private:
  static constexpr double kNearField = 1e6;  // within it, differences are exact to far below a pixel
  static constexpr double kCell = 64;        // wider than a boss's reach: a zombie spans at most 3 x 3
  static bool Near(double v) { return std::fabs(v) < kNearField; }
  static int64_t Cell(double v) { return static_cast<int64_t>(std::floor(v / kCell)); }
  static int64_t Key(int64_t cx, int64_t cy) { return (cy + (1 << 20)) * (int64_t{1} << 21) + (cx + (1 << 20)); }

  std::vector<std::pair<int64_t, int>> cells_;  // (cell, index), sorted
  std::vector<int> always_;
  double minX_ = INFINITY, maxX_ = -INFINITY, minY_ = INFINITY, maxY_ = -INFINITY;
};

// Second build: each zombie takes the lowest-indexed bullet in reach, at most one a frame.
void HitsZombieMajor() {
  // A bullet a reach or more from the zombie's centre on either axis is never in reach, so each
  // zombie tests only those in the cells around it, lowest index first: the same hits, and the
  // same distance questions, as testing every bullet in turn.
  const BulletCells cells;
  std::vector<int> candidates;
  candidates.reserve(kBulletTop + 1);
  const int n = UBound(G.Zombies);
  for (int j = 0; j <= n; ++j) {
    CountLoop();
    Zombie& z = G.Zombies[j];
    if (!Targetable(z)) continue;
    const Reach reach = ReachOf(z);
    if (!cells.Candidates(reach.x, reach.y, reach.r, candidates))
      for (int i = 0; i <= kBulletTop; ++i) candidates.push_back(i);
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
