// DrawFont as the game's HUD uses it: the same ten texts every frame (from the cache), and the
// same with one text that changes every frame (the loop counter), which is rendered anew.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine_object.h"
#include "system.h"

namespace {

// Each benchmark function builds its own before its timed loop, so starting the engine, making the
// font and tearing both down stay out of the figures.
struct BenchEngine {
  std::string dir;
  int32_t window = 0;
  vantor::EngineObject* e = new vantor::EngineObject();
  BenchEngine() {
    // mkdtemp writes the final name over the X's in place, so the template has to be a writable
    // string.
    std::string tmpl = (std::filesystem::temp_directory_path() / "textbench-XXXXXX").string();
    dir = mkdtemp(tmpl.data());
    window = sys::CreateAppWindow("bench", 800, 600, SDL_WINDOW_HIDDEN);
    Bstr path(dir);
    float w = 800, h = 600, sw = 0, sh = 0;
    VARIANT_BOOL fs = VARIANT_FALSE, top = VARIANT_FALSE, ok = VARIANT_FALSE;
    e->Vantor_Start(&window, path.ref(), &w, &h, &fs, &sw, &sh, &top, &ok);
    Bstr key("normal"), face("Verdana");
    int16_t size = 7;
    VARIANT_BOOL no = VARIANT_FALSE;
    e->CreateFont(key.ref(), face.ref(), &size, &no, &no);
  }
  ~BenchEngine() {
    // Teardown runs in reverse of the set-up: the engine lets go before the window it was started
    // on is destroyed.
    e->Vantor_Unload();
    e->Release();
    sys::DestroyAppWindow(window);
    std::filesystem::remove_all(dir);
  }
  void Font(const std::string& text, float y, float w) {
    Bstr key("normal"), t(text);
    int32_t colour = -1, flags = 0;
    e->DrawFont(key.get(), 10, y, w, 15, t.get(), &colour, &flags);
  }
};

const char* const kHud[10] = {"FPS: 49",        "PlayTime: 1234", "Zombies: 87 [120]", "Z.Killed: 412",
                              "Debug - LoopCount: 1", "12",        "7",                 "250",
                              "33",             "5"};

void BM_DrawFontHudRepeated(benchmark::State& state) {
  BenchEngine b;
  for (auto _ : state) {
    // Rows are 15 apart, the height Font passes: i = 0 lands at y = 10 and i = 9 at 145.
    for (int i = 0; i < 10; ++i) b.Font(kHud[i], 10.0f + 15 * i, 150);
    SDL_RenderFlush(b.e->gfx.renderer);  // the blending itself, not only the queued commands
  }
  // One item is one DrawFont call, so the rate compares directly with the benchmarks below.
  state.SetItemsProcessed(state.iterations() * 10);
}
BENCHMARK(BM_DrawFontHudRepeated)->UseRealTime();

void BM_DrawFontHudOneChanging(benchmark::State& state) {
  BenchEngine b;
  long frame = 0;
  for (auto _ : state) {
    for (int i = 0; i < 9; ++i) b.Font(kHud[i], 10.0f + 15 * i, 150);
    // Takes the tenth row, y = 145, in place of kHud[9]. The counter starts at 1, which repeats
    // kHud[4]; from the second frame on the text is new.
    b.Font("Debug - LoopCount: " + std::to_string(++frame), 145, 150);
    SDL_RenderFlush(b.e->gfx.renderer);
  }
  state.SetItemsProcessed(state.iterations() * 10);
}
BENCHMARK(BM_DrawFontHudOneChanging)->UseRealTime();

void BM_DrawFontUncached(benchmark::State& state) {
  BenchEngine b;
  long n = 0;
  for (auto _ : state) {
    b.Font("PlayTime: " + std::to_string(++n), 25, 150);
    SDL_RenderFlush(b.e->gfx.renderer);
  }
  // One text per iteration here, hence no factor of ten.
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DrawFontUncached)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // The final 0 keeps a value already set in the environment, so another driver can be chosen from
  // outside.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_RENDER_DRIVER", "software", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
