// Engine.Draw against the same sprites handed straight to SDL one call each (with SDL's own
// batching on), for each kind of sprite the game draws: upright (unturned, unmirrored) and turned.
// The peers are raw SDL_RenderGeometry (the quad Draw would compute), raw SDL_RenderCopyEx
// (rectangle, centre, angle) and, for upright sprites, raw SDL_RenderCopy. A frame is 2,000
// sprites of 32 x 32 into the engine's 800 x 600 back buffer and its present, on the software
// renderer offscreen unless SDL_VIDEODRIVER / SDL_RENDER_DRIVER say otherwise (scripts/bench
// runs it once more on OpenGL under Xvfb). Times are the main thread's processor time; the
// "pages" counter is the main thread's minor page faults a frame (fresh memory it had to be given).
// Prints the ratios of the medians of five rounds after the table, beside their goals.
//
// Each contender (the engine and each raw call) runs in a process of its own, started afresh for
// it, five rounds of the four taking turns so that a change in the machine's load falls on all of
// them alike: a process's heap remembers what ran before. On OpenGL (Mesa's llvmpipe) a frame handed to
// the driver in one piece gets about 200 fresh pages a frame from the C library (freed bins given
// back to the system and asked for again); whichever ran earlier in the same process decided
// whether later ones paid that, so the ratios depended on the order. With --benchmark_filter
// everything chosen runs in this one process instead, in order (add --benchmark_repetitions=5
// for medians).
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine_object.h"
#include "graphics/state.h"
#include "system.h"
#include "graphics/texture.h"

namespace {

constexpr int kSprites = 2000;
constexpr int kSide = 32;
enum Kind { kUpright = 0, kTurned = 1 };
const char* const kKindNames[] = {"upright", "turned"};

struct Setup {
  std::filesystem::path dir;
  int32_t window = 0;
  vantor::EngineObject* engine = nullptr;
  IUnknown* texture = nullptr;
  std::vector<SDL_Vertex> quads[2];  // four corners per sprite, as Draw computes them
  std::string renderer;

  Setup() {
    dir = std::filesystem::temp_directory_path() / ("kvgfx-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    // A round blob with soft edges, as most of the game's pictures are: not opaque.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, kSide, kSide, 32, SDL_PIXELFORMAT_ARGB8888);
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        double d = std::hypot(x - 15.5, y - 15.5) / 16;
        uint32_t a = d >= 1 ? 0 : static_cast<uint32_t>(255 * (1 - d * d));
        static_cast<uint32_t*>(s->pixels)[y * (s->pitch / 4) + x] = a << 24 | 0xC08040;
      }
    SDL_SaveBMP(s, (dir / "sprite.bmp").string().c_str());
    SDL_FreeSurface(s);
    window = sys::CreateAppWindow("bench", 800, 600, SDL_WINDOW_HIDDEN);
    engine = new vantor::EngineObject();
    Bstr path(dir.string());
    float w = 800, h = 600, sw = 0, sh = 0;
    VARIANT_BOOL fs = VARIANT_FALSE, top = VARIANT_FALSE, ok = VARIANT_FALSE;
    engine->Vantor_Start(&window, path.ref(), &w, &h, &fs, &sw, &sh, &top, &ok);
    Bstr name("sprite.bmp");
    int32_t key = 0;
    engine->CreateTexture(&texture, name.ref(), &key);
    if (!ok || !texture) {
      std::fprintf(stderr, "engine did not start\n");
      std::exit(1);
    }
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(engine->gfx.renderer, &info);
    renderer = info.name;
    vantor::TextureObject* t = vantor::TextureFromUnknown(texture);
    for (int kind : {kUpright, kTurned})
      for (int i = 0; i < kSprites; ++i) {
        SpriteVars sv{};
        sv.Translation = {X(i), Y(i)};
        sv.SrcRect = {0, 0, kSide, kSide};
        sv.Scaling = {1, 1};
        sv.Center = {kSide / 2.0f, kSide / 2.0f};
        sv.Rotation = -Angle(kind, i) * vantor::Module().RadValue;
        SDL_FPoint pos[4], uv[4];
        vantor::SpriteQuad(t->Width(), t->Height(), sv, pos, uv);
        for (int c = 0; c < 4; ++c) quads[kind].push_back(SDL_Vertex{pos[c], SDL_Color{255, 255, 255, 255}, uv[c]});
      }
  }
  ~Setup() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  static float X(int i) { return static_cast<float>((i * 37) % (800 - kSide)); }
  static float Y(int i) { return static_cast<float>((i * 53) % (600 - kSide)); }
  static float Angle(int kind, int i) { return kind == kTurned ? static_cast<float>(i % 359 + 1) : 0.0f; }
};

Setup& Shared() {
  static Setup setup;
  return setup;
}

// The frame's end, the same for the engine and the peers: the back buffer shown in the window.
void Present(Setup& s) { vantor::PresentBackBuffer(s.engine->gfx); }

// Minor page faults of the calling thread so far.
long PageFaults() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt;
}

