#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "heap.h"

namespace {

// Whether the kernel gives huge pages to a region that asks (its "enabled" is not [never]).
bool HugePagesOnRequest() {
  std::ifstream f("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string line;
  return std::getline(f, line) && line.find("[never]") == std::string::npos;
}

// Whether the mapping that holds `p` is advised for huge pages ("hg" among the VmFlags of
// /proc/self/smaps); -1 when not found.
int AdvisedForHugePages(const void* p) {
  const auto at = reinterpret_cast<uintptr_t>(p);
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool inside = false;
  while (std::getline(smaps, line)) {
    unsigned long from = 0, to = 0;
    if (std::sscanf(line.c_str(), "%lx-%lx ", &from, &to) == 2 && line.find(':') > line.find('-')) {
      inside = from <= at && at < to;
      continue;
    }
    if (inside && line.rfind("VmFlags:", 0) == 0) return (line + " ").find(" hg ") != std::string::npos ? 1 : 0;
  }
  return -1;
}

}  // namespace

// Blocks of every size the start allocates (a small picture, a large one, a renderer's texture)
// land where huge pages may back them once the heap is prepared, each in one piece.
TEST(Heap, BlocksAfterPreparingLieWhereHugePagesMayBackThem) {
  const bool prepared = sys::PrepareHeap();
  ASSERT_EQ(prepared, HugePagesOnRequest());
  if (!prepared) GTEST_SKIP() << "no huge pages on this system";
  for (size_t size : {size_t{300} << 10, size_t{1} << 20, size_t{4} << 20}) {
    SCOPED_TRACE(size);
    auto* block = static_cast<unsigned char*>(std::malloc(size));
    ASSERT_NE(block, nullptr);
    std::memset(block, 0x5A, size);
    EXPECT_EQ(AdvisedForHugePages(block), 1);
    EXPECT_EQ(AdvisedForHugePages(block + size - 1), 1);
    EXPECT_EQ(block[size / 2], 0x5A);
    std::free(block);
  }
}
