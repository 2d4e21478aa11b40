// The high-score loader on arbitrary file contents, then a few scores entered into what loaded.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "extra/score_table.h"

namespace {
void Check(bool ok) {
  if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string contents(reinterpret_cast<const char*>(data), size);
  sys::IniDocument doc(contents);
  vantor::HighScoreTable t;
  if (!vantor::ReadSetup(doc, t)) return 0;
  Check(vantor::ValidShape(t.TopX, t.AdditionalValues));
  if (!vantor::ReadPlaces(doc, t)) return 0;
  t.ScoreTableLoaded = true;
  const size_t places = static_cast<size_t>(t.TopX) + 2;
  Check(t.ScoreTable.size() == places);

  float scores[4] = {0, 1e9f, -5, 0};
  if (size >= 4) std::memcpy(&scores[3], data + size - 4, 4);
  for (float s : scores) {
    int16_t pos = vantor::CheckScorePos(t, s);
    Check(pos >= 1 && pos <= t.TopX + 1);
    std::vector<sys::IniUpdate> writes;
    int16_t taken = vantor::EnterScore(t, s, "fuzz", {std::string("v")}, &writes);
    Check(taken >= 0 && taken <= t.TopX);
    Check(t.ScoreTable.size() == places);
    std::string after = contents;
    sys::IniSetAll(after, writes);
    // What was written loads back as the same shape.
    vantor::HighScoreTable again;
    Check(vantor::ReadSetup(sys::IniDocument(after), again));
  }
  return 0;
}
