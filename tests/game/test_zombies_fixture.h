// A small crowd on a quiet field for the zombie step's tests: the car stands far from the
// middle, nothing is due, and zombies are placed slot by slot.
#pragma once

#include <algorithm>
#include <string>

#include "fake_engine.h"
#include "zombies.h"

class ZombieTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    Resize(G.ParticleArr, kParticleStartTop);
    Resize(G.SkidMarkArr, kSkidStartTop);
    G.CarX = 2000;
    G.CarY = 200;
    G.CarMaxSpeed = 10;
    G.CarHP = G.TireHP1 = G.TireHP2 = G.TireHP3 = G.TireHP4 = 100;
    G.Nitro = 30;
    G.PlayTime = 100;
    SetSlots(20);
  }
  void SetSlots(int top) {
    G.ZombieMax = static_cast<float>(top);
    Resize(G.Zombies, top);
  }
  // A living zombie standing still, walking nowhere, at (x, y).
  Zombie& Put(int i, const std::string& kind, float x, float y, float hp = 20) {
    Zombie& z = G.Zombies[i];
    z = Zombie{};
    z.Kind = KindOf(kind);
    z.HP = hp;
    z.X = z.PrevX = x;
    z.Y = z.PrevY = y;
    z.Speed = 0;
    z.Sight = 100;
    z.Leader = -1;
    z.Alive = true;
    z.HasTarget = true;
    z.TargetX = x + 8 + 1000;  // far to the right: heading 0 stays
    z.TargetY = y + 8;
    z.TintR = z.TintG = z.TintB = 255;
    G.ZombiesAlive = static_cast<int16_t>(G.ZombiesAlive + 1);
    return z;
  }
  int LiveParticles(int kind) const {
    return static_cast<int>(std::count_if(G.ParticleArr.begin(), G.ParticleArr.end(),
                                          [&](const Particle& p) { return p.Life > 0 && p.Kind == kind; }));
  }
  int UsedCorpses() const {
    return static_cast<int>(
        std::count_if(G.Corpses.begin(), G.Corpses.end(), [](const Corpse& c) { return c.Life > 0; }));
  }
  int LivingSlots() const {
    return static_cast<int>(std::count_if(G.Zombies.begin(), G.Zombies.end(), [](const Zombie& z) {
      return z.Alive;
    }));
  }
};
