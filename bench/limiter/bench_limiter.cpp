// The frame limiter at 49 frames a second: how close each frame period comes to 1/49 s and how
// much processor time a frame costs, for the sleeping wait and for a pure spin, side by side.
#include <benchmark/benchmark.h>
#include <time.h>

#include <cmath>

#include "extra/limiter.h"
#include "system.h"

namespace {

double ProcessCpuSeconds() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

template <void (*Wait)(int16_t)>
void Limiter(benchmark::State& state) {
  constexpr int16_t kRate = 49;
  const double period = 1.0 / kRate;
  vantor::Limiter() = vantor::LimiterState{};
  Wait(kRate);  // the first call only sets the frame mark
  double errorSum = 0, cpuStart = ProcessCpuSeconds();
  int64_t last = vantor::Limiter().FrameMarkCount;
  int64_t frames = 0;
  for (auto _ : state) {
    Wait(kRate);
    int64_t mark = vantor::Limiter().FrameMarkCount;
    errorSum += std::fabs(static_cast<double>(mark - last) / sys::QueryPerformanceFrequency() - period);
    last = mark;
    ++frames;
  }
  double cpu = ProcessCpuSeconds() - cpuStart;
  state.counters["period_error_us"] = errorSum / frames * 1e6;
  state.counters["cpu_per_frame_us"] = cpu / frames * 1e6;
  state.counters["cpu_share_pct"] = cpu / (frames * period) * 100;
  // Goals of the sleeping wait: at most half a percent of a core, at most 30 us off the period.
  if (Wait == vantor::LimitFrameRate) {
    state.counters["goal_cpu_share_pct"] = 0.5;
    state.counters["goal_period_error_us"] = 30;
  }
}

BENCHMARK(Limiter<vantor::LimitFrameRate>)->Name("limiter/sleep_then_spin")->Iterations(300)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Limiter<vantor::LimitFrameRateSpin>)->Name("limiter/pure_spin")->Iterations(300)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
