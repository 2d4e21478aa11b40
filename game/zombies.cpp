#include "zombies.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "effects.h"
#include "engine_api.h"
#include "functions.h"
#include "profile.h"
#include "random.h"
#include "state.h"
#include "steps.h"

namespace {

// round(v) \ 2: halves to the even whole number, then divided towards zero.
int32_t HalfOfRounded(float v) { return IntDiv(v, 2); }

// The second build knows a living slot by its health alone.
bool Living(const Zombie& z) {
  if constexpr (Profile.AliveByHealth) return z.HP != 0;
  return z.Alive;
}
bool FreeForSpawn(const Zombie& z) {
  if constexpr (Profile.AliveByHealth) return z.HP <= 0;
  return !z.Alive;
}

bool InRange(int index) { return index >= 0 && index <= UBound(G.Zombies); }

// Highest index the loops visit: ZombieMax as a whole number, never past the array.
int TopIndex() { return std::min(static_cast<int>(RoundHalfEven(G.ZombieMax)), UBound(G.Zombies)); }

struct Tint {
  float r, g, b;
};
constexpr Tint kTints[6] = {{255, 255, 255}, {205, 255, 255}, {205, 205, 255},
                            {255, 205, 255}, {255, 205, 205}, {205, 255, 205}};

void RecordBoss(int i) {
  for (int k = 1; k <= G.BossCount; ++k) {
    if (G.BossList[k] == -1) {
      G.BossList[k] = static_cast<int16_t>(i);
      return;
    }
  }
  G.BossCount = Add16(G.BossCount, 1);
  G.BossList.resize(static_cast<size_t>(G.BossCount) + 1, 0);
  G.BossList[G.BossCount] = static_cast<int16_t>(i);
}

void MakeBossIfDue(Zombie& z, int i) {
  if (!G.HalfMinuteFlag) return;
  G.HalfMinuteFlag = false;
  z.Kind = "boss";
  RecordBoss(i);
}

void PlaceOnRing(Zombie& z) { PlaceAt(z.X, z.Y, 1152, 1152, Rnd() * 360, 2048); }

void PlaceAnywhere(Zombie& z) {
  z.X = Rnd() * 2560 - 256;
  z.Y = Rnd() * 2560 - 256;
}

bool ShouldSpawn() {
  if constexpr (Profile.Spawn == SpawnRule::Capped) return G.BirthPending || G.ZombiesAlive < 15;
  bool chance = Rnd() * 100 > 85;
  return (G.ZombiesAlive < G.ZombieMax && chance) || G.ZombiesAlive < 1000;
}

void Spawn() {
  if (!ShouldSpawn()) return;
  int i = -1;
  for (int k = 0; k <= TopIndex(); ++k) {
    CountLoop();
    if (FreeForSpawn(G.Zombies[k])) {
      i = k;
      break;
    }
  }
  if (i < 0) return;
  Zombie& z = G.Zombies[i];
  z.Kind = "";
  if (std::floor(Rnd() * 10) == 2) z.Kind = "ghost";
  z.FollowTag = "";
  z.Leader = -1;
  if constexpr (Profile.Spawn == SpawnRule::Capped) {
    if (G.BirthPending && !G.HalfMinuteFlag) {
      G.BirthPending = false;
      z.X = G.BirthX - 8;
      z.Y = G.BirthY - 8;
    } else if (G.ZombiesAlive < 1) {
      PlaceAnywhere(z);
    } else {
      PlaceOnRing(z);
    }
    MakeBossIfDue(z, i);
  } else {
    MakeBossIfDue(z, i);
    if (G.ZombiesAlive < 15)
      PlaceAnywhere(z);
    else
      PlaceOnRing(z);
  }
  const bool boss = z.Kind == "boss";
  const bool ghost = z.Kind == "ghost";
  z.Burning = false;
  z.HP = std::floor(Rnd() * 20) + 10;
  if (boss) z.HP = 1000;
  z.Heading = Rnd() * 360;
  if constexpr (Profile.Spawn == SpawnRule::Capped) {
    // A boss spawned in the same frame as a birth faces the mother's way.
    if (G.BirthPending) z.Heading = G.BirthHeading;
  }
  z.Speed = Rnd() * 2 + 1;
  if (ghost) z.Speed = 1.5f;
  if (boss) z.Speed = 1;
  z.Sight = Rnd() * 200 + 64;
  if (ghost) z.Sight = 1000;
  if (boss) z.Sight = 200;
  z.SwayPhase = Rnd() * 1000;
  z.WalkPhase = Rnd() * 70;
  const Tint& t = kTints[static_cast<int>(std::floor(Rnd() * 6))];
  z.TintR = t.r;
  z.TintG = t.g;
  z.TintB = t.b;
  z.Alive = true;
  G.ZombiesAlive = Add16(G.ZombiesAlive, 1);
}

void Capacity() {
  if (G.ZombieMax > UBound(G.Zombies)) G.ZombieMax = static_cast<float>(UBound(G.Zombies));
  if (G.ZombieMax > 3000) G.ZombieMax = 3000;
  if (G.ZombieMax - 1000 > G.ZombiesAlive) G.ZombieMax = static_cast<float>(G.ZombiesAlive) + 1000;
}

void TargetCar(Zombie& z) {
  z.HasTarget = true;
  z.TargetX = G.CarX + 16;
  z.TargetY = G.CarY + 32;
}

void FullRepair() {
  G.CarHP = G.TireHP1 = G.TireHP2 = G.TireHP3 = G.TireHP4 = 100;
  G.Gun1HP = G.Gun2HP = 100;
  G.Bumpers[0].Active = G.Bumpers[1].Active = false;
  G.CarWrecked = false;
}

void ChooseTarget(Zombie& z) {
  if (G.PlayTime < 30 && !z.HasTarget) TargetCar(z);
  if (!z.HasTarget) {
    z.HasTarget = true;
    z.TargetX = std::floor(Rnd() * 2560) - 256;
    z.TargetY = std::floor(Rnd() * 2560) - 256;
  }
}

// Boss births; the array may grow, so the zombie is looked up again afterwards.
void Births(int i) {
  if constexpr (!Profile.BossBirths) return;
  {
    const Zombie& z = G.Zombies[i];
    if (z.Kind != "boss" || G.FreezeTime > 0 || G.BirthPending) return;
  }
  Zombie* z = &G.Zombies[i];
  if (z->BirthCountdown <= 0 && z->BirthDelay <= 0) z->BirthDelay = 100;
  if (z->BirthCountdown > 0) {
    z->BirthCountdown -= 1;
    if (z->BirthCountdown <= 0) {
      PlaceAt(G.BirthX, G.BirthY, z->X + 22, z->Y + 12, z->Heading + 95, 30);
      G.BirthPending = true;
      G.BirthHeading = z->Heading;
      if (G.ZombiesAlive + 1 >= G.ZombieMax) {
        G.ZombieMax += 1;
        GrowZombies(static_cast<int>(RoundHalfEven(G.ZombieMax)));
        z = &G.Zombies[i];
      }
      z->BirthDelay = std::floor(Rnd() * 20) + 50;
    }
  }
  if (z->BirthDelay > 0) {
    z->BirthDelay -= 1;
    if (z->BirthDelay <= 0) z->BirthCountdown = 25;
  }
}

bool LeaderToDrop(int leader) {
  if (!InRange(leader)) return true;
  const ZombieKind kind = G.Zombies[leader].Kind;
  if constexpr (Profile.Leader == LeaderDrop::NotBoss) return kind != "boss";
  return kind == "ghost";
}

// Where every slot's zombie stands, eight bytes a slot. Each zombie steps off three others drawn
// at random: their places looked up here stay in the nearest cache, where the records (over a
// hundred bytes each) would not. Taken at the start of the crowd's step; a zombie's entry follows
// it once its own step is done, as within its step a zombie moves nobody but itself.
struct Spot {
  float x, y;
};
std::vector<Spot> g_spots;

void TakeSpots(size_t from) {
  g_spots.resize(G.Zombies.size());
  for (size_t k = from; k < g_spots.size(); ++k) g_spots[k] = {G.Zombies[k].X, G.Zombies[k].Y};
}

// A slot's place as it stands; slots the array gained since the step began (a birth grows it) are
// taken when first asked for.
Spot SpotOf(int j) {
  if (static_cast<size_t>(j) >= g_spots.size()) TakeSpots(g_spots.size());
  return g_spots[static_cast<size_t>(j)];
}

// Zombie a steps back from the zombie standing at b when their middles lie closer than 17.
void StepOff(Zombie& za, Spot b) {
  const float ax = za.X + 8, ay = za.Y + 8, bx = b.x + 8, by = b.y + 8;
  // Most random pairs lie far apart: an axis gap of 17 or more settles it without asking the
  // engine (the distance is at least the larger gap). Only gaps the engine measures without
  // overflow are settled here, so a zombie thrown to absurd places still gets the engine's error.
  const double dx = std::fabs(static_cast<double>(ax) - bx), dy = std::fabs(static_cast<double>(ay) - by);
  constexpr double kSafe = 1e30;
  if ((dx >= 17 || dy >= 17) && dx < kSafe && dy < kSafe) return;
  if (eng::GetDistance(ax, ay, bx, by) < 17) eng::GoToAngle(za.X, za.Y, -za.TargetAngle, 3);
}

int RandomIndex() {
  // The whole part of a product that is nearly always small and not negative: for those the
  // conversion's cut is the floor already (the floor itself is slow on processors without SSE4.1).
  const float v = Rnd() * G.ZombieMax;
  if (v >= 0 && v < 2147483648.0f) return static_cast<int>(v);
  return static_cast<int>(std::floor(v));
}

void LeadersAndEncounters(int i) {
  Zombie& z = G.Zombies[i];
  if (z.Leader != -1 && LeaderToDrop(z.Leader)) z.Leader = -1;
  if (z.Leader == i) z.HP = 0;
  if (z.Kind != "ghost" && G.FreezeTime <= 0) {
    if (z.Kind == "boss") {
      // Two bosses meeting head for the middle; j may be the boss itself.
      int j = RandomIndex();
      if (InRange(j)) {
        const Zombie& other = G.Zombies[j];
        if (Distance(other.X, other.Y, z.X, z.Y) < 64 && other.Kind == "boss") {
          z.TargetX = z.TargetY = 999;
          z.HasTarget = true;
        }
      }
    }
    if (G.ZombieMax > 15) {
      for (int n = 0; n < 3; ++n) {
        const int j = RandomIndex();
        if (!InRange(j)) continue;
        const int16_t a = static_cast<int16_t>(i), b = static_cast<int16_t>(j);  // as SeparateZombies takes them
        if (a != b) StepOff(G.Zombies[a], SpotOf(b));
      }
    }
  }
  if (z.Leader == -1 || z.Leader > G.ZombieMax || !InRange(z.Leader) || G.Zombies[z.Leader].HP <= 0) z.Leader = -1;
}

void FollowBoss(int i) {
  Zombie& z = G.Zombies[i];
  if (z.Kind == "boss" || z.Kind == "ghost") {  // follows nobody; the list is still walked
    for (int k = 1; k <= G.BossCount; ++k) CountLoop();
    return;
  }
  for (int k = 1; k <= G.BossCount; ++k) {
    CountLoop();
    int l = G.BossList[k];
    if (l == -1 || l > G.ZombieMax || !InRange(l)) continue;
    const Zombie& boss = G.Zombies[l];
    bool dead = boss.HP <= 0;
    float d = Distance(z.X + 8, z.Y + 8, boss.X + 32, boss.Y + 32);
    // The bearing only for a follower: most zombies are nowhere near a boss.
    auto bearing = [&] { return AngleTo(z.X + 8, z.Y + 8, boss.X + 32, boss.Y + 32); };
    if (d < 128 && !dead) {
      PlaceAt(z.TargetX, z.TargetY, boss.X, boss.Y, bearing() - 135, 100);
      z.HasTarget = true;
      z.FollowTag = "boss";
      z.Leader = static_cast<int16_t>(l);
      return;
    }
    if (z.Leader == l && !dead && d <= 138) {
      PlaceAt(z.TargetX, z.TargetY, boss.X, boss.Y, bearing() - 225, 100);
      z.HasTarget = true;
      z.FollowTag = "boss";
      return;
    }
  }
}

// The step's direction for a heading. A zombie's heading moves in fives and mostly swings
// between two values about its target, so each slot remembers the last two it turned to (by the
// heading's exact bits; an entry is right whatever zombie later has the slot).
struct Direction {
  double sin, cos;
};
Direction Toward(int i, float heading, double rad) {
  struct Seen {
    uint32_t bits[2] = {0x7FC00001u, 0x7FC00001u};  // no heading has these bits (a NaN's)
    Direction dir[2]{};
    int next = 0;
  };
  static std::vector<Seen> seen;
  static double seenRad = 0;
  if (rad != seenRad || seenRad == 0) {
    seen.assign(seen.size(), Seen{});
    seenRad = rad;
  }
  if (static_cast<size_t>(i) >= seen.size()) seen.resize(static_cast<size_t>(i) + 1);
  Seen& m = seen[static_cast<size_t>(i)];
  const uint32_t bits = std::bit_cast<uint32_t>(heading);
  for (int k = 0; k < 2; ++k)
    if (m.bits[k] == bits) return m.dir[k];
  const double a = heading * rad;
  const Direction d{std::sin(a), std::cos(a)};
  m.bits[m.next] = bits;
  m.dir[m.next] = d;
  m.next ^= 1;
  return d;
}

void TurnAndWalk(int i, double rad) {
  Zombie& z = G.Zombies[i];
  const bool ghost = z.Kind == "ghost";
  const bool frozen = G.FreezeTime > 0 && !ghost && !z.Burning;
  if (!(G.FreezeTime > 0 && !z.Burning)) {
    z.SwayPhase += 0.01f;
    if (z.SwayPhase > 30000) z.SwayPhase = 0;
  }
  if (!frozen) {
    z.TargetAngle = AngleTo(z.X + 8, z.Y + 8, z.TargetX, z.TargetY);
    if (z.Heading - 180 > z.TargetAngle) z.TargetAngle += 360;
    if (z.TargetAngle - 180 > z.Heading) z.Heading += 360;
    float rate = 5;
    if (ghost && Distance(G.CarX, G.CarY, z.X, z.Y) > 70) rate = 1;
    if (z.Heading < z.TargetAngle) z.Heading += rate;
    if (z.Heading > z.TargetAngle) z.Heading -= rate;
  }
  if (frozen && G.FreezeTime > 200) return;
  float v = z.Speed;
  if (!ghost && G.FreezeTime >= 1 && G.FreezeTime < 200) v = z.Speed / (G.FreezeTime / 2);
  const Direction d = Toward(i, z.Heading, rad);
  z.X += static_cast<float>(v * d.cos);
  z.Y += static_cast<float>(v * d.sin);
}

void NoticeCar(int i) {
  Zombie& z = G.Zombies[i];
  z.TargetDist = Distance(z.X + 8, z.Y + 8, z.TargetX, z.TargetY);
  if (z.Sight / 2 > z.TargetDist) z.HasTarget = false;
  if (G.CarWrecked) return;
  if (1.5f * z.Sight > Distance(z.X + 8, z.Y + 8, G.CarX + 16, G.CarY + 32) && z.FollowTag != "boss") {
    z.Leader = -1;
    z.HasTarget = true;
    z.TargetX = G.CarX + Rnd() * 32;
    z.TargetY = G.CarY + 32;
  }
}

// ---- contact with the car, the checkpoint area and the bomb; burning and death

struct Frame {
  double rad = eng::Rad();  // the engine's degree, asked once a step for the whole crowd
  bool cornersReady = false;
  float k1x = 0, k1y = 0, k2x = 0, k2y = 0, k3x = 0, k3y = 0, k4x = 0, k4y = 0;
};

void Blood(const Zombie& z) { SpawnParticle(2, z.X - 7, z.Y - 7, Rnd() * 360, 1, 50, 1, 1, 1, -1, 0); }

void BossShove(Zombie& z) {
  const float cx = G.CarX + 16, cy = G.CarY + 32;
  const float bx = z.X + 32, by = z.Y + 32;
  // With the centres on top of each other there is no way to push; the car stays put this frame.
  if (!(cx == bx && cy == by)) {
    float a = eng::GetAngle(cx, cy, bx, by);
    PlaceAt(G.CarX, G.CarY, G.CarX, G.CarY, a - 90, 2 * z.Speed);
  }
  G.CarAngle += Rnd() * 20 - 10;
  if (G.CarSpeed > 3) G.CarSpeed = static_cast<float>(1 - std::abs(HalfOfRounded(G.CarSpeed)));
  G.CarMoveAngle += 4 + Rnd() * 4;
  if (G.FreezeTime > 0) {
    z.HP -= std::fabs(G.CarSpeed);
  } else {
    G.CarHP -= static_cast<float>(std::abs(HalfOfRounded(G.CarSpeed)) + 1);
    G.TireHP3 -= 1;
    G.TireHP4 -= 1;
  }
}

void PushOffCar(Zombie& z, bool boss) {
  z.X = z.PrevX;
  z.Y = z.PrevY;
  if (!boss) z.Heading += Rnd() * 40 - 20;
  if (G.CarHP <= 15) z.Burning = true;
  const float h = boss ? 32 : 8;
  const float cx = G.CarX + 16, cy = G.CarY + 32;
  const float px = z.X + h, py = z.Y + h;
  float a = AngleTo(cx, cy, px, py);
  float c = G.CarAngle;
  UnwrapNear(a, c);
  float qx, qy;
  PlaceAt(qx, qy, cx, cy, G.CarAngle + 90, 10);
  float d = c - a;
  if (d >= 0 && d < 30) {
    PlaceAt(z.X, z.Y, z.X, z.Y, AngleTo(qx, qy, px, py), G.CarSpeed / 3 + 2);
    PlaceAt(z.X, z.Y, z.X, z.Y, z.TargetAngle - 90, 3);
  }
  if (d > -30 && d < 0) {
    PlaceAt(z.X, z.Y, z.X, z.Y, AngleTo(px, py, qx, qy), G.CarSpeed / 3 + 2);
    PlaceAt(z.X, z.Y, z.X, z.Y, z.TargetAngle - 90, 3);
  }
  PlaceAt(z.X, z.Y, z.X, z.Y, z.TargetAngle - 90, std::fabs(G.CarSpeed));
  G.CarAngle += (Rnd() * 10 - 5) / 50;
  z.PrevX = z.X;
  z.PrevY = z.Y;
}

void RearTyreHit(float& hp) {
  if (G.CarSpeed > 0)
    hp -= G.CarSpeed / 3;
  else
    hp -= std::fabs(G.CarSpeed) / 5;
}

void DamageCar(Zombie& z, bool boss, bool ghost) {
  const float s = boss ? 64 : 16, h = s / 2;
  const float cx = G.CarX + 16, cy = G.CarY + 32;
  PlaceAt(G.TyrePointX1, G.TyrePointY1, cx, cy, G.CarAngle + 62, 30);
  PlaceAt(G.TyrePointX2, G.TyrePointY2, cx, cy, G.CarAngle + 115, 30);
  PlaceAt(G.TyrePointX3, G.TyrePointY3, cx, cy, G.CarAngle + 112, -33);
  PlaceAt(G.TyrePointX4, G.TyrePointY4, cx, cy, G.CarAngle + 65, -33);
  const float px = z.X + h, py = z.Y + h;
  const float speed = std::fabs(G.CarSpeed);
  if (speed > 1 && G.FreezeTime <= 0) {
    if (eng::GetDistance(px, py, G.TyrePointX1, G.TyrePointY1) < s)
      G.TireHP1 -= speed / 4;
    else if (eng::GetDistance(px, py, G.TyrePointX2, G.TyrePointY2) < s)
      G.TireHP2 -= speed / 4;
    else if (eng::GetDistance(px, py, G.TyrePointX3, G.TyrePointY3) < s)
      RearTyreHit(G.TireHP3);
    else if (eng::GetDistance(px, py, G.TyrePointX4, G.TyrePointY4) < s)
      RearTyreHit(G.TireHP4);
    else
      G.CarHP -= speed / 8;
  } else {
    // The car stands, crawls or the freeze is on: the zombie gnaws at it.
    if (G.CarHP > 0) {
      G.CarHP -= 1.0f / 250;
      if (ghost) G.CarHP -= 1.0f / 50;
    }
    if (G.CarHP <= 0) {
      G.TireHP3 -= 1.0f / 20;
      G.TireHP4 -= 1.0f / 20;
      G.TireHP1 -= 1.0f / 40;
      G.TireHP2 -= 1.0f / 40;
    }
  }
  if (G.CarHP < 0) G.CarHP = 0;
  if (G.TireHP3 < 0) G.TireHP3 = 0;
  if (G.TireHP4 < 0) G.TireHP4 = 0;
  if (ghost) return;
  for (int n = HalfOfRounded(speed); n > 0; --n) {
    CountLoop();
    Blood(z);
  }
  if (speed > 5)
    z.HP -= speed;
  else if (speed > 1)
    z.HP -= std::fabs(G.CarSpeed / 10);
}

void CarContact(int i, Frame& f) {
  Zombie& z = G.Zombies[i];
  const bool boss = z.Kind == "boss", ghost = z.Kind == "ghost";
  const float h = boss ? 32 : 8;
  const float cx = G.CarX + 16, cy = G.CarY + 32;
  const bool contact = boss ? Distance(z.X + 32, z.Y + 32, cx, cy) < 128 : Distance(z.X + 8, z.Y + 8, cx, cy) < 64;
  if (!contact) return;
  if (!f.cornersReady) {
    PlaceAt(f.k1x, f.k1y, cx, cy, G.CarAngle + 62, 40);
    PlaceAt(f.k2x, f.k2y, cx, cy, G.CarAngle + 115, 40);
    PlaceAt(f.k3x, f.k3y, cx, cy, G.CarAngle + 65, -41);
    PlaceAt(f.k4x, f.k4y, cx, cy, G.CarAngle + 112, -41);
    f.cornersReady = true;
  }
  const float px = z.X + h, py = z.Y + h;
  const bool hit = InWedge(f.k1x, f.k1y, f.k2x, f.k2y, f.k4x, f.k4y, px, py) &&
                   InWedge(f.k3x, f.k3y, f.k4x, f.k4y, f.k2x, f.k2y, px, py);
  const float gunDamage = 1.0f / 50 + std::fabs(G.CarSpeed) / 10;
  if (eng::GetDistance(px, py, G.Gun1X + 3, G.Gun1Y + 9) < 16)
    G.Gun1HP -= gunDamage;
  else if (eng::GetDistance(px, py, G.Gun2X + 3, G.Gun2Y + 9) < 16)
    G.Gun2HP -= gunDamage;
  if (boss && eng::GetDistance(z.X + 32, z.Y + 32, cx, cy) < 64) BossShove(z);
  if (!hit) {
    z.PrevX = z.X;
    z.PrevY = z.Y;
    return;
  }
  if (!ghost) PushOffCar(z, boss);
  DamageCar(z, boss, ghost);
}

// Pushes (x, y) away from a centre; no push when the zombie's centre sits on it exactly.
void PushAway(Zombie& z, float centreX, float centreY, float speed) {
  if (z.X + 8 == centreX && z.Y + 8 == centreY) return;
  float a = eng::GetAngle(z.X + 8, z.Y + 8, centreX, centreY);
  eng::GoToAngle(z.X, z.Y, a + 180, speed);
}

void AreaAndBlast(int i, bool& killedByArea) {
  Zombie& z = G.Zombies[i];
  const bool ghost = z.Kind == "ghost";
  if (G.CheckpointDone) {
    const float ccx = G.CheckpointX + 64, ccy = G.CheckpointY + 64;
    if (eng::GetDistance(z.X, z.Y, ccx, ccy) < (100 - G.CheckpointFade) * 1.28f + 64) {
      PushAway(z, ccx, ccy, z.Speed + 3);
      z.HP -= 1.5f;
      if (z.HP <= 0) killedByArea = true;
      TargetCar(z);
      if (std::floor(Rnd() * 10) == 1 && !ghost) Blood(z);
    }
  }
  if (G.BombActive) {
    const float bx = G.BombX - G.ScrollX, by = G.BombY - G.ScrollY;
    if (eng::GetDistance(z.X, z.Y, bx, by) < G.BombOuter) {
      PushAway(z, bx, by, z.Speed + 10);
      if (eng::GetDistance(z.X, z.Y, bx, by) < G.BombInner) {
        z.HP -= 10;
        if (z.HP <= 0) killedByArea = true;
      }
      TargetCar(z);
      if (std::floor(Rnd() * 10) == 1 && ghost) Blood(z);
    }
  }
}

void Burn(int i) {
  Zombie& z = G.Zombies[i];
  if (!z.Burning) return;
  if (std::floor(Rnd() * 4) == 2 && G.ParticleCount < 150)
    SpawnParticle(5, z.X, z.Y - 7, Rnd() * 360, 0, 50, 1, 1, 0.25f, 1, 0);
  z.HP -= 1.0f / 20;
}

void LeaveCorpse(const Zombie& z) {
  for (int k = 0; k <= kCorpseTop; ++k) {
    CountLoop();
    Corpse& c = G.Corpses[k];
    if (c.Life > 0) continue;
    c.Kind = z.Kind.Text();
    c.Life = 950;
    c.X = z.X - 8;
    c.Y = z.Y - 8;
    c.Angle = std::floor(Rnd() * 360);
    c.Picture = static_cast<int16_t>(std::floor(Rnd() * 8) + 1);
    if (z.Kind == "ghost") {
      c.Life = 400;
      c.X = z.X;
      c.Y = z.Y;
    } else if (z.Kind == "boss") {
      c.Angle = z.Heading - 15;
      c.X = z.X;
      c.Y = z.Y;
      c.TintR = z.TintR;
      c.TintG = z.TintG;
      c.TintB = z.TintB;
    }
    return;
  }
}

void Die(int i, bool& killedByArea) {
  Zombie& z = G.Zombies[i];
  if (z.HP > 0) return;
  z.HP = 0;
  z.Alive = false;
  G.ZombiesAlive = Add16(G.ZombiesAlive, -1);
  G.ZombiesKilled = Add16(G.ZombiesKilled, 1);
  if (G.CarSpeed > 3 && !killedByArea) {
    if (G.Nitro < 1) G.Nitro = 20;
    if (!z.Burning) G.Nitro += 10;
    AddScorePopup(1, z.X + 8, z.Y + 8, 10);
  } else {
    killedByArea = false;
  }
  if (z.Kind == "boss") {
    for (int k = 1; k <= G.BossCount; ++k) {
      CountLoop();
      if (G.BossList[k] == i) {
        G.BossList[k] = -1;
        break;
      }
    }
  }
  LeaveCorpse(z);
  if constexpr (Profile.GrowOnDeath) {
    G.ZombieMax += 1;
    GrowZombies(static_cast<int>(RoundHalfEven(G.ZombieMax)));
  }
}

void StepZombie(int i, Frame& f) {
  {
    Zombie& z = G.Zombies[i];
    if (G.KeyT) TargetCar(z);
    if (G.KeyR) FullRepair();
    ChooseTarget(z);
  }
  Births(i);
  LeadersAndEncounters(i);
  FollowBoss(i);
  TurnAndWalk(i, f.rad);
  NoticeCar(i);
  CarContact(i, f);
  bool killedByArea = false;
  AreaAndBlast(i, killedByArea);
  Burn(i);
  Die(i, killedByArea);
}

}  // namespace

void SeparateZombies(int16_t a, int16_t b) {
  if (a == b) return;
  StepOff(G.Zombies[a], {G.Zombies[b].X, G.Zombies[b].Y});
}

void UpdateZombies() {
  G.WaveClock += 0.1f;
  if (G.WaveClock >= 36000) G.WaveClock = 0;
  Capacity();
  Spawn();
  Frame frame;
  TakeSpots(0);
  const int top = TopIndex();
  for (int i = 0; i <= top; ++i) {
    CountLoop();
    if (!Living(G.Zombies[i])) continue;
    StepZombie(i, frame);
    g_spots[static_cast<size_t>(i)] = {G.Zombies[i].X, G.Zombies[i].Y};
  }
  if (G.KeyEquals) {
    G.ZombieMax += 1;
    float r = Rnd();
    if (std::floor(r + r) == 1) G.ZombiesAlive = Add16(G.ZombiesAlive, 1);
    GrowZombies(static_cast<int>(RoundHalfEven(G.ZombieMax)));
    if (G.ZombieMax > UBound(G.Zombies)) G.ZombieMax = static_cast<float>(UBound(G.Zombies));
  }
}
