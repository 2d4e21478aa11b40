#include "state.h"

#include <algorithm>
#include <cmath>

#include "clock.h"
#include "functions.h"
#include "profile.h"
#include "random.h"
#include "steps.h"
#include "system.h"

GameState G;
TextureSlots Tex;

bool ZombieKind::FromText(std::string_view text, ZombieKind& kind) {
  const uint8_t v = Find(text);
  if (v == 3) return false;
  kind.value_ = v;
  return true;
}

void ResetGameState() { G = GameState{}; }

void GrowZombies(int upperIndex) {
  if (upperIndex > UBound(G.Zombies)) Resize(G.Zombies, upperIndex);
}

void ResizeZombies(int upperIndex) {
  // Living zombies in the slots cut off leave the books with them: the count of the living and
  // the boss list must not keep zombies that no longer exist.
  for (int i = std::max(upperIndex + 1, 0); i <= UBound(G.Zombies); ++i) {
    const Zombie& z = G.Zombies[i];
    if (Profile.AliveByHealth ? z.HP != 0 : z.Alive) G.ZombiesAlive = Add16(G.ZombiesAlive, -1);
  }
  for (int k = 1; k <= G.BossCount && k <= UBound(G.BossList); ++k)
    if (G.BossList[k] > upperIndex) G.BossList[k] = -1;
  Resize(G.Zombies, upperIndex);
}

void SetStartValues() {
  // Effect arrays, all fields zero (the second build keeps them at these bounds for good).
  G.ParticleArr.assign(kParticleStartTop + 1, Particle{});
  G.SkidMarkArr.assign(kSkidStartTop + 1, SkidMark{});

  G.BonusClockStart = GameTicks();
  G.CarX = 288;
  G.CarY = 224;
  G.CarSpeed = 0;
  G.DriftRate = 2;
  G.CarMaxSpeed = 10;
  G.Nitro = 30;
  G.BombCount = 1;
  G.ZombieMax = Profile.ZombieMaxStart;
  G.CarAccel = 1.0f / 20.0f;
  G.TireHP1 = G.TireHP2 = G.TireHP3 = G.TireHP4 = 100;
  G.CarHP = 100;

  if (Profile.PresizeArrays) {
    G.Zombies.assign(static_cast<size_t>(G.ZombieMax) + 1, Zombie{});
  }

  Randomize();
  G.Gun1Ammo = static_cast<float>(std::floor(Rnd() * 70.0) + 70);
  Randomize();
  G.Gun2Ammo = static_cast<float>(std::floor(Rnd() * 70.0) + 70);
}
