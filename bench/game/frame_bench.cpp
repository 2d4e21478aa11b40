// One whole DrawFrame (every layer and the present), and one frame of the car's work around it,
// into the real engine on the software renderer offscreen, against the 20.4 ms period of 49
// frames a second. The frame limiter is set far above the game's rate so the wait does not count.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#include "effects.h"
#include "engine_api.h"
#include "engine_object.h"
#include "extra/object.h"
#include "random.h"
#include "state.h"
#include "steps.h"
#include "system.h"

namespace {

struct Game {
  vantor::EngineObject* engine = nullptr;
  vantor::ExtraObject* extra = nullptr;
  int32_t window = 0;

  Game() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_RENDER_DRIVER", "software", 0);
    if (!sys::EnsureVideo()) {
      std::fprintf(stderr, "no video: %s\n", SDL_GetError());
      std::exit(1);
    }
    window = sys::CreateAppWindow("Karvola bench", 800, 600, SDL_WINDOW_HIDDEN);
    engine = new vantor::EngineObject();
    extra = new vantor::ExtraObject();
    SetEngineObjectsForTest(engine, extra);
    if (!eng::VantorStart(window, KV_APP_DIR, false)) {
      std::fprintf(stderr, "engine did not start\n");
      std::exit(1);
    }
    LoadTextures();
    LoadFonts();
    eng::SetFPSLimit(32000);
  }
};

Game& TheGame() {
  static Game g;
  return g;
}

void StartScene() {
  ResetGameState();
  SetStartValues();
  UpdateCamera();
}

// A crowded view: zombies, corpses, blood, skid marks and particles all on screen.
void BusyScene() {
  StartScene();
  GrowZombies(40);
  G.ZombieMax = 40;
  for (int i = 0; i <= 40; ++i) {
    Zombie& z = G.Zombies[i];
    z.Alive = true;
    z.HP = 20;
    z.Kind = i % 10 == 3 ? ZombieKind("ghost") : (i == 7 ? ZombieKind("boss") : ZombieKind(""));
    z.X = 100 + (i % 8) * 70.0f;
    z.Y = 50 + (i / 8) * 90.0f;
    z.Speed = 1.5f;
    z.TintR = z.TintG = z.TintB = 255;
  }
  for (int i = 0; i <= 50; ++i) G.Corpses[i] = {900, 80.0f + i * 9, 300, float(i * 7), int16_t(i % 8 + 1), "", 0, 0, 0};
  for (int i = 0; i < 200; ++i) AddBloodSplat(50.0f + i * 2.5f, 150.0f + (i % 20) * 10, float(i));
  for (int i = 0; i <= 100; ++i) G.SkidMarkArr[i] = {200.0f + i * 3, 350, 90, 100, 8, i % 4 == 0};
  G.CheckpointType = "2";
  G.CheckpointFade = 100;
  G.CheckpointX = 400;
  G.CheckpointY = 100;
}

void TopUpParticles() {
  for (int i = 0; i < 150; ++i) SpawnParticle(int16_t(i % 6), 200.0f + i * 2, 250.0f + (i % 10) * 5, float(i), 0.5f,
                                              100, 1, 1, 1, 0.5f);
}

void BM_DrawFrameStartView(benchmark::State& state) {
  TheGame();
  StartScene();
  for (auto _ : state) DrawFrame();
  state.counters["budget_ms"] = 1000.0 / 49;
}
BENCHMARK(BM_DrawFrameStartView)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_DrawFrameBusyView(benchmark::State& state) {
  TheGame();
  BusyScene();
  for (auto _ : state) {
    state.PauseTiming();
    TopUpParticles();
    for (auto& c : G.Corpses) c.Life = 900;
    for (auto& m : G.SkidMarkArr) m.Life = 100;
    state.ResumeTiming();
    DrawFrame();
  }
  state.counters["budget_ms"] = 1000.0 / 49;
  state.counters["goal_cpu_ms"] = 6;  // the CPU column
}
BENCHMARK(BM_DrawFrameBusyView)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The same crowd two minutes into a game: the light overlay is at its full 28 %.
void BM_DrawFrameBusyViewLit(benchmark::State& state) {
  TheGame();
  BusyScene();
  G.PlayTime = 120;
  for (auto _ : state) {
    state.PauseTiming();
    TopUpParticles();
    for (auto& c : G.Corpses) c.Life = 900;
    for (auto& m : G.SkidMarkArr) m.Life = 100;
    state.ResumeTiming();
    DrawFrame();
  }
  state.counters["budget_ms"] = 1000.0 / 49;
  state.counters["goal_cpu_ms"] = 8;
}
BENCHMARK(BM_DrawFrameBusyViewLit)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// One frame's work as the main loop runs it for the car: drive, checkpoint, camera, draw.
void BM_FrameWorkDriving(benchmark::State& state) {
  TheGame();
  BusyScene();
  G.KeyUp = true;
  G.KeyLeft = true;  // circle so the car stays among the crowd
  for (auto _ : state) {
    DriveCar();
    UpdateCheckpoint();
    UpdateCamera();
    MoveScorePopups();
    DrawFrame();
  }
  state.counters["budget_ms"] = 1000.0 / 49;
}
BENCHMARK(BM_FrameWorkDriving)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
