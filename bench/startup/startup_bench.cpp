// From starting a process to its first presented frame, the way the game starts: video, the
// design-time window, Vantor_Start (full screen), the 71 pictures, the font, one frame drawn and
// presented. Each iteration starts a fresh process (this program again, with --child) so the
// program's loading counts; the files are in the page cache after the first run (a warm start).
// The engine is linked in rather than loaded from libvantor.so. Software renderer offscreen
// unless SDL_VIDEODRIVER / SDL_RENDER_DRIVER say otherwise. Counters are milliseconds per phase,
// of the clock (_ms: what a player waits, which a busy machine stretches) and of processor time
// (_cpu_ms, every thread of the child; to_main counts the loading before main). The peer is the
// floor: a bare SDL program (this one again, with --floor) that opens an 800 x 600 window and a
// renderer and presents one cleared frame. The two take turns, and the ratio of their median
// clock times prints when the rounds are done.
// scripts/bench runs it once more in a virtual X server, where the start's goal applies.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine_api.h"
#include "engine_object.h"
#include "extra/object.h"
#include "heap.h"
#include "state.h"
#include "steps.h"
#include "system.h"

extern char** environ;

namespace {

int64_t Read(clockid_t clock) {
  timespec ts;
  clock_gettime(clock, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}
int64_t Now() { return Read(CLOCK_MONOTONIC); }
int64_t Cpu() { return Read(CLOCK_PROCESS_CPUTIME_ID); }

constexpr const char* kPhases[] = {"to_main", "video", "window", "engine_start", "textures", "font", "first_frame"};
constexpr int kPhaseCount = sizeof kPhases / sizeof kPhases[0];

// The child: the game's start-up, printing the clock and the processor time (all threads) after
// each phase.
int Child() {
  int64_t t[kPhaseCount], c[kPhaseCount];
  int n = 0;
  auto mark = [&] { t[n] = Now(); c[n++] = Cpu(); };
  mark();
  sys::PrepareHeap();  // as the game's main does first
  if (!sys::EnsureVideo()) return 2;
  mark();
  int32_t window = sys::CreateAppWindow("Karvola", 250, 189, SDL_WINDOW_SKIP_TASKBAR | SDL_WINDOW_HIDDEN);
  mark();
  SetEngineObjectsForTest(new vantor::EngineObject(), new vantor::ExtraObject());
  if (!eng::VantorStart(window, KV_APP_DIR, true)) return 3;
  mark();
  LoadTextures();
  mark();
  LoadFonts();
  mark();
  eng::SetFPSLimit(32000);
  SetStartValues();
  UpdateCamera();
  DrawFrame();  // ends with RenderAll: the frame is presented
  mark();
  for (int i = 0; i < n; ++i) std::printf("%lld %lld ", static_cast<long long>(t[i]), static_cast<long long>(c[i]));
  std::printf("\n");
  std::fflush(stdout);
  std::_Exit(0);  // the start is what is measured, not the shutdown
}

// The floor's child: what any SDL program does before it shows its first frame.
int Floor() {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return 2;
  SDL_Window* w = SDL_CreateWindow("floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 800, 600, 0);
  if (!w) return 3;
  SDL_Renderer* r = SDL_CreateRenderer(w, -1, SDL_RENDERER_ACCELERATED);
  if (!r) return 4;
  SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
  SDL_RenderClear(r);
  SDL_RenderPresent(r);
  std::printf("%lld %lld\n", static_cast<long long>(Now()), static_cast<long long>(Cpu()));
  std::fflush(stdout);
  std::_Exit(0);
}

std::string g_self;

// Starts this program with `mode` and reads the numbers it prints; false when it failed.
bool RunChild(const char* mode, int64_t* start, std::vector<long long>* numbers) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  char* argv[] = {g_self.data(), const_cast<char*>(mode), nullptr};
  pid_t pid = 0;
  *start = Now();
  int rc = posix_spawn(&pid, g_self.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return false;
  }
  std::string out;
  char buf[512];
  ssize_t got;
  while ((got = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(got));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  const char* p = out.c_str();
  char* end = nullptr;
  for (;;) {
    long long v = std::strtoll(p, &end, 10);
    if (end == p) break;
    numbers->push_back(v);
    p = end;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The game's start and the floor take turns, one of each a round, so a change in the machine's
// load falls on both. The iteration's time is the game's start; the counters are the medians of
// its phases (clock and processor) and the floor's median. The ratio is of the two medians.
void BM_StartAgainstTheFloor(benchmark::State& state) {
  std::vector<double> phases[kPhaseCount], cpu[kPhaseCount], total, floor;
  for (auto _ : state) {
    int64_t floorStart = 0;
    std::vector<long long> floorNumbers;
    if (!RunChild("--floor", &floorStart, &floorNumbers) || floorNumbers.size() != 2) {
      state.SkipWithError("the floor program did not present");
      return;
    }
    floor.push_back(static_cast<double>(floorNumbers[0] - floorStart) * 1e-6);
    int64_t start = 0;
    std::vector<long long> numbers;
    if (!RunChild("--child", &start, &numbers) || numbers.size() != 2 * kPhaseCount) {
      state.SkipWithError("the child did not start the game");
      return;
    }
    long long previous = start, previousCpu = 0;
    for (int i = 0; i < kPhaseCount; ++i) {
      long long t = numbers[2 * i], c = numbers[2 * i + 1];
      phases[i].push_back(static_cast<double>(t - previous) * 1e-6);
      cpu[i].push_back(static_cast<double>(c - previousCpu) * 1e-6);
      previous = t;
      previousCpu = c;
    }
    total.push_back(static_cast<double>(previous - start) * 1e-6);
    state.SetIterationTime(total.back() * 1e-3);
  }
  double cpuTotal = 0;
  for (int i = 0; i < kPhaseCount; ++i) {
    state.counters[std::string(kPhases[i]) + "_ms"] = Median(phases[i]);
    state.counters[std::string(kPhases[i]) + "_cpu_ms"] = Median(cpu[i]);
    cpuTotal += Median(cpu[i]);
  }
  state.counters["total_cpu_ms"] = cpuTotal;
  state.counters["floor_ms"] = Median(floor);
  const double game = Median(total), bare = Median(floor);
  state.counters["start_ms"] = game;
  if (game > 0 && bare > 0)
    std::printf("start to the first presented frame / the bare SDL floor: %.2f (medians of %zu rounds taking turns: "
                "%.0f / %.0f ms; goal: at most 1.30)\n",
                game / bare, total.size(), game, bare);
}
BENCHMARK(BM_StartAgainstTheFloor)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_RENDER_DRIVER", "software", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  if (argc > 1 && std::strcmp(argv[1], "--child") == 0) return Child();
  if (argc > 1 && std::strcmp(argv[1], "--floor") == 0) return Floor();
  g_self = sys::ModuleFileName();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
