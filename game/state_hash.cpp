/*
 * Reduces the game state to one 64-bit FNV-1a number, so that two runs can be compared by their
 * end state. Records are broken down field by field until plain numbers and text bytes reach a
 * single running hash. The order of the fields is therefore part of the result: moving, adding or
 * dropping one changes the hash, and values stored earlier no longer match.
 */
#include "state_hash.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "state.h"

namespace {

class Hasher {
 public:
  // Xor first, then multiply, as FNV-1a requires; the product wraps at 64 bits by design.
  void Bytes(const void* p, size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) {
      h_ ^= b[i];
      h_ *= 0x100000001B3ull;
    }
  }
  template <class T>
    requires std::is_arithmetic_v<T>
  void Add(T v) {
    // Takes the bits as they lie in memory, so byte order matters, and 0.0 and -0.0 hash
    // differently though they compare equal.
    Bytes(&v, sizeof v);
  }
  void Add(std::string_view s) {
    // The length goes first to mark where a text ends: otherwise "ab" then "c" would hash like "a"
    // then "bc". The fixed 64-bit width keeps the result independent of size_t.
    Add(static_cast<uint64_t>(s.size()));
    Bytes(s.data(), s.size());
  }
  void Add(const std::string& s) { Add(std::string_view(s)); }
  void Add(ZombieKind k) { Add(k.Text()); }  // as the text it stands for
  template <class T>
  void Add(const std::vector<T>& v) {
    // The count matters too: growing a pool from 201 to 202 zeroed records changes the hash.
    Add(static_cast<uint64_t>(v.size()));
    for (const T& x : v) Add(x);
  }
  template <class T, size_t N>
  void Add(const std::array<T, N>& v) {
    for (const T& x : v) Add(x);
  }
  // Declared without a body: a record type needs its own specialization below, or the program does
  // not link.
  template <class T>
    requires std::is_class_v<T>
  void Add(const T& record);
  // The comma fold runs strictly left to right, so the argument order is the hashing order.
  template <class... T>
  void All(const T&... v) {
    (Add(v), ...);
  }
  uint64_t Value() const { return h_; }

 private:
  uint64_t h_ = 0xCBF29CE484222325ull;
};

// Listing fields instead of hashing the struct's memory keeps out the padding, such as the gap
// after a bool, whose contents are unspecified.
template <>
void Hasher::Add(const Zombie& r) {
  All(r.Kind, r.HP, r.X, r.Y, r.PrevX, r.PrevY, r.TargetAngle, r.Heading, r.TargetX, r.TargetY, r.HasTarget, r.FollowTag, r.TargetDist, r.Sight, r.Speed, r.TintR, r.TintG, r.TintB, r.SwayPhase, r.Burning, r.WalkPhase, r.Leader, r.Alive, r.BirthDelay, r.BirthCountdown);
}

// Kind is a std::string here, so the raw record would hold a pointer that differs between runs.
template <>
void Hasher::Add(const Corpse& r) {
  All(r.Life, r.X, r.Y, r.Angle, r.Picture, r.Kind, r.TintR, r.TintG, r.TintB);
}

template <>
void Hasher::Add(const Bullet& r) {
  All(r.Alive, r.X, r.Y, r.Dir, r.Speed, r.Age);
}

template <>
void Hasher::Add(const Particle& r) {
  All(r.Life, r.FadeHigh, r.FadeLow, r.Kind, r.X, r.Y, r.Spin, r.Rotation, r.Direction, r.Speed, r.Growth, r.Size);
}

template <>
void Hasher::Add(const SkidMark& r) {
  All(r.X, r.Y, r.Angle, r.Life, r.Width, r.Turbo);
}

template <>
void Hasher::Add(const BloodSplat& r) {
  All(r.Life, r.X, r.Y, r.Rotation);
}

template <>
void Hasher::Add(const ScorePopup& r) {
  All(r.Value, r.X, r.Y, r.Angle, r.Speed);
}

template <>
void Hasher::Add(const TireState& r) {
  All(r.X, r.Y, r.Angle, r.Speed, r.Stopped);
}

template <>
void Hasher::Add(const BumperState& r) {
  All(r.Active, r.X, r.Y, r.Dir, r.Rotation, r.Speed);
}

template <>
void Hasher::Add(const TrailEntry& r) {
  All(r.X, r.Y, r.Angle);
}

