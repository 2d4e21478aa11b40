// What the C++ layer (vantor.hpp) adds to a Draw: the same sprite drawn through the layer and
// through the raw interface slot, on one engine started offscreen with the software renderer.
// The batch is handed to the renderer with the clock stopped, so the figures are the calls
// themselves. Prints layer/raw at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <vantor/vantor.hpp>
#include <vantor/vantor_window.hpp>

namespace {

constexpr int kSprites = 1000;  // per iteration: a busy frame's worth

struct Setup {
  std::filesystem::path dir;
  vantor::Window window{"bench", 800, 600};
  vantor::Engine engine;
  vantor::Texture sprite;

  Setup() {
    dir = std::filesystem::temp_directory_path() / "vantor-layer-bench";
    std::filesystem::create_directories(dir);
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 16, 16, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_FillRect(s, nullptr, 0xFFC08040);
    SDL_SaveBMP(s, (dir / "sprite.bmp").c_str());
    SDL_FreeSurface(s);
    if (!engine.Vantor_Start(window.Handle(), dir.string(), 800, 600, false, 0, 0, false)) {
      std::fprintf(stderr, "engine did not start\n");
      std::exit(1);
    }
    sprite = engine.CreateTexture("sprite.bmp");
    if (!sprite) {
      std::fprintf(stderr, "sprite did not load\n");
      std::exit(1);
    }
    engine.SetDebugMode(true);
  }
  static float X(int i) { return static_cast<float>((i * 37) % 784); }
  static float Y(int i) { return static_cast<float>((i * 53) % 584); }
  static float Angle(int i) { return static_cast<float>(i % 360); }
};

Setup& Shared() {
  static Setup setup;
  return setup;
}

// Ends the frame off the clock, so the batch does not grow from one iteration to the next.
void Present(benchmark::State& state, vantor::Engine& engine) {
  state.PauseTiming();
  engine.ClearScreen();
  state.ResumeTiming();
}

void BM_DrawRawSlot(benchmark::State& state) {
  Setup& s = Shared();
  _Engine* raw = s.engine.raw();
  for (auto _ : state) {
    for (int i = 0; i < kSprites; ++i) {
      IUnknown* t = s.sprite.get();
      HRESULT hr = raw->Draw(&t, Setup::X(i), Setup::Y(i), 16, 16, Setup::Angle(i), 100, 0, 0, 0, 0, -1, -1);
      benchmark::DoNotOptimize(hr);
    }
    Present(state, s.engine);
  }
  state.SetItemsProcessed(state.iterations() * kSprites);
}

void BM_DrawLayer(benchmark::State& state) {
  Setup& s = Shared();
  for (auto _ : state) {
    for (int i = 0; i < kSprites; ++i) s.engine.Draw(s.sprite, Setup::X(i), Setup::Y(i), 16, 16, Setup::Angle(i));
    Present(state, s.engine);
  }
  state.SetItemsProcessed(state.iterations() * kSprites);
}

BENCHMARK(BM_DrawRawSlot)->Unit(benchmark::kMicrosecond)->Repetitions(10);
BENCHMARK(BM_DrawLayer)->Unit(benchmark::kMicrosecond)->Repetitions(10);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_None) {}  // plain text: the figures end up in notes
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
        medians_[r.run_name.function_name] = r.GetAdjustedCPUTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    double raw = medians_["BM_DrawRawSlot"], layer = medians_["BM_DrawLayer"];
    if (raw > 0)
      std::printf("\nDraw through the C++ layer / through the raw slot (median CPU time): %.3f\n", layer / raw);
  }

 private:
  std::map<std::string, double> medians_;
};

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_RENDER_DRIVER", "software", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  // Repetitions of the two take turns, so a change in the shared machine's load touches both.
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  std::vector<char*> args(argv, argv + argc);
  args.insert(args.begin() + 1, interleave);
  argc = static_cast<int>(args.size());
  argv = args.data();
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
