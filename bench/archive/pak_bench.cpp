// Opening and deleting from a large archive, against the plain file copies they must keep up
// with: LoadPakIndex vs reading the file to /dev/null (cat), RewritePak vs copying it (cp).
// The archive (1 GiB in 1,000 entries; KV_PAK_BENCH_MB shrinks it) is made in /tmp at start and
// removed at the end. Each benchmark times the kit's routine; the counters give the ratios.
// "read_into_memory" is the file read into one new buffer: the floor for any loader that keeps
// the data in memory, as the archive's index does.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pak.h"

namespace {

constexpr int kEntries = 1000;
std::string gPath, gCopy;
size_t gBytes = 0;

using Clock = std::chrono::steady_clock;
double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

void MakeArchive() {
  size_t mb = 1024;
  if (const char* env = std::getenv("KV_PAK_BENCH_MB")) mb = std::max(1L, std::atol(env));
  const size_t perEntry = mb * 1024 * 1024 / kEntries;
  gPath = "/tmp/kv-pak-bench-" + std::to_string(::getpid()) + ".pak";
  gCopy = gPath + ".copy";
  // Pseudo-random bytes: backticks come up as often as in real binary data.
  std::string data(perEntry, '\0');
  uint64_t x = 0x9E3779B97F4A7C15ull;
  for (auto& c : data) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    c = char(x);
  }
  pak::PakArchive a;
  a.PakPath = gPath;
  a.Log = [](const std::string& l) { std::fprintf(stderr, "%s\n", l.c_str()); };
  ::unlink(gPath.c_str());
  pak::LoadPakIndex(a);
  for (int i = 0; i < kEntries; ++i) {
    data[0] = char(i);
    if (!pak::AppendEntry(a, "data\\entry" + std::to_string(i) + ".bin", data)) std::abort();
  }
  struct stat st {};
  ::stat(gPath.c_str(), &st);
  gBytes = size_t(st.st_size);
}

// cat FILE > /dev/null
double Cat() {
  auto t = Clock::now();
  int in = ::open(gPath.c_str(), O_RDONLY | O_CLOEXEC), out = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  std::vector<char> buf(128 * 1024);
  for (ssize_t n; (n = ::read(in, buf.data(), buf.size())) > 0;)
    if (::write(out, buf.data(), size_t(n)) != n) break;
  ::close(in);
  ::close(out);
  return Since(t);
}

// The whole file read into one new buffer: what any loader that keeps the data must pay.
double ReadIntoMemory() {
  auto t = Clock::now();
  std::string bytes;
  pak::ReadExistingFile(gPath, bytes);
  benchmark::DoNotOptimize(bytes.data());
  double s = Since(t);
  return s;
}

// cp FILE COPY (read/write, no sync), optionally followed by fsync like the rewrite does.
double Cp(bool sync) {
  auto t = Clock::now();
  int in = ::open(gPath.c_str(), O_RDONLY | O_CLOEXEC);
  int out = ::open(gCopy.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  std::vector<char> buf(128 * 1024);
  for (ssize_t n; (n = ::read(in, buf.data(), buf.size())) > 0;)
    if (::write(out, buf.data(), size_t(n)) != n) break;
  if (sync) ::fsync(out);
  ::close(in);
  ::close(out);
  double s = Since(t);
  ::unlink(gCopy.c_str());
  return s;
}

void BM_OpenVsCat(benchmark::State& state) {
  // The marker search alone, over contents already in memory (no copies).
  std::string contents;
  pak::ReadExistingFile(gPath, contents);
  auto t0 = Clock::now();
  bool any = pak::ContainsMarker(contents);
  const double scan = Since(t0);
  benchmark::DoNotOptimize(any);
  contents = std::string();
  double kit = 0, cat = 0, read = 0;
  for (auto _ : state) {
    cat += Cat();
    read += ReadIntoMemory();
    pak::PakArchive a;
    a.PakPath = gPath;
    auto t = Clock::now();
    if (!pak::LoadPakIndex(a)) state.SkipWithError("load failed");
    double s = Since(t);
    benchmark::DoNotOptimize(a.PakIndex.data());
    kit += s;
    state.SetIterationTime(s);
  }
  state.counters["MiB"] = double(gBytes) / (1 << 20);
  state.counters["kit_GBps"] = double(gBytes) * double(state.iterations()) / kit / 1e9;
  state.counters["cat_GBps"] = double(gBytes) * double(state.iterations()) / cat / 1e9;
  state.counters["scan_GBps"] = double(gBytes) / scan / 1e9;
  state.counters["read_GBps"] = double(gBytes) * double(state.iterations()) / read / 1e9;
  state.counters["open_vs_cat"] = kit / cat;
  state.counters["open_vs_read_into_memory"] = kit / read;
}

void BM_DeleteVsCp(benchmark::State& state) {
  pak::PakArchive a;
  a.PakPath = gPath;
  pak::LoadPakIndex(a);
  double kit = 0, cp = 0, cpSync = 0;
  int victim = 0;
  for (auto _ : state) {
    cp += Cp(false);
    cpSync += Cp(true);
    pak::FreeSlot(a, pak::FindForDelete(a, "entry" + std::to_string(victim++) + ".bin"));
    auto t = Clock::now();
    if (!pak::RewritePak(a)) state.SkipWithError("rewrite failed");
    double s = Since(t);
    kit += s;
    state.SetIterationTime(s);
  }
  state.counters["delete_vs_cp"] = kit / cp;
  state.counters["delete_vs_cp_fsync"] = kit / cpSync;
}

}  // namespace

BENCHMARK(BM_OpenVsCat)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteVsCp)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  MakeArchive();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  ::unlink(gPath.c_str());
  ::unlink(gCopy.c_str());
  return 0;
}
