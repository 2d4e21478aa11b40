// An Engine object started in-process on an 800 x 600 hidden window, the application folder in a
// fresh temporary directory; drawing is read back from the renderer before any present.
#pragma once

#include <gtest/gtest.h>

#include <SDL.h>

#include <filesystem>
#include <string>

#include "engine_object.h"
#include "system.h"
#include "vantor_test_support.h"

namespace texttest {

inline std::string ReadText(const std::filesystem::path& p) { return kvtest::ReadFile(p); }

class TempFolder : public kvtest::TempFolder {
 public:
  TempFolder() : kvtest::TempFolder("kvtext") {}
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
    window = kvtest::HiddenWindow("text", 800, 600);
    kvtest::StartEngine(e, window, dir.path(), 800, 600, false, false, started);
  }
  Engine() : Engine([](const std::filesystem::path&) {}) {}
  ~Engine() { kvtest::StopEngine(e, window); }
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
