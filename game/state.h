// The game's whole state: one record, one process-wide instance (G), so a test can start from a
// fresh one with ResetGameState(). Numbers are 32-bit floats unless marked; counters are int16_t.
//
// Arrays keep the game's index bounds: an array "0..N" is a std::vector of N + 1 records.
// Growing keeps the old records and adds zeroed ones (a free slot in every pool); use Resize().
// BossList is 1-based: BossList[1..BossCount]; element 0 is never used.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vantor.h"

// A zombie's kind in one byte: "" an ordinary zombie, "ghost" or "boss". It compares with, and is
// assigned, those texts as literals (checked when compiling); the crowd's records stay small, as
// thousands of them are walked several times a frame.
class ZombieKind {
 public:
  constexpr ZombieKind() = default;
  template <size_t N>
  consteval ZombieKind(const char (&text)[N]) : value_(Parse(std::string_view(text, N - 1))) {}
  // A text at run time; false for one that names no kind.
  static bool FromText(std::string_view text, ZombieKind& kind);
  constexpr bool operator==(const ZombieKind&) const = default;
  constexpr bool empty() const { return value_ == 0; }
  constexpr std::string_view Text() const { return kTexts[value_]; }

 private:
  static constexpr std::string_view kTexts[3] = {"", "ghost", "boss"};
  // The kind's number, or 3 for a text that names none.
  static constexpr uint8_t Find(std::string_view text) {
    uint8_t v = 0;
    while (v < 3 && text != kTexts[v]) ++v;
    return v;
  }
  static constexpr uint8_t Parse(std::string_view text) {
    if (Find(text) == 3) throw "not a zombie's kind";  // a compile-time error: only literals come here
    return Find(text);
  }
  uint8_t value_ = 0;
};

// Zombie slot (the zombie step). The second build leaves Alive/BirthDelay/BirthCountdown unused.
struct Zombie {
  ZombieKind Kind;
  float HP = 0;
  float X = 0, Y = 0;
  float PrevX = 0, PrevY = 0;
  float TargetAngle = 0;
  float Heading = 0;
  float TargetX = 0, TargetY = 0;
  bool HasTarget = false;
  ZombieKind FollowTag;  // "boss" while it follows one
  float TargetDist = 0;
  float Sight = 0;
  float Speed = 0;
  float TintR = 0, TintG = 0, TintB = 0;
  float SwayPhase = 0;
  bool Burning = false;
  float WalkPhase = 0;
  int16_t Leader = 0;
  bool Alive = false;
  float BirthDelay = 0;
  float BirthCountdown = 0;
};

struct Corpse {
  float Life = 0;  // free when <= 0
  float X = 0, Y = 0;
  float Angle = 0;
  int16_t Picture = 0;  // 1..8
  std::string Kind;
  float TintR = 0, TintG = 0, TintB = 0;
};

struct Bullet {
  bool Alive = false;
  float X = 0, Y = 0;  // world
  float Dir = 0;       // offset angle
  float Speed = 0;
  float Age = 0;
};

struct Particle {
  float Life = 0;  // free when <= 0
  float FadeHigh = 0;
  float FadeLow = 0;
  int16_t Kind = 0;  // 0..8
  float X = 0, Y = 0;
  float Spin = 0;
  float Rotation = 0;
  float Direction = 0;
  float Speed = 0;
  float Growth = 0;
  float Size = 0;
};

struct SkidMark {
  float X = 0, Y = 0;
  float Angle = 0;
  float Life = 0;  // free when <= 0
  float Width = 0;
  bool Turbo = false;
};

struct BloodSplat {
  float Life = 0;  // free when <= 0
  float X = 0, Y = 0;
  float Rotation = 0;
};

struct ScorePopup {
  int16_t Value = 0;  // free when 0
  float X = 0, Y = 0;  // screen
  float Angle = 0;
  float Speed = 0;
};

struct TireState {
  float X = 0, Y = 0;
  float Angle = 0;
  float Speed = 0;
  bool Stopped = false;
};

struct BumperState {
  bool Active = false;  // the bumper has come off
  float X = 0, Y = 0;
  float Dir = 0;
  float Rotation = 0;
  float Speed = 0;
};

