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
  const pak::PakParse parse = pak::ParsePakIndex(bytes, index);
  Check(!index.empty());
  Check(index.size() <= size_t(pak::MaxEntries));

  std::string rewritten;
  std::vector<std::pair<std::string, std::string>> live;
  uint64_t held = 0;  // bytes the index accounts for: names, name markers, data
  for (const auto& e : index) {
    Check(e.LookupName == pak::FileNameOnly(e.StoredName));
    Check(e.Extension == pak::FileExtLower(e.LookupName));
    Check(e.Offset <= size && e.Length <= size - e.Offset);
    const std::string_view data = bytes.substr(size_t(e.Offset), size_t(e.Length));
    Check(!pak::ContainsMarker(e.StoredName) && !pak::ContainsMarker(data));
    Check(e.StoredName.size() + data.size() <= size);
    if (e.IsFree()) continue;
    held += e.StoredName.size() + pak::HereMarker.size() + data.size();
    live.emplace_back(e.StoredName, std::string(data));
    rewritten.append(e.StoredName).append(pak::HereMarker).append(data).append(pak::SplitMarker);
  }
  // A clean parse accounts for every byte but the markers between pieces.
  if (parse.Clean()) Check(held <= size);

  std::vector<pak::PakEntry> again;
  Check(pak::ParsePakIndex(rewritten, again).Clean());
  size_t n = 0;
  for (const auto& e : again) {
    if (e.IsFree()) continue;
    Check(n < live.size() && e.StoredName == live[n].first &&
          std::string_view(rewritten).substr(size_t(e.Offset), size_t(e.Length)) == live[n].second);
    ++n;
  }
  Check(n == live.size());
  return 0;
}
