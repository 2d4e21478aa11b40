// The review sheet: every picture as the loader sees it, enlarged where small,
// and a mock-up of the game's screen built from them at their in-game sizes.
#pragma once

#include "image_files.h"
#include "pictures.h"

#include <string>
#include <vector>

namespace assets {

struct SheetEntry {
  const Picture* pic;
  Image loaded;
};

bool WriteContactSheet(const std::string& path, const std::vector<SheetEntry>& entries, std::string* err);

}  // namespace assets
