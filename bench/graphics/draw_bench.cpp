// Engine.Draw against the same sprites handed straight to SDL one call each (with SDL's own
// batching on), for each kind of sprite the game draws: upright (unturned, unmirrored) and turned.
// The peers are raw SDL_RenderGeometry (the quad Draw would compute), raw SDL_RenderCopyEx
// (rectangle, centre, angle) and, for upright sprites, raw SDL_RenderCopy. A frame is 2,000
// sprites of 32 x 32 into the engine's 800 x 600 back buffer and its present, on the software
// renderer offscreen unless SDL_VIDEODRIVER / SDL_RENDER_DRIVER say otherwise (scripts/bench
// runs it once more on OpenGL under Xvfb). Times are the main thread's processor time. Prints
// the ratios of the medians of five repetitions after the table, beside their goals.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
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

void Finish(benchmark::State& state, SDL_Renderer* r) {
  SDL_RenderFlush(r);
  state.SetItemsProcessed(state.iterations() * kSprites);
  state.SetLabel(kKindNames[state.range(0)]);
}

void BM_EngineDraw(benchmark::State& state) {
  Setup& s = Shared();
  int kind = static_cast<int>(state.range(0));
  _Engine* engine = s.engine;  // through the interface, as a program calls it
  SDL_Renderer* r = s.engine->gfx.renderer;
  for (auto _ : state) {
    for (int i = 0; i < kSprites; ++i)
      engine->Draw(&s.texture, Setup::X(i), Setup::Y(i), kSide, kSide, Setup::Angle(kind, i), 100, 0, 0, 0, 0, -1, -1);
    Present(s);
  }
  Finish(state, r);
}

void BM_RawGeometry(benchmark::State& state) {
  Setup& s = Shared();
  int kind = static_cast<int>(state.range(0));
  SDL_Renderer* r = s.engine->gfx.renderer;
  SDL_Texture* tex = vantor::TextureFromUnknown(s.texture)->For(r);
  SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
  static const int kIndices[6] = {0, 1, 2, 0, 2, 3};
  for (auto _ : state) {
    for (int i = 0; i < kSprites; ++i) SDL_RenderGeometry(r, tex, &s.quads[kind][i * 4], 4, kIndices, 6);
    Present(s);
  }
  Finish(state, r);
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
  for (auto _ : state) {
    for (int i = 0; i < kSprites; ++i) {
      SDL_FRect dst{Setup::X(i), Setup::Y(i), kSide, kSide};
      SDL_RenderCopyExF(r, tex, &src, &dst, Setup::Angle(kind, i), nullptr, SDL_FLIP_NONE);
    }
    Present(s);
  }
  Finish(state, r);
}

void BM_RawCopy(benchmark::State& state) {
  Setup& s = Shared();
  SDL_Renderer* r = s.engine->gfx.renderer;
  SDL_Texture* tex = vantor::TextureFromUnknown(s.texture)->For(r);
  SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
  SDL_SetTextureColorMod(tex, 255, 255, 255);
  SDL_SetTextureAlphaMod(tex, 255);
  const SDL_Rect src{0, 0, kSide, kSide};
  for (auto _ : state) {
    for (int i = 0; i < kSprites; ++i) {
      SDL_Rect dst{static_cast<int>(Setup::X(i)), static_cast<int>(Setup::Y(i)), kSide, kSide};
      SDL_RenderCopy(r, tex, &src, &dst);
    }
    Present(s);
  }
  Finish(state, r);
}

BENCHMARK(BM_EngineDraw)->ArgName("kind")->Arg(kUpright)->Arg(kTurned)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawGeometry)->ArgName("kind")->Arg(kUpright)->Arg(kTurned)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawCopyEx)->ArgName("kind")->Arg(kUpright)->Arg(kTurned)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawCopy)->ArgName("kind")->Arg(kUpright)->Repetitions(5)->Unit(benchmark::kMillisecond);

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

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_RENDER_DRIVER", "software", 0);
  SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const std::string& renderer = Shared().renderer;
  bool software = renderer == "software";
  std::printf("renderer: %s, %d sprites of %d x %d a frame and its present (main thread's CPU time)\n",
              renderer.c_str(), kSprites, kSide, kSide);
  for (int kind : {kUpright, kTurned}) {
    std::string arg = "/kind:" + std::to_string(kind);
    double engine = reporter.times["BM_EngineDraw" + arg];
    double geometry = reporter.times["BM_RawGeometry" + arg];
    double copyEx = reporter.times["BM_RawCopyEx" + arg];
    double copy = kind == kUpright ? reporter.times["BM_RawCopy" + arg] : 0;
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
  return 0;
}
