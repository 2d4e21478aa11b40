// 10,000 sprites a frame through Engine.Draw against the same quads handed straight to
// SDL_RenderGeometry, on the software renderer offscreen. Prints the ratio at the end.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <vector>

#include "engine_object.h"
#include "graphics_state.h"
#include "system.h"
#include "texture.h"

namespace {

constexpr int kSprites = 10000;

struct Setup {
  std::filesystem::path dir;
  int32_t window = 0;
  vantor::EngineObject* engine = nullptr;
  IUnknown* texture = nullptr;
  std::vector<SDL_Vertex> quads;  // four corners per sprite, as Draw computes them

  Setup() {
    dir = std::filesystem::temp_directory_path() / "kvgfx-bench";
    std::filesystem::create_directories(dir);
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 16, 16, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_FillRect(s, nullptr, 0xFFC08040);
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
    vantor::TextureObject* t = vantor::TextureFromUnknown(texture);
    for (int i = 0; i < kSprites; ++i) {
      SpriteVars sv{};
      sv.Translation = {X(i), Y(i)};
      sv.SrcRect = {0, 0, 16, 16};
      sv.Scaling = {1, 1};
      sv.Center = {8, 8};
      sv.Rotation = -Angle(i) * vantor::Module().RadValue;
      SDL_FPoint pos[4], uv[4];
      vantor::SpriteQuad(t->Width(), t->Height(), sv, pos, uv);
      for (int c = 0; c < 4; ++c) quads.push_back(SDL_Vertex{pos[c], SDL_Color{255, 255, 255, 255}, uv[c]});
    }
  }
  static float X(int i) { return static_cast<float>((i * 37) % 784); }
  static float Y(int i) { return static_cast<float>((i * 53) % 584); }
  static float Angle(int i) { return static_cast<float>(i % 360); }
};

Setup& Shared() {
  static Setup setup;
  return setup;
}

// range(0) = 1: the drawing itself (the renderer's rasterising) is timed too; 0: only handing
// the sprites over (the batch is drawn with the clock stopped).
void Flush(benchmark::State& state, SDL_Renderer* r) {
  if (state.range(0)) {
    SDL_RenderFlush(r);
  } else {
    state.PauseTiming();
    SDL_RenderFlush(r);
    state.ResumeTiming();
  }
}

void BM_EngineDraw(benchmark::State& state) {
  Setup& s = Shared();
  _Engine* engine = s.engine;  // through the interface, as a program calls it
  SDL_Renderer* r = s.engine->gfx.renderer;
  for (auto _ : state) {
    for (int i = 0; i < kSprites; ++i)
      engine->Draw(&s.texture, Setup::X(i), Setup::Y(i), 16, 16, Setup::Angle(i), 100, 0, 0, 0, 0, -1, -1);
    Flush(state, r);
  }
  state.SetItemsProcessed(state.iterations() * kSprites);
}

void BM_RawGeometry(benchmark::State& state) {
  Setup& s = Shared();
  SDL_Renderer* r = s.engine->gfx.renderer;
  SDL_Texture* tex = vantor::TextureFromUnknown(s.texture)->For(r);
  static const int kIndices[6] = {0, 1, 2, 0, 2, 3};
  for (auto _ : state) {
    for (int i = 0; i < kSprites; ++i) SDL_RenderGeometry(r, tex, &s.quads[i * 4], 4, kIndices, 6);
    Flush(state, r);
  }
  state.SetItemsProcessed(state.iterations() * kSprites);
}

BENCHMARK(BM_EngineDraw)->ArgName("raster")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawGeometry)->ArgName("raster")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's time per iteration to print the ratio after the table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration) times[run.benchmark_name()] = run.GetAdjustedCPUTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_RENDER_DRIVER", "software", 0);
  SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char* arg : {"0", "1"}) {
    double engine = reporter.times[std::string("BM_EngineDraw/raster:") + arg];
    double raw = reporter.times[std::string("BM_RawGeometry/raster:") + arg];
    if (engine > 0 && raw > 0)
      std::printf("Engine.Draw / raw SDL_RenderGeometry, %d sprites a frame, %s: %.2f (CPU time)\n", kSprites,
                  *arg == '0' ? "handing over only" : "with rasterising", engine / raw);
  }
  benchmark::Shutdown();
  return 0;
}
