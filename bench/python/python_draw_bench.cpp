// Python against C++ on one machine in one run: a frame of 1,000 32 x 32 sprites at spread
// positions drawn with Draw and shown with RenderAll (software renderer, offscreen, no frame
// limit), and the 1,000 Draw calls alone (the batch handed on off the clock). The C++ half calls
// the interface slots directly; the Python half (draw_frame.py, run once the C++ figures are in)
// uses the vantor package (--python-package=DIR for another copy). Prints Python / C++ for both and Python's Draw calls per second.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <vantor/vantor.hpp>
#include <vantor/vantor_window.hpp>

namespace {

constexpr int kSprites = 1000;

struct Setup {
  std::filesystem::path dir;
  vantor::Window window{"bench", 800, 600};
  vantor::Engine engine;
  vantor::Extra extra;
  vantor::Texture sprite;

  Setup() {
    dir = std::filesystem::temp_directory_path() / "vantor-python-bench";
    std::filesystem::create_directories(dir);
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 32, 32, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_FillRect(s, nullptr, 0xFFC08040);
    SDL_SaveBMP(s, (dir / "sprite.bmp").c_str());
    SDL_FreeSurface(s);
    if (!engine.Vantor_Start(window.Handle(), dir.string(), 800, 600, false, 0, 0, false)) {
      std::fprintf(stderr, "engine did not start\n");
      std::exit(1);
    }
    extra.SetFPSLimit(0);
    sprite = engine.CreateTexture("sprite.bmp");
    if (!sprite) {
      std::fprintf(stderr, "sprite did not load\n");
      std::exit(1);
    }
    engine.SetDebugMode(true);
  }
  // The same positions as draw_frame.py.
  static float X(int i) { return static_cast<float>((i * 37) % 768); }
  static float Y(int i) { return static_cast<float>((i * 53) % 568); }
};

Setup& Shared() {
  static Setup setup;
  return setup;
}

void DrawAll(Setup& s) {
  _Engine* raw = s.engine.raw();
  for (int i = 0; i < kSprites; ++i) {
    IUnknown* t = s.sprite.get();
    HRESULT hr = raw->Draw(&t, Setup::X(i), Setup::Y(i), 32, 32, 0, 100, 0, 0, 0, 0, -1, -1);
    benchmark::DoNotOptimize(hr);
  }
}

void BM_Frame(benchmark::State& state) {
  Setup& s = Shared();
  for (auto _ : state) {
    DrawAll(s);
    s.engine.raw()->RenderAll();
  }
}

void BM_Draws(benchmark::State& state) {
  Setup& s = Shared();
  for (auto _ : state) {
    DrawAll(s);
    state.PauseTiming();
    s.engine.ClearScreen();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kSprites);
}

BENCHMARK(BM_Frame)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_Draws)->Unit(benchmark::kMicrosecond)->Repetitions(5);

class Medians : public benchmark::ConsoleReporter {
 public:
  Medians() : ConsoleReporter(OO_None) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
        cpu[r.run_name.function_name] = r.GetAdjustedCPUTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> cpu;  // microseconds
};

// Runs the Python half (no shell between) and reads its "name microseconds" lines.
std::map<std::string, double> RunPython(const std::filesystem::path& dir, const char* package) {
  std::map<std::string, double> out;
  setenv("PYTHONPATH", package, 1);
  setenv("VANTOR_LIBRARY", KV_ENGINE_LIBRARY, 1);
  int fds[2];
  if (pipe(fds) != 0) return out;
  std::string folder = dir.string();
  char* args[] = {const_cast<char*>(KV_PYTHON), const_cast<char*>(KV_PYTHON_SCRIPT), folder.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  pid_t pid;
  int rc = posix_spawn(&pid, KV_PYTHON, &actions, nullptr, args, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  FILE* p = fdopen(fds[0], "r");
  char name[32];
  double us;
  while (rc == 0 && p && std::fscanf(p, "%31s %lf", name, &us) == 2) out[name] = us;
  if (p) std::fclose(p);
  if (rc == 0) waitpid(pid, nullptr, 0);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_RENDER_DRIVER", "software", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  benchmark::Initialize(&argc, argv);
  // --python-package=DIR measures another copy of the package (an older one, say) against C++.
  const char* package = KV_PYTHON_PACKAGE;
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]).substr(0, 17) == "--python-package=") package = argv[i] + 17;
  Medians reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::filesystem::path dir = Shared().dir;
  std::map<std::string, double> py = RunPython(dir, package);
  benchmark::Shutdown();
  double cppFrame = reporter.cpu["BM_Frame"], cppDraws = reporter.cpu["BM_Draws"];
  if (py.count("frame") && py.count("draws") && cppFrame > 0 && cppDraws > 0) {
    std::printf("\nPython frame %.0f us, C++ frame %.0f us: Python / C++ %.2f\n", py["frame"], cppFrame,
                py["frame"] / cppFrame);
    std::printf("Python 1,000 Draw %.0f us, C++ 1,000 Draw %.0f us: Python / C++ %.2f\n", py["draws"], cppDraws,
                py["draws"] / cppDraws);
    std::printf("Python Draw calls a second: %.0f\n", kSprites / py["draws"] * 1e6);
  } else {
    std::printf("\nthe Python half gave no figures\n");
    return 1;
  }
  return 0;
}
