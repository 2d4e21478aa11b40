#include <SDL_image.h>

#include <filesystem>
#include <string>
#include <vector>

#include "places.h"
#include "system.h"
#include "window_icon.h"

namespace sys {

std::string ProgramIconFile() {
  const std::string name = ProgramName() + ".png";
  const std::filesystem::path bin = ProgramFolder();
  std::vector<std::filesystem::path> places;
#ifdef KV_DATA_FROM_BIN
  places.push_back(bin / KV_DATA_FROM_BIN / "icons/hicolor/48x48/apps" / name);  // installed
#endif
  places.push_back(bin / ".." / "icons" / name);  // a build folder: bin/ beside icons/
  std::error_code ec;
  for (const auto& p : places) {
    if (std::filesystem::is_regular_file(p, ec)) return p.lexically_normal().string();
  }
  return {};
}

void SetProgramIcon(SDL_Window* window) {
  const std::string file = ProgramIconFile();
  if (file.empty() || !window) return;
  // Without an icon the window manager shows its own: nothing to report.
  if (SDL_Surface* icon = IMG_Load(file.c_str())) {
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
  }
}

}  // namespace sys
