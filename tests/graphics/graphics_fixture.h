// Shared by the drawing and loading tests: a temporary application folder, small pictures made
// on the spot, and an Engine started on a hidden window (through libvantor.so or in-process).
#pragma once

#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "create.h"
#include "system.h"
#include "vantor.h"
#include "vantor_test_support.h"

namespace gfxtest {

using kvtest::ReadFile;
using kvtest::VantorLibrary;
inline std::string ReadText(const std::filesystem::path& p) { return ReadFile(p); }

inline void WriteBytes(const std::filesystem::path& p, const std::string& bytes) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

class TempFolder : public kvtest::TempFolder {
 public:
  TempFolder() : kvtest::TempFolder("kvgfx") {}
};

// An ARGB8888 picture filled by `pixel(x, y)` returning 0xAARRGGBB.
inline SDL_Surface* MakePicture(int w, int h, const std::function<uint32_t(int, int)>& pixel) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch)[x] = pixel(x, y);
  return s;
}

inline uint32_t PixelAt(const SDL_Surface* s, int x, int y) {
  return reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) + y * s->pitch)[x];
}

constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF,
                   kBlack = 0xFF000000, kYellow = 0xFFFFFF00;

// The test picture: left half red, right half green (it "faces right"), a blue 8 x 8 mark in the
// top-left corner and a white 8 x 8 mark in the bottom-right corner.
inline uint32_t ArrowPixel(int x, int y) {
  if (x < 8 && y < 8) return kBlue;
  if (x >= 24 && y >= 24) return kWhite;
  return x < 16 ? kRed : kGreen;
}

inline void SavePng(SDL_Surface* s, const std::filesystem::path& p) {
  std::filesystem::create_directories(p.parent_path());
  ASSERT_EQ(IMG_SavePNG(s, p.string().c_str()), 0) << IMG_GetError();
}

// A 128-byte DDS header for a `w` x `h` picture with the given pixel format fields.
inline std::string DdsHeader(uint32_t w, uint32_t h, uint32_t pfFlags, const char* fourcc, uint32_t bits, uint32_t r,
                             uint32_t g, uint32_t b, uint32_t a) {
  std::string d(128, '\0');
  auto put = [&](size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) d[at + i] = char((v >> (8 * i)) & 0xFF); };
  d.replace(0, 4, "DDS ");
  put(4, 124);
  put(8, 0x1007);
  put(12, h);
  put(16, w);
  put(76, 32);
  put(80, pfFlags);
  if (fourcc) d.replace(84, 4, fourcc);
  put(88, bits);
  put(92, r);
  put(96, g);
  put(100, b);
  put(104, a);
  return d;
}

// An Engine from libvantor.so with a `w` x `h` back buffer, started windowed on a hidden window of
// that size, or full screen.
struct ComEngine {
  TempFolder dir;
  int32_t window = 0;
  _Engine* engine = nullptr;
  VARIANT_BOOL started = VARIANT_FALSE;

  ComEngine(int w, int h, const std::function<void(const std::filesystem::path&)>& prepare = {},
            bool fullScreen = false) {
    if (prepare) prepare(dir.path());
    engine = kvtest::CreateVantor<_Engine>(CLSID_Engine, IID__Engine);
    window = kvtest::HiddenWindow("gfx", w, h);
    if (engine)
      kvtest::StartEngine(engine, window, dir.path(), static_cast<float>(w), static_cast<float>(h), fullScreen, false,
                          started);
  }
  ~ComEngine() { kvtest::StopEngine(engine, window); }
  std::string Log() const { return ReadText(dir.path() / "log.txt"); }

  IUnknown* Load(const std::string& name, int32_t key = 0) {
    IUnknown* tex = nullptr;
    Bstr file(name);
    engine->CreateTexture(&tex, file.ref(), &key);
    return tex;
  }
  void Clear(int16_t r, int16_t g, int16_t b) { engine->ClearScreen(&r, &g, &b); }
  void Tint(int r, int g, int b) {
    VARIANT vr = VariantFromI4(r), vg = VariantFromI4(g), vb = VariantFromI4(b);
    engine->AmbientColor(&vr, &vg, &vb);
  }
  // Draw with the type library's defaults for whatever is not given.
  struct DrawArgs {
    float x, y, w, h, angle = 0;
    int16_t alpha = 100;
    float srcX = 0, srcY = 0, scaleW = 0, scaleH = 0, cx = -1, cy = -1;
  };
  void Draw(IUnknown*& tex, const DrawArgs& a) {
    engine->Draw(&tex, a.x, a.y, a.w, a.h, a.angle, a.alpha, a.srcX, a.srcY, a.scaleW, a.scaleH, a.cx, a.cy);
  }
  // Ends the frame and returns what the window showed, through SaveScreenshot (ARGB8888).
  SDL_Surface* PresentAndCapture() {
    engine->RenderAll();
    return Capture();
  }
  // The screenshot SaveScreenshot takes now (ARGB8888).
  SDL_Surface* Capture() {
    for (auto& e : std::filesystem::directory_iterator(dir.path()))
      if (e.path().filename().string().rfind("screenshot", 0) == 0) std::filesystem::remove(e.path());
    engine->SaveScreenshot();
    SDL_Surface* bmp = SDL_LoadBMP((dir.path() / "screenshot001.bmp").string().c_str());
    EXPECT_NE(bmp, nullptr) << SDL_GetError();
    if (!bmp) return nullptr;
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(bmp, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(bmp);
    return argb;
  }
};

}  // namespace gfxtest
