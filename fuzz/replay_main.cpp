// Replays every file of the given folders (or files) through the fuzz target once. With
// -max_total_time=SECONDS it then goes on for that long with inputs made by changing the replayed
// ones at random (no coverage guidance: that needs the clang build of scripts/fuzz), so a build
// without libFuzzer can still fuzz for a while. Before each such input runs it is written to
// -artifact_prefix (default: the temporary folder) + "last-input", so a crash leaves it behind.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// Like libFuzzer, never hand the target a null pointer, even for an empty input.
static const uint8_t kEmpty = 0;

static std::vector<uint8_t> ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

static void Run(const std::vector<uint8_t>& bytes) {
  LLVMFuzzerTestOneInput(bytes.empty() ? &kEmpty : bytes.data(), bytes.size());
}

static void Mutate(std::vector<uint8_t>& b, const std::vector<std::vector<uint8_t>>& pool, std::mt19937_64& rng) {
  for (int steps = 1 + static_cast<int>(rng() % 4); steps > 0; --steps) {
    switch (rng() % 5) {
      case 0: if (!b.empty()) b[rng() % b.size()] ^= static_cast<uint8_t>(1u << (rng() % 8)); break;
      case 1: if (!b.empty()) b[rng() % b.size()] = static_cast<uint8_t>(rng()); break;
      case 2: b.insert(b.begin() + static_cast<long>(b.empty() ? 0 : rng() % b.size()), static_cast<uint8_t>(rng())); break;
      case 3: if (!b.empty()) b.erase(b.begin() + static_cast<long>(rng() % b.size())); break;
      default: {  // a piece of another input
        const auto& other = pool[rng() % pool.size()];
        if (other.empty()) break;
        size_t from = rng() % other.size(), len = 1 + rng() % std::min<size_t>(16, other.size() - from);
        b.insert(b.begin() + static_cast<long>(b.empty() ? 0 : rng() % b.size()), other.begin() + static_cast<long>(from),
                 other.begin() + static_cast<long>(from + len));
      }
    }
  }
  if (b.size() > 4096) b.resize(4096);
}

int main(int argc, char** argv) {
  long seconds = 0;
  uint64_t seed = std::random_device{}();  // -seed=N repeats a run
  std::string prefix = std::filesystem::temp_directory_path().string() + "/";
  std::vector<std::vector<uint8_t>> pool;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "-max_total_time=", 16) == 0) { seconds = std::atol(argv[i] + 16); continue; }
    if (std::strncmp(argv[i], "-artifact_prefix=", 17) == 0) { prefix = argv[i] + 17; continue; }
    if (std::strncmp(argv[i], "-seed=", 6) == 0) { seed = std::strtoull(argv[i] + 6, nullptr, 10); continue; }
    if (argv[i][0] == '-') continue;  // other libFuzzer flags mean nothing here
    std::filesystem::path p(argv[i]);
    if (std::filesystem::is_directory(p)) {
      for (const auto& e : std::filesystem::recursive_directory_iterator(p))
        if (e.is_regular_file()) pool.push_back(ReadAll(e.path()));
    } else if (std::filesystem::exists(p)) {
      pool.push_back(ReadAll(p));
    }
  }
  for (const auto& bytes : pool) Run(bytes);
  // An empty input is always worth one run.
  LLVMFuzzerTestOneInput(&kEmpty, 0);
  std::printf("replayed %zu inputs\n", pool.size());
  if (seconds <= 0) return 0;

  if (pool.empty()) pool.emplace_back();
  std::mt19937_64 rng(seed);
  const std::string last = prefix + "last-input";
  std::printf("random inputs for %ld s (seed %llu); each is written to %s before it runs\n", seconds,
              static_cast<unsigned long long>(seed), last.c_str());
  std::fflush(stdout);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  size_t runs = 0;
  while (std::chrono::steady_clock::now() < end) {
    std::vector<uint8_t> b = pool[rng() % pool.size()];
    Mutate(b, pool, rng);
    std::ofstream(last, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(b.data()),
                                                                 static_cast<std::streamsize>(b.size()));
    Run(b);
    ++runs;
  }
  std::printf("ran %zu random inputs\n", runs);
  return 0;
}
