// The build profile: the few settings and rules that tell Karvola and Karvola-alt apart.
// One record is chosen when the program is built (KARVOLA_ALT); nothing switches at run time.
#pragma once
#include <cstdint>

enum class ClockRule { ChancePerSecond, SteadyGrowth };
enum class SkidCountRule { Recount, RunningTotal };
enum class SpawnRule { Capped, FreeSlot };
enum class LeaderDrop { NotBoss, Ghost };
enum class CratePlacement { GameRandom, EngineRndNum };
enum class HitOrder { BulletMajor, ZombieMajor };

struct BuildProfile {
  const char* Caption;  // "Karvola v" + major.minor.revision
  int16_t FpsLimit;
  float ZombieMaxStart;
  bool PresizeArrays;
  bool GrowableEffectArrays;
  bool DebugCounter;
  ClockRule Clock;
  float BossPeriodMs;
  SkidCountRule SkidCount;
  bool BossBirths;
  bool AliveByHealth;
  SpawnRule Spawn;
  LeaderDrop Leader;
  bool GrowOnDeath;
  CratePlacement Crates;
  bool LooseGunNeedsPosition;
  HitOrder Hits;
};

inline constexpr BuildProfile kMainProfile{
    "Karvola v0.8.4", 49, 5, true, true, true, ClockRule::ChancePerSecond, 30000, SkidCountRule::Recount, true, false,
    SpawnRule::Capped, LeaderDrop::NotBoss, false, CratePlacement::GameRandom, true, HitOrder::BulletMajor};

inline constexpr BuildProfile kAltProfile{
    "Karvola v0.8.5", 50, 1000, false, false, false, ClockRule::SteadyGrowth, 60000, SkidCountRule::RunningTotal,
    false, true, SpawnRule::FreeSlot, LeaderDrop::Ghost, true, CratePlacement::EngineRndNum, false,
    HitOrder::ZombieMajor};

#ifdef KARVOLA_ALT
inline constexpr const BuildProfile& Profile = kAltProfile;
#else
inline constexpr const BuildProfile& Profile = kMainProfile;
#endif
