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

// The alive bullets in a grid of square cells over where they are (by the point InReach
// measures from), for the zombies' search. A cell lists, lowest index first, every bullet that
// lies within the largest reach (a boss's 48, and a pixel to spare) of some point of the cell, so
// a zombie looks only at the list of the cell its own point lies in. Bullets far out or at no
// number at all are asked by every zombie, as a full search would.
class BulletCells {
 public:
  BulletCells() {
    double minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
    for (int i = 0; i <= kBulletTop; ++i) {
      const Bullet& b = G.Bullets[i];
      if (!b.Alive) continue;
      const double bx = b.X - 8, by = b.Y;
      if (!Near(bx) || !Near(by)) {
        always_.push_back(i);
        continue;
      }
      minX = std::min(minX, bx), maxX = std::max(maxX, bx);
      minY = std::min(minY, by), maxY = std::max(maxY, by);
    }
    if (minX > maxX) return;
    // Cells of 64 pixels, larger when the bullets lie so far apart that the grid would grow past
    // 128 cells a side; the grid reaches a reach past the outermost bullets.
    x0_ = minX - kReach, y0_ = minY - kReach;
    cell_ = std::max(64.0, std::ceil((std::max(maxX - minX, maxY - minY) + 2 * kReach) / 127));
    cols_ = static_cast<int>((maxX + kReach - x0_) / cell_) + 1;
    rows_ = static_cast<int>((maxY + kReach - y0_) / cell_) + 1;
    first_.assign(static_cast<size_t>(cols_) * rows_, -1);
    // Highest index first onto the front of each cell's list: the lists come out lowest first.
    for (int i = kBulletTop; i >= 0; --i) {
      const Bullet& b = G.Bullets[i];
      if (!b.Alive) continue;
      const double bx = b.X - 8, by = b.Y;
      if (!Near(bx) || !Near(by)) continue;
      const int c0 = Col(bx - kReach), c1 = Col(bx + kReach), r0 = Row(by - kReach), r1 = Row(by + kReach);
      for (int row = r0; row <= r1; ++row)
        for (int col = c0; col <= c1; ++col) {
          int& head = first_[static_cast<size_t>(row) * cols_ + col];
          links_.push_back({i, head});
          head = static_cast<int>(links_.size()) - 1;
        }
    }
  }

  // Every bullet the exact test may take for a zombie reaching `r` (at most a boss's reach) from
  // (x, y), and maybe a few more, lowest index first; false when the zombie lies too far out to
  // be looked up.
  bool Candidates(double x, double y, std::vector<int>& out) const {
    out.clear();
    if (!Near(x) || !Near(y)) return false;
    if (!first_.empty() && x >= x0_ && y >= y0_) {
      const int col = Col(x), row = Row(y);
      if (col < cols_ && row < rows_)
        for (int k = first_[static_cast<size_t>(row) * cols_ + col]; k >= 0; k = links_[static_cast<size_t>(k)].next)
          out.push_back(links_[static_cast<size_t>(k)].bullet);
    }
    if (!always_.empty()) {
      out.insert(out.end(), always_.begin(), always_.end());
      std::sort(out.begin(), out.end());
    }
    return true;
  }

 private:
  static constexpr double kNearField = 1e6;  // within it, differences are exact to far below a pixel
  static constexpr double kReach = 49;       // a boss's reach and a pixel to spare
  static bool Near(double v) { return std::fabs(v) < kNearField; }
  int Col(double v) const { return static_cast<int>((v - x0_) / cell_); }
  int Row(double v) const { return static_cast<int>((v - y0_) / cell_); }

  struct Link {
    int bullet, next;
  };
  std::vector<int> always_;
  double cell_ = 64, x0_ = 0, y0_ = 0;
  int cols_ = 0, rows_ = 0;
  std::vector<int> first_;  // per cell, its first link (-1: none)
  std::vector<Link> links_;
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
    if (!cells.Candidates(reach.x, reach.y, candidates))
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