void Finish(benchmark::State& state, SDL_Renderer* r, long faultsBefore) {
  SDL_RenderFlush(r);
  state.counters["pages"] = static_cast<double>(PageFaults() - faultsBefore) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations() * kSprites);
  state.SetLabel(kKindNames[state.range(0)]);
}

void BM_EngineDraw(benchmark::State& state) {
  Setup& s = Shared();
  int kind = static_cast<int>(state.range(0));
  _Engine* engine = s.engine;  // through the interface, as a program calls it
  SDL_Renderer* r = s.engine->gfx.renderer;
  const long faults = PageFaults();
  for (auto _ : state) {
    for (int i = 0; i < kSprites; ++i)
      engine->Draw(&s.texture, Setup::X(i), Setup::Y(i), kSide, kSide, Setup::Angle(kind, i), 100, 0, 0, 0, 0, -1, -1);
    Present(s);
  }
  Finish(state, r, faults);
}

void BM_RawGeometry(benchmark::State& state) {
  Setup& s = Shared();
  int kind = static_cast<int>(state.range(0));
  SDL_Renderer* r = s.engine->gfx.renderer;
  SDL_Texture* tex = vantor::TextureFromUnknown(s.texture)->For(r);
  SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
  static const int kIndices[6] = {0, 1, 2, 0, 2, 3};
  const long faults = PageFaults();
  for (auto _ : state) {
    for (int i = 0; i < kSprites; ++i) SDL_RenderGeometry(r, tex, &s.quads[kind][i * 4], 4, kIndices, 6);
    Present(s);
  }
  Finish(state, r, faults);
}

void BM_RawCopyEx(benchmark::State& state) {
  Setup& s = Shared();
  int kind = static_cast<int>(state.range(0));
  SDL_Renderer* r = s.engine->gfx.renderer;
  SDL_Texture* tex = vantor::TextureFromUnknown(s.texture)->For(r);
  SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
  SDL_SetTextureColorMod(tex, 255, 255, 255);
  SDL_SetTextureAlphaMod(tex, 255);
  const SDL_Rect src{0, 0, kSide, kSide};
  const long faults = PageFaults();
  for (auto _ : state) {
    for (int i = 0; i < kSprites; ++i) {
      SDL_FRect dst{Setup::X(i), Setup::Y(i), kSide, kSide};
      SDL_RenderCopyExF(r, tex, &src, &dst, Setup::Angle(kind, i), nullptr, SDL_FLIP_NONE);
    }
    Present(s);
  }
  Finish(state, r, faults);
}

void BM_RawCopy(benchmark::State& state) {
  Setup& s = Shared();
  SDL_Renderer* r = s.engine->gfx.renderer;
  SDL_Texture* tex = vantor::TextureFromUnknown(s.texture)->For(r);
  SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
  SDL_SetTextureColorMod(tex, 255, 255, 255);
  SDL_SetTextureAlphaMod(tex, 255);
  const SDL_Rect src{0, 0, kSide, kSide};
  const long faults = PageFaults();
  for (auto _ : state) {
    for (int i = 0; i < kSprites; ++i) {
      SDL_Rect dst{static_cast<int>(Setup::X(i)), static_cast<int>(Setup::Y(i)), kSide, kSide};
      SDL_RenderCopy(r, tex, &src, &dst);
    }
    Present(s);
  }
  Finish(state, r, faults);
}

