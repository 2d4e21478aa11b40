// "font.ini" as anyone may leave it in the application folder: loading must either give a
// layout or a clear error, and the layout must be safe to draw with.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "text/font_metrics.h"
#include "module.h"

namespace {
const std::string& Folder() {
  static const std::string dir = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "fontini-fuzz-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    return tmpl;
  }();
  return dir;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vantor::Module().AppPath = Folder();
  std::string file = Folder() + "/font.ini";
  if (FILE* f = std::fopen(file.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  vantor::FontLayout layout;
  std::string error;
  bool ok = vantor::LoadFontMetrics(layout, &error);
  if (!ok && error.empty()) std::abort();  // a failure always says why
  for (const char* ch : {"A", " ", "", "\xE2\x82\xAC", "\xFF"}) {
    int16_t k = vantor::CharIndex(layout, ch);
    if (k < 0 || k >= vantor::kFontCells) std::abort();
    vantor::TextLetterSprite(layout, 0.0174533f, 40000, ch, 0, 0, 2, 90);
  }
  return 0;
}
