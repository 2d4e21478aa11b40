// Ten minutes of scripted play through the real frame loop (RunFrame), headless: driving, turbo,
// firing, bombs and the repair keys, with the crowd grown to its caps. The clock and the random
// numbers belong to the test. Checked: no crash (a fatal error ends the process), no NaN or
// infinity in the state, bounded pools and memory, consistent zombie counters, and the state's
// hash at two points of the run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

#include "counting_engine.h"
#include "engine_api.h"
#include "main_loop.h"
#include "profile.h"
#include "random.h"
#include "state.h"
#include "state_hash.h"
#include "steps.h"
#include "system.h"
#include "vantor_keys.h"

namespace {

constexpr int kFullRun = 29400;  // ten minutes at 49 frames a second

int Frames() {
  const char* v = std::getenv("KV_SOAK_FRAMES");
  if (v && *v) {
    int n = std::atoi(v);
    if (n > 0) return n;
  }
  return kFullRun;
}

long ResidentKiB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

bool Finite(float v) { return std::isfinite(v); }

// First non-finite value in the state, or "" when all are finite.
std::string FirstNonFinite() {
  auto check = [](const char* name, float v) { return Finite(v) ? std::string() : std::string(name); };
  for (auto [name, v] : {std::pair{"CarX", G.CarX}, {"CarY", G.CarY}, {"CarAngle", G.CarAngle},
                         {"CarMoveAngle", G.CarMoveAngle}, {"CarSpeed", G.CarSpeed}, {"CarHP", G.CarHP},
                         {"ScrollX", G.ScrollX}, {"ScrollY", G.ScrollY}, {"Nitro", G.Nitro}, {"Score", G.Score},
                         {"Gun1X", G.Gun1X}, {"Gun1Y", G.Gun1Y}, {"Gun2X", G.Gun2X}, {"Gun2Y", G.Gun2Y},
                         {"Gun1Angle", G.Gun1Angle}, {"Gun2Angle", G.Gun2Angle}, {"Gun1Ammo", G.Gun1Ammo},
                         {"Gun2Ammo", G.Gun2Ammo}, {"CrateX", G.CrateX}, {"CrateY", G.CrateY},
                         {"CrateDir", G.CrateDir}, {"CrateSpin", G.CrateSpin}, {"CrateSlide", G.CrateSlide},
                         {"BombX", G.BombX}, {"BombY", G.BombY}, {"FreezeTime", G.FreezeTime},
                         {"ZombieMax", G.ZombieMax}, {"FreezeTextAngle", G.FreezeTextAngle}}) {
    if (auto s = check(name, v); !s.empty()) return s;
  }
  for (size_t i = 0; i < G.Zombies.size(); ++i) {
    const Zombie& z = G.Zombies[i];
    for (float v : {z.X, z.Y, z.HP, z.Heading, z.TargetAngle, z.TargetX, z.TargetY, z.Speed, z.SwayPhase, z.WalkPhase})
      if (!Finite(v)) return "Zombies[" + std::to_string(i) + "]";
  }
  for (size_t i = 0; i < G.Bullets.size(); ++i) {
    const Bullet& b = G.Bullets[i];
    if (!Finite(b.X) || !Finite(b.Y) || !Finite(b.Dir)) return "Bullets[" + std::to_string(i) + "]";
  }
  for (size_t i = 0; i < G.ParticleArr.size(); ++i) {
    const Particle& p = G.ParticleArr[i];
    if (!Finite(p.X) || !Finite(p.Y) || !Finite(p.Size) || !Finite(p.Rotation) || !Finite(p.Life))
      return "ParticleArr[" + std::to_string(i) + "]";
  }
  for (size_t i = 0; i < G.SkidMarkArr.size(); ++i)
    if (!Finite(G.SkidMarkArr[i].X) || !Finite(G.SkidMarkArr[i].Y)) return "SkidMarkArr[" + std::to_string(i) + "]";
  for (const auto& t : G.Tires)
    if (!Finite(t.X) || !Finite(t.Y) || !Finite(t.Angle)) return "Tires";
  return "";
}

// Living slots as each build tells them apart.
int LivingSlots() {
  int n = 0;
  for (const Zombie& z : G.Zombies) n += Profile.AliveByHealth ? z.HP != 0 : z.Alive;
  return n;
}

// The keys held in frame f: a fixed script that cycles through every way of playing.
void ScriptKeys(fake::FakeEngine& e, int f) {
  e.down.clear();
  const int second = f / 49;
  const int phase = second % 20;
  if (phase < 17) e.Hold(DIK_UP);                      // mostly driving forwards
  if (phase >= 17 && phase < 19) e.Hold(DIK_DOWN);     // backing up now and then
  auto steerTo = [&](double x, double y) {
    double want = std::atan2(y - (G.CarY + 32), x - (G.CarX + 16)) * 180 / M_PI;
    double diff = std::remainder(want - G.CarAngle, 360.0);
    if (diff > 8) e.Hold(DIK_RIGHT);
    if (diff < -8) e.Hold(DIK_LEFT);
  };
  const bool nearEdge = G.CarX < 100 || G.CarX > 2150 || G.CarY < 100 || G.CarY > 2150;
  if (phase >= 8 && phase < 17) {
    steerTo(G.CrateX + 8, G.CrateY + 8);  // shoot the crate open, then drive over the bonus
  } else if (nearEdge) {
    steerTo(1152, 1152);  // away from the spikes
  } else if (second % 7 < 3) {
    e.Hold(DIK_LEFT);  // long curves both ways
  } else if (second % 7 >= 5) {
    e.Hold(DIK_RIGHT);
  }
  if (phase >= 4 && phase < 7) e.Hold(DIK_LSHIFT);     // turbo bursts
  if (phase == 9) e.Hold(DIK_SPACE);                   // hand brake
  if ((f / 30) % 3 != 0) e.Hold(DIK_LCONTROL);         // firing most of the time
  if (f % 490 == 100) e.Hold(DIK_LMENU);               // a bomb every ten seconds
  if (f % 980 == 200) e.Hold(DIK_0);                   // and one more in stock
  if (f % 1470 == 300) e.Hold(DIK_8);                  // freeze
  if (f % 735 == 50) e.Hold(DIK_9);                    // ammunition
  if (f % 735 == 600) e.Hold(DIK_R);                   // full repair every 15 seconds
  if (f % 4410 == 3000) e.Hold(DIK_B);                 // body down to 14
  if (f % 5880 == 4000) e.Hold(DIK_E);                 // tyres gone
  if (second % 60 == 30) e.Hold(DIK_T);                // everyone after the car
  if (second % 90 == 45) e.Hold(DIK_G);                // follow the boss
  if (second % 45 == 20) e.Hold(DIK_Y);                // everyone to the middle
  if (phase == 12) e.Hold(DIK_MINUS);                  // extra nitro
}

class SoakTest : public ::testing::Test {
 protected:
  CountingEngine eng_;
  std::mt19937 gen_{20240917u};
  uint32_t ticks_ = 0;
  sys::Clock clock_;