BENCHMARK(BM_EngineDraw)->ArgName("kind")->Arg(kUpright)->Arg(kTurned)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawGeometry)->ArgName("kind")->Arg(kUpright)->Arg(kTurned)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawCopyEx)->ArgName("kind")->Arg(kUpright)->Arg(kTurned)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawCopy)->ArgName("kind")->Arg(kUpright)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's CPU time per iteration to print the ratios after the table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // The median of the repetitions where there are several (a busy machine scatters single runs).
    for (const Run& run : runs) {
      std::string name = run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args);
      if (run.run_type == Run::RT_Iteration && !medians.count(name)) times[name] = run.GetAdjustedCPUTime();
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        times[name] = run.GetAdjustedCPUTime();
        medians.insert(name);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
  std::set<std::string> medians;
};


// Runs the benchmarks `spec` chooses in a child process started from this one before anything was
// drawn, and adds the times it reports to `times`; the renderer's name comes back as well.
bool RunInChild(const std::string& spec, std::map<std::string, double>* times, std::string* renderer) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    close(fds[0]);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter, spec);
    std::ostringstream out;
    out.precision(17);
    out << "renderer " << Shared().renderer << "\n";
    for (const auto& [name, time] : reporter.times) out << name << " " << time << "\n";
    std::string text = out.str();
    for (size_t done = 0; done < text.size();) {
      ssize_t n = write(fds[1], text.data() + done, text.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    std::fflush(stdout);
    std::exit(0);
  }
  close(fds[1]);
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  std::istringstream in(text);
  for (std::string name; in >> name;) {
    if (name == "renderer") {
      in >> *renderer;
    } else {
      double t = 0;
      in >> t;
      (*times)[name] = t;
    }
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_RENDER_DRIVER", "software", 0);
  SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
  bool filtered = false;
  for (int i = 1; i < argc; ++i) filtered = filtered || std::strncmp(argv[i], "--benchmark_filter", 18) == 0;
  benchmark::Initialize(&argc, argv);
  std::map<std::string, double> times;
  std::string renderer;
  int status = 0;
  if (filtered) {
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    times = reporter.times;
    renderer = Shared().renderer;
  } else {
    std::map<std::string, std::vector<double>> rounds;
    for (int round = 0; round < 5; ++round)
      for (const char* contender : {"BM_EngineDraw", "BM_RawGeometry", "BM_RawCopyEx", "BM_RawCopy"}) {
        std::map<std::string, double> once;
        if (!RunInChild(std::string("^") + contender + "/", &once, &renderer)) status = 1;
        for (const auto& [name, time] : once) rounds[name].push_back(time);
      }
    for (auto& [name, samples] : rounds) {
      std::sort(samples.begin(), samples.end());
      const size_t n = samples.size();
      times[name] = n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
      std::printf("%-24s %d rounds, CPU ms a frame: median %.2f, least %.2f, most %.2f\n", name.c_str(),
                  static_cast<int>(n), times[name], samples.front(), samples.back());
    }
  }
  bool software = renderer == "software";
  std::printf("renderer: %s, %d sprites of %d x %d a frame and its present (main thread's CPU time)\n",
              renderer.c_str(), kSprites, kSide, kSide);
  for (int kind : {kUpright, kTurned}) {
    std::string arg = "/kind:" + std::to_string(kind);
    double engine = times["BM_EngineDraw" + arg];
    double geometry = times["BM_RawGeometry" + arg];
    double copyEx = times["BM_RawCopyEx" + arg];
    double copy = kind == kUpright ? times["BM_RawCopy" + arg] : 0;
    if (engine <= 0 || geometry <= 0 || copyEx <= 0) continue;
    double faster = std::min(geometry, copyEx);
    if (copy > 0) faster = std::min(faster, copy);
    std::printf("%-8s Engine.Draw / SDL_RenderGeometry %.2f, / SDL_RenderCopyEx %.2f", kKindNames[kind],
                engine / geometry, engine / copyEx);
    if (copy > 0) std::printf(", / SDL_RenderCopy %.2f", engine / copy);
    std::printf(", / the faster %.2f", engine / faster);
    // Goals: on a GPU the batch beats one call a sprite; the software renderer draws each sprite
    // through the fastest raw call anyway, so it may cost only the engine's bookkeeping.
    if (kind == kUpright) std::printf(" (goal: at most %.2f)", software ? 1.05 : 0.8);
    std::printf("\n");
  }
  benchmark::Shutdown();
  return status;
}
