// One frame's work of the second build with 3000 zombie slots alive, the car driving through
// them with both guns firing. The engine is a counting stand-in, so this is the game's own work
// per frame. "share_of_period_pct" is the mean time of one frame (wall clock) as a percentage of
// the 20.4 ms frame period (1 / 49 s): below 100 the game keeps up.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

#include "bullets.h"
#include "counting_engine.h"
#include "engine_api.h"
#include "main_loop.h"
#include "profile.h"
#include "random.h"
#include "state.h"
#include "steps.h"
#include "system.h"
#include "vantor_keys.h"

namespace {

constexpr int kSlots = 3000;
constexpr double kPeriod = 1.0 / 49;

struct Crowd {
  CountingEngine engine;
  uint32_t ticks = 3600000;
  sys::Clock clock;
  GameState snapshot;

  Crowd() {
    clock.ticks = [this] { return ticks; };
    clock.counter = [this] { return static_cast<int64_t>(ticks) * 1000000; };
    clock.sleep = [](uint32_t) {};
    sys::SetClock(&clock);
    SeedRandom(7);  // the game's own generator, a known sequence
    SetEngineObjectsForTest(&engine, &engine);
    ResetGameState();
    LoadTextures();
    LoadFonts();
    SetStartValues();
    G.Running = true;
    G.CarX = 1100;
    G.CarY = 1100;
    G.Gun1Ammo = G.Gun2Ammo = 5000;
    // Every slot up to the cap holds a zombie, one in ten a ghost, spread over the field.
    G.ZombieMax = kSlots;
    GrowZombies(kSlots);
    for (int i = 0; i < kSlots; ++i) {
      Zombie& z = G.Zombies[i];
      z = Zombie{};
      z.Kind = i % 10 == 2 ? ZombieKind("ghost") : ZombieKind("");
      z.HP = std::floor(Rnd() * 20) + 10;
      z.X = Rnd() * 2560 - 256;
      z.Y = Rnd() * 2560 - 256;
      z.Heading = Rnd() * 360;
      z.Speed = z.Kind == "ghost" ? 1.5f : Rnd() * 2 + 1;
      z.Sight = z.Kind == "ghost" ? 1000 : Rnd() * 200 + 64;
      z.SwayPhase = Rnd() * 1000;
      z.WalkPhase = Rnd() * 70;
      z.TintR = z.TintG = z.TintB = 255;
      z.Leader = -1;
    }
    G.ZombiesAlive = kSlots;
    engine.Hold(DIK_UP);
    engine.Hold(DIK_LCONTROL);
    engine.Hold(DIK_LEFT);
    // Settle: targets chosen, bullets in the air, particles flowing.
    for (int f = 0; f < 100; ++f) Frame();
    snapshot = G;
  }
  ~Crowd() {
    SetEngineObjectsForTest(nullptr, nullptr);
    sys::SetClock(nullptr);
  }
  void Frame() {
    ticks += 20;
    RunFrame();
  }
};

using Clock = std::chrono::steady_clock;

void ReportShare(benchmark::State& state, Clock::duration spent) {
  double mean = std::chrono::duration<double>(spent).count() / static_cast<double>(state.iterations());
  state.counters["share_of_period_pct"] = mean / kPeriod * 100;
}

Crowd& TheCrowd() {
  static Crowd crowd;
  return crowd;
}

// The whole frame: keyboard, clock, car, checkpoint, 3000 zombies, camera, drawing with the crate,
// the bullets and the effects.
void BM_CrowdFrame(benchmark::State& state) {
  Crowd& c = TheCrowd();
  G = c.snapshot;
  int n = 0;
  Clock::duration spent{};
  for (auto _ : state) {
    auto t0 = Clock::now();
    c.Frame();
    spent += Clock::now() - t0;
    if (++n % 200 == 0) {  // keep the crowd at the cap: back to the settled state
      state.PauseTiming();
      G = c.snapshot;
      state.ResumeTiming();
    }
  }
  state.counters["alive"] = G.ZombiesAlive;
  ReportShare(state, spent);
  state.counters["mean_ms"] = std::chrono::duration<double, std::milli>(spent).count() / static_cast<double>(state.iterations());
  state.counters["goal_ms"] = 0.5;
}
BENCHMARK(BM_CrowdFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// The bullets' share alone: 51 bullets in the air, each zombie looking for one in reach.
void BM_BulletHitsAtCap(benchmark::State& state) {
  Crowd& c = TheCrowd();
  G = c.snapshot;
  Clock::duration spent{};
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i <= kBulletTop; ++i) {
      Bullet& b = G.Bullets[i];
      b = Bullet{true, 200.0f + 40 * i, 1100, 90, 0, 0};  // a line across the field, standing still
    }
    for (Zombie& z : G.Zombies) z.HP = std::max(z.HP, 1000.0f);  // nobody dies; the test runs in full
    state.ResumeTiming();
    auto t0 = Clock::now();
    UpdateBullets(false, 0, 0, 0, 0);
    spent += Clock::now() - t0;
  }
  G = c.snapshot;
  ReportShare(state, spent);
}
BENCHMARK(BM_BulletHitsAtCap)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
