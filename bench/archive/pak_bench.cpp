// Opening and deleting from a large archive, against the plain file tools they must keep up
// with, measured in the same run:
//   open   = LoadPakIndex          vs  `cat FILE > /dev/null`
//   delete = DeleteEntryAt (rewrite)  vs  `cp FILE COPY` followed by fsync of the copy
//   add    = AppendFile of a 64 KiB file to a small archive  vs  `dd` appending it to a copy
//            of that archive with conv=fsync (what an add that is synced has to do at least)
// The ratios are speeds (peer time / kit time: 1.0 = as fast as the peer). The open's goal is at
// least 0.9 (printed beside it as goal_open_speed_vs_cat); the others' are 0.7.
// The peak resident memory of the open is measured too (the process's high-water mark reset just
// before it, so it counts what the open itself touches).
// The archive (1 GiB in 1,000 entries; KV_PAK_BENCH_MB shrinks it) is made in a fresh temporary
// folder at start and removed at the end.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pak.h"

extern char** environ;

namespace {

constexpr int kEntries = 1000;
std::string gDir, gPath, gCopy;
size_t gBytes = 0;

using Clock = std::chrono::steady_clock;
double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

void MakeArchive() {
  size_t mb = 1024;
  if (const char* env = std::getenv("KV_PAK_BENCH_MB")) mb = size_t(std::max(1L, std::atol(env)));
  const size_t perEntry = mb * 1024 * 1024 / kEntries;
  const char* tmp = std::getenv("TMPDIR");
  std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/kv-pak-bench-XXXXXX";
  if (!::mkdtemp(tmpl.data())) std::abort();
  gDir = tmpl;
  gPath = gDir + "/big.pak";
  gCopy = gDir + "/copy.pak";
  // Pseudo-random bytes: backticks come up as often as in real binary data.
  std::string data(perEntry, '\0');
  uint64_t x = 0x9E3779B97F4A7C15ull;
  for (auto& c : data) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    c = char(x);
  }
  if (pak::ContainsMarker(data)) std::abort();
  int fd = ::open(gPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  for (int i = 0; i < kEntries; ++i) {
    data[0] = char('a' + i % 26);
    std::string head = std::string(pak::SplitMarker) + "data\\entry" + std::to_string(i) + ".bin" +
                       std::string(pak::HereMarker);
    if (::write(fd, head.data(), head.size()) != ssize_t(head.size()) ||
        ::write(fd, data.data(), data.size()) != ssize_t(data.size()))
      std::abort();
  }
  ::fsync(fd);
  ::close(fd);
  struct stat st {};
  ::stat(gPath.c_str(), &st);
  gBytes = size_t(st.st_size);
}

void RemoveArchive() {
  std::error_code ec;
  if (!gDir.empty()) std::filesystem::remove_all(gDir, ec);
}

// Runs a program (no shell) with stdout to /dev/null; seconds it took.
double RunTool(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  auto t = Clock::now();
  pid_t pid = 0;
  if (::posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) std::abort();
  int status = 0;
  ::waitpid(pid, &status, 0);
  double s = Since(t);
  posix_spawn_file_actions_destroy(&fa);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
  return s;
}

double Cat() { return RunTool({"cat", gPath}); }

double CpFsync() {
  auto t = Clock::now();
  RunTool({"cp", gPath, gCopy});
  int fd = ::open(gCopy.c_str(), O_WRONLY | O_CLOEXEC);
  ::fsync(fd);
  ::close(fd);
  double s = Since(t);
  ::unlink(gCopy.c_str());
  return s;
}

// The process's resident memory now and at its high-water mark, in MiB.
double StatusMiB(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::atof(line.c_str() + std::string(key).size()) / 1024.0;
  return -1;
}
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

void BM_OpenVsCat(benchmark::State& state) {
  Cat();  // the file in the page cache for both
  double kit = 0, cat = 0, peak = 0, before = 0;
  for (auto _ : state) {
    cat += Cat();
    pak::PakArchive a;
    a.PakPath = gPath;
    before = StatusMiB("VmRSS:");
    ResetPeak();
    auto t = Clock::now();
    if (!pak::LoadPakIndex(a)) state.SkipWithError("load failed");
    double s = Since(t);
    peak = std::max(peak, StatusMiB("VmHWM:"));
    if (pak::LiveCount(a) != kEntries || a.ReadOnly()) state.SkipWithError("wrong index");
    kit += s;
    state.SetIterationTime(s);
  }
  state.counters["MiB"] = double(gBytes) / (1 << 20);
  state.counters["open_GBps"] = double(gBytes) * double(state.iterations()) / kit / 1e9;
  state.counters["cat_GBps"] = double(gBytes) * double(state.iterations()) / cat / 1e9;
  state.counters["open_speed_vs_cat"] = cat / kit;
  state.counters["goal_open_speed_vs_cat"] = 0.9;  // at least
  state.counters["rss_before_MiB"] = before;
  state.counters["open_peak_rss_MiB"] = peak;
}

void BM_DeleteVsCpFsync(benchmark::State& state) {
  pak::PakArchive a;
  a.PakPath = gPath;
  if (!pak::LoadPakIndex(a)) state.SkipWithError("load failed");
  double kit = 0, cp = 0;
  int victim = 0;
  for (auto _ : state) {
    cp += CpFsync();
    auto t = Clock::now();
    if (!pak::DeleteEntryAt(a, victim++)) state.SkipWithError("delete failed");
    double s = Since(t);
    kit += s;
    state.SetIterationTime(s);
  }
  state.counters["delete_speed_vs_cp_fsync"] = cp / kit;
}

void BM_AddVsDdAppend(benchmark::State& state) {
  const std::string src = gDir + "/source.bin", small = gDir + "/small.pak", peer = gDir + "/peer.pak";
  std::ofstream(src, std::ios::binary) << std::string(64 << 10, 'x');
  std::ofstream(small, std::ios::binary) << std::string(pak::SplitMarker) << "first" << std::string(pak::HereMarker);
  std::filesystem::copy_file(small, peer, std::filesystem::copy_options::overwrite_existing);
  pak::PakArchive a;
  a.PakPath = small;
  if (!pak::LoadPakIndex(a)) state.SkipWithError("load failed");
  double kit = 0, dd = 0;
  int n = 0;
  for (auto _ : state) {
    dd += RunTool({"dd", "if=" + src, "of=" + peer, "oflag=append", "conv=notrunc,fsync", "status=none"});
    auto t = Clock::now();
    if (!pak::AppendFile(a, "added" + std::to_string(n++) + ".bin", src)) state.SkipWithError("add failed");
    double s = Since(t);
    kit += s;
    state.SetIterationTime(s);
  }
  state.counters["add_speed_vs_dd_append_fsync"] = dd / kit;
}

}  // namespace

BENCHMARK(BM_OpenVsCat)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteVsCpFsync)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddVsDdAppend)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  MakeArchive();
  std::atexit(RemoveArchive);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  RemoveArchive();
  return 0;
}
