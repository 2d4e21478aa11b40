// Whole frames of play through the main loop against the stand-in engine: the crowd's books
// must stay balanced and no step may hand the engine a fault (a fatal error ends the program).
#pragma once

#include <cmath>
#include <random>

#include "fake_engine.h"
#include "main_loop.h"
#include "profile.h"
#include "steps.h"
#include "vantor_keys.h"

inline bool Finite(float v) { return std::isfinite(v); }

class SoakTest : public GameTest {
 protected:
  std::mt19937 gen_{20240611u};

  void SetUp() override {
    GameTest::SetUp();
    SetRandomSourceForTest([this] { return static_cast<float>(gen_() >> 8) * (1.0f / 16777216.0f); });
    eng_.recordKeys = false;
    SetStartValues();
    G.Running = true;
  }

  void CheckBooks(int frame) {
    int living = 0;
    for (int i = 0; i <= UBound(G.Zombies); ++i) {
      const Zombie& z = G.Zombies[i];
      bool alive = Profile.AliveByHealth ? z.HP != 0 : z.Alive;
      if (!alive) continue;
      ++living;
      ASSERT_TRUE(Finite(z.X) && Finite(z.Y) && Finite(z.Heading)) << "zombie " << i << " frame " << frame;
    }
    if constexpr (!Profile.AliveByHealth) {
      ASSERT_EQ(G.ZombiesAlive, living) << "frame " << frame;
      for (int k = 1; k <= G.BossCount; ++k) {
        int b = G.BossList[k];
        if (b == -1) continue;
        ASSERT_TRUE(G.Zombies[b].Alive && G.Zombies[b].Kind == "boss") << "entry " << k << " frame " << frame;
      }
    }
    ASSERT_LE(G.ZombieMax, UBound(G.Zombies) + 1) << "frame " << frame;
    ASSERT_TRUE(Finite(G.CarX) && Finite(G.CarY) && Finite(G.CarAngle) && Finite(G.CarSpeed)) << "frame " << frame;
  }

  // A driver who holds the throttle, fires, steers in long arcs, uses the turbo and now and then
  // the hand brake, the freeze key and a bomb; a boss is made due every 250 frames.
  void Drive(int frames) {
    G.CarX = 1136;
    G.CarY = 1120;
    eng_.Hold(DIK_UP);
    eng_.Hold(DIK_LCONTROL);
    for (int frame = 1; frame <= frames; ++frame) {
      int phase = frame / 90;
      (phase % 5 != 4) ? eng_.Hold(DIK_LEFT) : eng_.Lift(DIK_LEFT);
      (phase % 5 == 4) ? eng_.Hold(DIK_RIGHT) : eng_.Lift(DIK_RIGHT);
      (frame % 300 < 40) ? eng_.Hold(DIK_RSHIFT) : eng_.Lift(DIK_RSHIFT);
      (frame % 500 < 20) ? eng_.Hold(DIK_SPACE) : eng_.Lift(DIK_SPACE);
      (frame % 700 == 0) ? eng_.Hold(DIK_8) : eng_.Lift(DIK_8);
      (frame % 400 == 0) ? eng_.Hold(DIK_LMENU) : eng_.Lift(DIK_LMENU);
      if (frame % 250 == 0) G.HalfMinuteFlag = true;  // a boss now and then
      RunFrame();
      eng_.ClearCalls();
      ASSERT_NO_FATAL_FAILURE(CheckBooks(frame));
    }
  }
};