// Stands after the other records because their specializations must be declared before this one
// uses them. Pools are hashed whole, so values left behind in free slots count as well.
template <>
void Hasher::Add(const GameState& r) {
  All(r.Running, r.LoopCount, r.LastSecondTick, r.PlayTime, r.LastHalfMinuteTick, r.HalfMinuteFlag, r.ScrollX, r.ScrollY, r.CarX, r.CarY, r.CarAngle, r.CarMoveAngle, r.SteerAngle, r.CarSpeed, r.CarMaxSpeed, r.CarAccel, r.DriftRate, r.TireHP1, r.TireHP2, r.TireHP3, r.TireHP4, r.CarHP, r.CarWrecked, r.EnginePower, r.CarDamageStage, r.SkidMark3, r.SkidMark4, r.OffRoad1, r.OffRoad2, r.Tires, r.Bumpers, r.Nitro, r.Gun1X, r.Gun1Y, r.Gun2X, r.Gun2Y, r.Gun1Angle, r.Gun2Angle, r.Gun1HP, r.Gun2HP, r.Gun1Ammo, r.Gun2Ammo, r.Gun1Cooldown, r.Gun2Cooldown, r.Score, r.BombCount, r.FreezeTime, r.KeyUp, r.KeyDown, r.KeyLeft, r.KeyRight, r.KeySpace, r.TurboKey, r.KeyFire, r.KeyT, r.KeyR, r.KeyEquals, r.KeyQ, r.CheckpointType, r.CheckpointX, r.CheckpointY, r.CheckpointTime, r.CheckpointFade, r.CheckpointDone, r.CheckpointHold, r.CheckpointIdle, r.CheckpointReward, r.CheckpointPulse, r.CrateX, r.CrateY, r.CrateHP, r.CrateDir, r.CrateSlide, r.CrateSpin, r.CrateBonus, r.BonusDelay, r.BonusClockStart, r.BombActive, r.BombX, r.BombY, r.BombInner, r.BombOuter, r.FreezeTextShow, r.FreezeTextX, r.FreezeTextY, r.FreezeTextAngle, r.FreezeTextTime, r.FreezeTextArrived, r.NitroTextShow, r.NitroTextX, r.NitroTextY, r.NitroTextSize, r.Zombies, r.ZombieMax, r.ZombiesAlive, r.ZombiesKilled, r.BossList, r.BossCount, r.BirthPending, r.BirthX, r.BirthY, r.BirthHeading, r.WaveClock, r.TyrePointX1, r.TyrePointX2, r.TyrePointX3, r.TyrePointX4, r.TyrePointY1, r.TyrePointY2, r.TyrePointY3, r.TyrePointY4, r.Corpses, r.Bullets, r.ParticleArr, r.ParticleCount, r.SkidMarkArr, r.SkidMarkCount, r.BloodSplats, r.BloodCount, r.ScorePopups, r.CarFade, r.TurboTrail);
}

// A field added to a record changes its size: add it to the hash above, then the size here.
static_assert(sizeof(void*) != 8 || sizeof(std::string) != 32 ||
              (sizeof(Zombie) == 92 && sizeof(Corpse) == 72 && sizeof(Bullet) == 24 &&
               sizeof(Particle) == 48 && sizeof(SkidMark) == 24 && sizeof(BloodSplat) == 16 &&
               sizeof(ScorePopup) == 20 && sizeof(TireState) == 20 && sizeof(BumperState) == 24 &&
               sizeof(TrailEntry) == 12 && sizeof(GameState) == 960));

}  // namespace

// Reads G and changes nothing; a fresh Hasher makes repeated calls on the same state agree.
uint64_t HashGameState() {
  Hasher h;
  h.Add(G);
  return h.Value();
}

std::string EndLine(uint64_t frames) {
  char line[160];
  // Nine significant digits tell any two floats apart. The longest line is 86 characters (20 for
  // frames, 15 for the score, 6 for the kills, 16 for the hash, 29 of fixed text), well inside the
  // buffer.
  std::snprintf(line, sizeof line, "frames %llu score %.9g killed %d state %016llx", static_cast<unsigned long long>(frames),
                static_cast<double>(G.Score), static_cast<int>(G.ZombiesKilled), static_cast<unsigned long long>(HashGameState()));
  return line;
}
