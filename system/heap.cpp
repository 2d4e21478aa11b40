#include "heap.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#endif

namespace sys {

bool PrepareHeap() {
#if defined(__GLIBC__) && defined(MADV_HUGEPAGE)
  // Where the kernel gives none ("[never]", or no such setting), the heap stays as it was.
  std::ifstream setting("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string modes;
  if (!std::getline(setting, modes) || modes.find("[never]") != std::string::npos) return false;
  if (mallopt(M_MMAP_THRESHOLD, 32 << 20) != 1 || mallopt(M_TRIM_THRESHOLD, 128 << 20) != 1 ||
      mallopt(M_TOP_PAD, 64 << 20) != 1)
    return false;
  // A block now makes the heap grow by the pad; then the heap as it stands gets the advice (a
  // later growth is a region of its own, without it). Huge pages back its whole 2 MB pieces.
  void* probe = std::malloc(size_t{2} << 20);
  if (!probe) return false;
  const auto at = reinterpret_cast<uintptr_t>(probe);
  // Where the heap could not grow the block is a mapping of its own, not the heap's.
  bool advised = false;
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    unsigned long from = 0, to = 0;
    if (line.size() < 6 || line.compare(line.size() - 6, 6, "[heap]") != 0) continue;
    if (std::sscanf(line.c_str(), "%lx-%lx", &from, &to) != 2 || at < from || at >= to) continue;
    advised = madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE) == 0;
    break;
  }
  std::free(probe);
  return advised;
#else
  return false;
#endif
}

}  // namespace sys