  void SetUp() override {
    clock_.ticks = [this] { return ticks_; };
    clock_.counter = [this] { return static_cast<int64_t>(ticks_) * 1000000; };
    clock_.frequency = [] { return int64_t{1000000000}; };
    clock_.sleep = [](uint32_t) {};
    sys::SetClock(&clock_);
    sys::SetMessageBoxHook([](const std::string& text, const std::string&, int) {
      std::fprintf(stderr, "message box: %s\n", text.c_str());
      return static_cast<int>(sys::IDOK);
    });
    SetRandomSourceForTest([this] { return static_cast<float>(gen_() >> 8) * (1.0f / 16777216.0f); });
    ResetGameState();
    Tex = TextureSlots{};
    SetEngineObjectsForTest(&eng_, &eng_);
  }
  void TearDown() override {
    SetEngineObjectsForTest(nullptr, nullptr);
    SetRandomSourceForTest({});
    sys::SetMessageBoxHook({});
    sys::SetClock(nullptr);
    Tex = TextureSlots{};
    ResetGameState();
  }
};

// One suite name per build, so the two runs are told apart in the test list.
#ifdef KARVOLA_ALT
using SecondBuildSoak = SoakTest;
#define SOAK_SUITE SecondBuildSoak
#else
using MainBuildSoak = SoakTest;
#define SOAK_SUITE MainBuildSoak
#endif

// The whole state's hash after one minute and after the whole run, as this script has always left
// it: work meant to make the game faster must leave every bit of every record where it was (the
// recordings hold a game to the same, but over far fewer frames and zombies).
struct Checkpoint {
  int frames;
  uint64_t hash;
};
#ifdef KARVOLA_ALT
constexpr Checkpoint kCheckpoints[] = {{2940, 0x7332dd96d6eeaaebull}, {29400, 0xff8300ddade0ee18ull}};
#else
constexpr Checkpoint kCheckpoints[] = {{2940, 0x5ed375e3c7b2166full}, {29400, 0x3886c60ecbdce3c5ull}};
#endif

std::string Hex(uint64_t v) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
  return text;
}

