// Shared set-up of the crate, bonus and bullet tests: named textures, sized effect pools, the car
// parked far from everything.
#pragma once

#include <algorithm>
#include <string>

#include "bullets.h"
#include "crates.h"
#include "fake_engine.h"

class CrateBulletTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    Resize(G.ParticleArr, kParticleStartTop);
    Resize(G.SkidMarkArr, kSkidStartTop);
    Resize(G.Zombies, 5);
    for (auto [slot, name] : {std::pair{&Tex.texCrate, "crate"}, {&Tex.texCrateBroken, "crate_broken"},
                              {&Tex.texParticles, "particles"}, {&Tex.texToolRepair, "tool_repair"},
                              {&Tex.texToolNitro, "tool_nitro"}, {&Tex.texToolBomb, "tool_bomb"},
                              {&Tex.texToolBullets, "tool_bullets"}, {&Tex.texBombExplosion, "bomb_explosion"},
                              {&Tex.texToolTextFreeze, "text_freeze"}, {&Tex.texToolTextNitro, "text_nitro"},
                              {&Tex.texBullet, "bullet"}})
      eng::CreateTexture(*slot, name);
    G.CarX = -3000;  // out of reach of the crate and the bullets
    G.CarY = -3000;
    G.CarHP = 100;
    G.TireHP1 = G.TireHP2 = G.TireHP3 = G.TireHP4 = 100;
    G.Gun1HP = G.Gun2HP = 100;
    eng_.ClearCalls();
  }

  // A whole crate holding `bonus` with its top-left at (x, y).
  void PutCrate(float x, float y, const std::string& bonus, float hp = 100) {
    G.CrateX = x;
    G.CrateY = y;
    G.CrateHP = hp;
    G.CrateBonus = bonus;
    G.BonusDelay = 50;
    G.CrateSlide = 0;
  }
  // The car's centre on the crate's centre.
  void CarOnCrate() {
    G.CarX = G.CrateX + 8 - 16;
    G.CarY = G.CrateY + 8 - 32;
  }
  std::vector<fake::Call> DrawsOf(const std::string& tex) const {
    std::vector<fake::Call> out;
    for (auto& c : eng_.calls)
      if (c.name == "Draw" && c.tex == tex) out.push_back(c);
    return out;
  }
  int LiveParticles(int kind) const {
    return static_cast<int>(std::count_if(G.ParticleArr.begin(), G.ParticleArr.end(),
                                          [&](const Particle& p) { return p.Life > 0 && p.Kind == kind; }));
  }
  int LiveBullets() const {
    return static_cast<int>(std::count_if(G.Bullets.begin(), G.Bullets.end(), [](const Bullet& b) { return b.Alive; }));
  }
  // An ordinary zombie, a ghost or a boss standing at (x, y) and counted as living in either build.
  Zombie& PutZombie(int slot, const std::string& kind, float hp, float x, float y) {
    Zombie& z = G.Zombies[slot];
    z = Zombie{};
    z.Kind = KindOf(kind);
    z.HP = hp;
    z.X = x;
    z.Y = y;
    z.Alive = true;
    return z;
  }
  // A bullet standing still (speed 0) exactly where it reaches the zombie's hit circle centre.
  void BulletAt(const Zombie& z) {
    const float h = z.Kind == "boss" ? 32 : 8;
    UpdateBullets(true, z.X + h + 8 + G.ScrollX, z.Y + h + G.ScrollY, 0, 0);
  }
};
