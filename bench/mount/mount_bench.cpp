// Engine.CreateTexture of a picture an archive mounted with MountArchive holds, against the same
// picture as a file on disk, measured in the same run: the cost of the mount's lookup and its
// checked reads (the archive opened through the file rule, its identity and the entry's markers
// checked, the file checked again after the read) beside an ordinary file read. The archive
// holds 1,000 other entries besides the picture. Pictures are uncompressed BMPs of 32 x 32 and
// 512 x 512 pixels (a small sprite, a large background), on the software renderer offscreen.
// Times are the main thread's processor time; prints the ratio of the medians of five
// repetitions after the table (mounted / disk: 1.0 = as cheap as the disk).
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "engine_object.h"
#include "mount_fixture.h"
#include "system.h"

namespace {

namespace fs = std::filesystem;
enum From { kDisk = 0, kMounted = 1 };

struct Setup {
  fs::path dir;
  int32_t window = 0;
  vantor::EngineObject* engine = nullptr;

  Setup() {
    dir = fs::temp_directory_path() / ("kvmount-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    mounttest::Entries entries;
    for (int i = 0; i < 1000; ++i) entries.push_back({"other\\filler" + std::to_string(i) + ".bin", std::string(512, 'x')});
    for (int side : {32, 512}) {
      const std::string bmp = mounttest::Bmp(side, side, 0x3080C0);
      mounttest::Spit(dir / "disk" / ("pic" + std::to_string(side) + ".bmp"), bmp);
      entries.push_back({"mounted\\pic" + std::to_string(side) + ".bmp", bmp});
    }
    mounttest::Spit(dir / "data.pak", mounttest::ArchiveOf(entries));
    window = sys::CreateAppWindow("bench", 800, 600, SDL_WINDOW_HIDDEN);
    engine = new vantor::EngineObject();
    Bstr path(dir.string());
    float w = 800, h = 600, sw = 0, sh = 0;
    VARIANT_BOOL fs = VARIANT_FALSE, top = VARIANT_FALSE, ok = VARIANT_FALSE;
    engine->Vantor_Start(&window, path.ref(), &w, &h, &fs, &sw, &sh, &top, &ok);
    VARIANT_BOOL mounted = VARIANT_FALSE;
    engine->MountArchive(Bstr("data.pak").get(), Bstr("").get(), &mounted);
    if (!ok || !mounted) {
      std::fprintf(stderr, "engine did not start or the archive did not mount\n");
      std::exit(1);
    }
  }
  ~Setup() {
    engine->Vantor_Unload();
    engine->Release();
    sys::DestroyAppWindow(window);
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

Setup& Shared() {
  static Setup s;
  return s;
}

void BM_CreateTexture(benchmark::State& state) {
  Setup& s = Shared();
  const int side = static_cast<int>(state.range(1));
  Bstr name(std::string(state.range(0) == kMounted ? "mounted/" : "disk/") + "pic" + std::to_string(side) + ".bmp");
  int32_t key = 0;
  for (auto _ : state) {
    IUnknown* t = nullptr;
    s.engine->CreateTexture(&t, name.ref(), &key);
    if (!t) {
      state.SkipWithError("CreateTexture made no texture");
      break;
    }
    t->Release();
  }
}
BENCHMARK(BM_CreateTexture)
    ->ArgNames({"mounted", "side"})
    ->ArgsProduct({{kDisk, kMounted}, {32, 512}})
    ->Repetitions(5)
    ->Unit(benchmark::kMicrosecond);

// Keeps each benchmark's median CPU time per iteration to print the ratios after the table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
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
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (int side : {32, 512}) {
    const std::string arg = "/side:" + std::to_string(side);
    double disk = reporter.times["BM_CreateTexture/mounted:0" + arg];
    double mounted = reporter.times["BM_CreateTexture/mounted:1" + arg];
    if (disk <= 0 || mounted <= 0) continue;
    std::printf("CreateTexture of a %d x %d BMP: from a mounted archive / from disk %.2f\n", side, side,
                mounted / disk);
  }
  benchmark::Shutdown();
  return 0;
}
