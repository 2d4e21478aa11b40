// An Engine object started in-process on an 800 x 600 hidden window, the application folder in a
// fresh temporary directory; drawing is read back from the renderer before any present.
#pragma once

#include <gtest/gtest.h>

#include <SDL.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine_object.h"
#include "system.h"

namespace texttest {

inline std::string ReadText(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class TempFolder {
 public:
  TempFolder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kvtext-XXXXXX").string();
    path_ = mkdtemp(tmpl.data());
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

struct Engine {
  TempFolder dir;
  int32_t window = 0;
  vantor::EngineObject* e = new vantor::EngineObject();
  VARIANT_BOOL started = VARIANT_FALSE;

  // `prepare` runs on the application folder before the start (to place a font.ini).
  template <class F>
  explicit Engine(F prepare) {
    prepare(dir.path());
    window = sys::CreateAppWindow("text", 800, 600, SDL_WINDOW_HIDDEN);
    Bstr path(dir.path().string());
    float w = 800, h = 600, sw = 0, sh = 0;
    VARIANT_BOOL fs = VARIANT_FALSE, top = VARIANT_FALSE;
    e->Vantor_Start(&window, path.ref(), &w, &h, &fs, &sw, &sh, &top, &started);
  }
  Engine() : Engine([](const std::filesystem::path&) {}) {}
  ~Engine() {
    e->Vantor_Unload();
    e->Release();
    sys::DestroyAppWindow(window);
  }
  std::string Log() const { return ReadText(dir.path() / "log.txt"); }
  SDL_Renderer* renderer() const { return e->gfx.renderer; }

  void Clear() {
    SDL_SetRenderDrawColor(renderer(), 0, 0, 0, 255);
    SDL_RenderClear(renderer());
  }
  // ARGB of one back-buffer pixel.
  uint32_t Pixel(int x, int y) const {
    uint32_t p = 0;
    SDL_Rect r{x, y, 1, 1};
    SDL_RenderReadPixels(renderer(), &r, SDL_PIXELFORMAT_ARGB8888, &p, 4);
    return p;
  }
  // The bounding box of pixels brighter than `threshold` in any channel, inside `area`.
  SDL_Rect LitBox(SDL_Rect area, int threshold = 40) const {
    std::vector<uint32_t> px(static_cast<size_t>(area.w) * area.h);
    SDL_RenderReadPixels(renderer(), &area, SDL_PIXELFORMAT_ARGB8888, px.data(), area.w * 4);
    int x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
    for (int y = 0; y < area.h; ++y) {
      for (int x = 0; x < area.w; ++x) {
        uint32_t p = px[static_cast<size_t>(y) * area.w + x];
        int r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
        if (r > threshold || g > threshold || b > threshold) {
          x0 = std::min(x0, x); y0 = std::min(y0, y); x1 = std::max(x1, x); y1 = std::max(y1, y);
        }
      }
    }
    if (x0 == INT32_MAX) return SDL_Rect{0, 0, 0, 0};
    return SDL_Rect{area.x + x0, area.y + y0, x1 - x0 + 1, y1 - y0 + 1};
  }
};

}  // namespace texttest
