// Any bytes as an archive: reading never crashes, every entry is consistent, and writing the
// live entries back gives a file that reads as the same entries.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "pak.h"

namespace {
void Check(bool ok) {
  if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<pak::PakEntry> index;
  pak::ParsePakIndex(bytes, index);
  Check(!index.empty());

  std::string rewritten;
  std::vector<const pak::PakEntry*> live;
  for (const auto& e : index) {
    Check(e.LookupName == pak::FileNameOnly(e.StoredName));
    Check(e.Extension == pak::FileExtLower(e.LookupName));
    Check(!pak::ContainsMarker(e.StoredName) && !pak::ContainsMarker(e.Data));
    Check(e.StoredName.size() + e.Data.size() <= size);
    if (e.IsFree()) continue;
    live.push_back(&e);
    rewritten.append(e.StoredName).append(pak::HereMarker).append(e.Data).append(pak::SplitMarker);
  }

  std::vector<pak::PakEntry> again;
  pak::ParsePakIndex(rewritten, again);
  size_t n = 0;
  for (const auto& e : again) {
    if (e.IsFree()) continue;
    Check(n < live.size() && e.StoredName == live[n]->StoredName && e.Data == live[n]->Data);
    ++n;
  }
  Check(n == live.size());
  return 0;
}