struct TrailEntry {
  float X = 0, Y = 0, Angle = 0;
};

inline constexpr int kCorpseTop = 50;
inline constexpr int kBulletTop = 50;
inline constexpr int kBloodTop = 500;
inline constexpr int kPopupTop = 20;
inline constexpr int kTrailTop = 10;
inline constexpr int kParticleStartTop = 200;
inline constexpr int kSkidStartTop = 100;

struct GameState {
  // Program and timing
  bool Running = false;
  float LoopCount = 0;
  float LastSecondTick = 0;
  float PlayTime = 0;
  float LastHalfMinuteTick = 0;
  bool HalfMinuteFlag = false;

  // Camera
  float ScrollX = 0, ScrollY = 0;

  // Car
  float CarX = 0, CarY = 0;
  float CarAngle = 0;
  float CarMoveAngle = 0;
  float SteerAngle = 0;
  float CarSpeed = 0;
  float CarMaxSpeed = 0, CarAccel = 0, DriftRate = 0;
  float TireHP1 = 0, TireHP2 = 0, TireHP3 = 0, TireHP4 = 0;
  float CarHP = 0;
  bool CarWrecked = false;
  float EnginePower = 0;
  float CarDamageStage = 0;
  bool SkidMark3 = false, SkidMark4 = false;
  bool OffRoad1 = false, OffRoad2 = false;
  std::array<TireState, 4> Tires{};
  std::array<BumperState, 2> Bumpers{};  // 0 front, 1 rear
  float Nitro = 0;

  // Guns
  float Gun1X = 0, Gun1Y = 0, Gun2X = 0, Gun2Y = 0;
  float Gun1Angle = 0, Gun2Angle = 0;
  float Gun1HP = 0, Gun2HP = 0;
  float Gun1Ammo = 0, Gun2Ammo = 0;
  float Gun1Cooldown = 0, Gun2Cooldown = 0;

  // Player's stock and score
  float Score = 0;
  int16_t BombCount = 0;
  float FreezeTime = 0;

  // Keys, written once a frame by ReadKeyboard
  bool KeyUp = false, KeyDown = false, KeyLeft = false, KeyRight = false, KeySpace = false;
  bool TurboKey = false;
  bool KeyFire = false;
  bool KeyT = false, KeyR = false, KeyEquals = false, KeyQ = false;

  // Checkpoint
  std::string CheckpointType;
  float CheckpointX = 0, CheckpointY = 0;
  float CheckpointTime = 0;
  float CheckpointFade = 0;
  bool CheckpointDone = false;
  float CheckpointHold = 0;
  float CheckpointIdle = 0;
  float CheckpointReward = 0;
  float CheckpointPulse = 0;

  // Crate and bonus
  float CrateX = 0, CrateY = 0;
  float CrateHP = 0;
  float CrateDir = 0;
  float CrateSlide = 0;
  float CrateSpin = 0;
  std::string CrateBonus;
  float BonusDelay = 0;
  uint32_t BonusClockStart = 0;  // tick of the start: the bonus pictures turn with the seconds since

  // Bomb blast (screen coordinates)
  bool BombActive = false;
  float BombX = 0, BombY = 0;
  float BombInner = 0, BombOuter = 0;

  // Banners
  bool FreezeTextShow = false;
  float FreezeTextX = 0, FreezeTextY = 0, FreezeTextAngle = 0, FreezeTextTime = 0;
  bool FreezeTextArrived = false;
  bool NitroTextShow = false;
  float NitroTextX = 0, NitroTextY = 0, NitroTextSize = 0;

  // Zombies
  std::vector<Zombie> Zombies;  // 0..ZombieMax
  float ZombieMax = 0;
  int16_t ZombiesAlive = 0;
  int16_t ZombiesKilled = 0;
  std::vector<int16_t> BossList = std::vector<int16_t>(1, 0);  // [1..BossCount]
  int16_t BossCount = 0;
  bool BirthPending = false;
  float BirthX = 0, BirthY = 0;
  float BirthHeading = 0;
  float WaveClock = 0;
  // Tyre contact points of the last zombie hit
  float TyrePointX1 = 0, TyrePointX2 = 0, TyrePointX3 = 0, TyrePointX4 = 0;
  float TyrePointY1 = 0, TyrePointY2 = 0, TyrePointY3 = 0, TyrePointY4 = 0;
  std::vector<Corpse> Corpses = std::vector<Corpse>(kCorpseTop + 1);