TEST_F(SOAK_SUITE, TenMinutesOfPlay) {
  const int frames = Frames();
  const bool trace = std::getenv("KV_SOAK_TRACE") != nullptr;  // a line a second, for looking into a failure
  LoadTextures();
  LoadFonts();
  eng::SetFPSLimit(Profile.FpsLimit);
  SetStartValues();
  // The crowd at its caps: the main build gets the largest array its loops allow.
  if (!Profile.AliveByHealth) {
    G.ZombieMax = 3000;
    GrowZombies(3000);
  }
  G.Running = true;

  long rssAfterWarmUp = 0;
  int peakAlive = 0, peakParticles = 0, peakSkids = 0, peakZombieSlots = 0, bombs = 0, crates = 0;
  bool wasBomb = false, hadCrate = false;
  for (int f = 0; f < frames; ++f) {
    ScriptKeys(eng_, f);
    // Whole milliseconds of the frame clock, on a machine up for an hour.
    ticks_ = 3600000u + static_cast<uint32_t>(static_cast<int64_t>(f) * 1000 / Profile.FpsLimit);
    RunFrame();
    ASSERT_TRUE(G.Running) << "frame " << f;

    peakAlive = std::max<int>(peakAlive, G.ZombiesAlive);
    peakParticles = std::max<int>(peakParticles, static_cast<int>(G.ParticleArr.size()));
    peakSkids = std::max<int>(peakSkids, static_cast<int>(G.SkidMarkArr.size()));
    peakZombieSlots = std::max<int>(peakZombieSlots, static_cast<int>(G.Zombies.size()));
    if (G.BombActive && !wasBomb) ++bombs;
    wasBomb = G.BombActive;
    if (!G.CrateBonus.empty() && !hadCrate) ++crates;
    hadCrate = !G.CrateBonus.empty();

    if (f % 49 == 0 || f == frames - 1) {
      std::string bad = FirstNonFinite();
      ASSERT_EQ(bad, "") << "frame " << f;
      int living = LivingSlots();
      if (Profile.AliveByHealth) {
        // A spawn may take a burning slot before its death is counted: the counter can only run ahead.
        ASSERT_GE(G.ZombiesAlive, living) << "frame " << f;
      } else {
        ASSERT_EQ(G.ZombiesAlive, living) << "frame " << f;
      }
      ASSERT_GE(G.ZombiesAlive, 0) << "frame " << f;
      ASSERT_LE(G.Zombies.size(), 3100u) << "frame " << f;
      ASSERT_LE(G.ParticleArr.size(), 20000u) << "frame " << f;
      ASSERT_LE(G.SkidMarkArr.size(), 20000u) << "frame " << f;
      ASSERT_LE(G.BossList.size(), 2000u) << "frame " << f;
      ASSERT_EQ(G.Bullets.size(), 51u);
      ASSERT_EQ(G.Corpses.size(), 51u);
      ASSERT_TRUE(G.CrateBonus.empty() || G.CrateBonus == "repair" || G.CrateBonus == "nitro" ||
                  G.CrateBonus == "froze" || G.CrateBonus == "bomb" || G.CrateBonus == "bullets")
          << G.CrateBonus;
    }
    for (const Checkpoint& c : kCheckpoints)
      if (f + 1 == c.frames) EXPECT_EQ(Hex(HashGameState()), Hex(c.hash)) << "the state after " << c.frames << " frames";
    if (f == 49 * 60) rssAfterWarmUp = ResidentKiB();
    if (trace && f % 49 == 0)
      std::printf("t %d car (%.0f, %.0f) angle %.0f speed %.1f hp %.0f | crate (%.0f, %.0f) hp %.0f %s delay %.0f\n",
                  f / 49, G.CarX, G.CarY, G.CarAngle, G.CarSpeed, G.CarHP, G.CrateX, G.CrateY, G.CrateHP,
                  G.CrateBonus.c_str(), G.BonusDelay);
  }
  long rssEnd = ResidentKiB();
  if (rssAfterWarmUp > 0) {
    EXPECT_LT(rssEnd - rssAfterWarmUp, 64 * 1024) << "resident memory grew (KiB)";
  }
  EXPECT_EQ(eng_.frames, frames);

  std::printf("frames %d, play time %g s, zombies alive %d (peak %d), killed %d, ZombieMax %g, slots peak %d, "
              "particles slots peak %d, skid slots peak %d, bombs %d, crates %d, score %g, draws %lld, "
              "resident %ld KiB, living slots %d\n",
              frames, G.PlayTime, G.ZombiesAlive, peakAlive, G.ZombiesKilled, G.ZombieMax, peakZombieSlots,
              peakParticles, peakSkids, bombs, crates, G.Score, static_cast<long long>(eng_.draws), rssEnd, LivingSlots());
  // The script must have exercised the game, not idled.
  EXPECT_GT(G.ZombiesKilled, 0);
  if (frames >= 49 * 60) {
    EXPECT_GT(bombs, 1);
    EXPECT_GT(crates, 0);
  }
}

}  // namespace