  // Bullets
  std::vector<Bullet> Bullets = std::vector<Bullet>(kBulletTop + 1);

  // Effects
  std::vector<Particle> ParticleArr;  // 0..200 once the start values are set
  float ParticleCount = 0;
  std::vector<SkidMark> SkidMarkArr;  // 0..100 once the start values are set
  int16_t SkidMarkCount = 0;
  std::vector<BloodSplat> BloodSplats = std::vector<BloodSplat>(kBloodTop + 1);
  int16_t BloodCount = 0;
  std::vector<ScorePopup> ScorePopups = std::vector<ScorePopup>(kPopupTop + 1);

  // Frame drawing
  std::array<float, kTrailTop + 1> CarFade{};
  std::array<TrailEntry, kTrailTop + 1> TurboTrail{};
};

extern GameState G;
void ResetGameState();

// Upper index of an array kept with the game's bounds (-1 when empty).
template <class V>
inline int UBound(const V& v) {
  return static_cast<int>(v.size()) - 1;
}
// Makes v hold indices 0..upper, keeping existing records; new ones are zero.
template <class T>
inline void Resize(std::vector<T>& v, int upper) {
  v.resize(upper < 0 ? 0 : static_cast<size_t>(upper) + 1);
}

// Texture slots: one engine texture per picture file, named tex + the file's stem.
struct TextureSlots {
  Texture* texFontDefault = nullptr;
  std::array<Texture*, 11> texCar{};   // 1..10 = damage stage; 0 never loaded
  Texture* texCarTire = nullptr;
  Texture* texCarTireFlat = nullptr;
  Texture* texCarGun = nullptr;
  Texture* texBullet = nullptr;
  Texture* texSkidmark = nullptr;
  Texture* texSpark = nullptr;
  Texture* texBunkerF = nullptr;
  Texture* texBunkerR = nullptr;
  Texture* texSpikes = nullptr;
  Texture* texZombieAni = nullptr;
  Texture* texZombieDead = nullptr;
  Texture* texBossAni = nullptr;
  Texture* texBossFreeze = nullptr;
  std::array<Texture*, 9> texZDead{};  // 1..8
  Texture* texGhost = nullptr;
  std::array<Texture*, 2> texBlood{};  // only 1 is loaded
  Texture* texAsfalt = nullptr;
  Texture* texGround = nullptr;
  Texture* texGroundSide = nullptr;
  Texture* texGroundTopdown = nullptr;
  Texture* texGroundCorner = nullptr;
  Texture* texGroundCorner2 = nullptr;
  Texture* texSteeringWheel = nullptr;
  Texture* texArrow = nullptr;
  Texture* texMinimap = nullptr;
  Texture* texDotRed = nullptr;
  Texture* texDotGreen = nullptr;
  Texture* texHpMain = nullptr;
  Texture* texHpCar = nullptr;
  Texture* texHpTire = nullptr;
  Texture* texCheckpoint = nullptr;
  Texture* texCheckpointArrow = nullptr;
  Texture* texCheckpointPulse = nullptr;
  Texture* texDotCheckpoint = nullptr;
  Texture* texSmeterMain = nullptr;
  Texture* texSmeterArrow = nullptr;
  Texture* texSmeterMax = nullptr;
  Texture* texSmeterTurbo = nullptr;
  Texture* texSmeterTurbobar = nullptr;
  Texture* texParticles = nullptr;
  Texture* texLight = nullptr;
  Texture* texCrate = nullptr;
  Texture* texCrateBroken = nullptr;
  Texture* texToolRepair = nullptr;
  Texture* texToolNitro = nullptr;
  Texture* texToolBomb = nullptr;
  Texture* texToolTextFreeze = nullptr;
  Texture* texToolTextNitro = nullptr;
  Texture* texToolBullets = nullptr;
  Texture* texBombExplosion = nullptr;
  Texture* texBonusBomb = nullptr;
  Texture* texBonusFroze = nullptr;
  Texture* texBonusCargunl = nullptr;
};
extern TextureSlots Tex;
