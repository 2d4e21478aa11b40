// Sprite drawing through libvantor.so, checked on the frame the window showed (SaveScreenshot):
// pixel probes prove each part of the sprite transform, golden pictures catch everything else.
#include <cmath>
#include <cstdlib>
#include <vector>

#include "graphics_fixture.h"

using namespace gfxtest;

namespace {

struct Probe {
  int x, y;
  uint32_t argb;
  int tolerance = 0;
};

struct Scene {
  const char* name;
  std::function<void(ComEngine&, IUnknown*& arrow, IUnknown*& wide)> draw;
  std::vector<Probe> probes;
};

int ChannelDiff(uint32_t a, uint32_t b) {
  int d = 0;
  for (int shift = 0; shift < 24; shift += 8)
    d = std::max(d, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
  return d;
}

std::string Hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08X", v);
  return buf;
}

void PrepareTextures(const std::filesystem::path& app) {
  SDL_Surface* arrow = MakePicture(32, 32, ArrowPixel);
  SavePng(arrow, app / "textures" / "arrow.png");
  SDL_FreeSurface(arrow);
  SDL_Surface* wide = MakePicture(64, 32, [](int x, int) { return x < 32 ? kYellow : x < 48 ? kRed : kGreen; });
  SavePng(wide, app / "textures" / "wide.png");
  SDL_FreeSurface(wide);
}

// Pixels of a quarter turn clockwise of the arrow whose unturned copy covers (32..63, 32..63):
// the blue mark goes to the top-right, the green half (the nose) to the bottom.
const std::vector<Probe> kTurnedProbes = {
    {60, 36, kBlue}, {40, 40, kRed}, {50, 58, kGreen}, {36, 60, kWhite}, {31, 48, kBlack}, {64, 48, kBlack},
    {48, 31, kBlack}, {48, 64, kBlack}};

const Scene kScenes[] = {
    {"plain",
     [](ComEngine& e, IUnknown*& arrow, IUnknown*&) { e.Draw(arrow, {10, 20, 32, 32}); },
     {{10, 20, kBlue}, {17, 27, kBlue}, {18, 20, kRed}, {26, 20, kGreen}, {26, 40, kGreen}, {41, 51, kWhite},
      {9, 20, kBlack}, {42, 30, kBlack}, {10, 52, kBlack}, {10, 19, kBlack}}},
    {"rotate90",
     [](ComEngine& e, IUnknown*& arrow, IUnknown*&) { e.Draw(arrow, {32, 32, 32, 32, 90}); },
     kTurnedProbes},
    {"center00",  // turned about the top-left corner at (64, 32): lands on the same pixels
     [](ComEngine& e, IUnknown*& arrow, IUnknown*&) {
       ComEngine::DrawArgs a{64, 32, 32, 32, 90};
       a.cx = 0;
       a.cy = 0;
       e.Draw(arrow, a);
     },
     kTurnedProbes},
    {"region_scale",  // texels 32..63 of a 64-wide picture at scale 32 / 64: 16 pixels wide
     [](ComEngine& e, IUnknown*&, IUnknown*& wide) {
       ComEngine::DrawArgs a{10, 10, 32, 32};
       a.srcX = 32;
       a.scaleW = 32;
       a.scaleH = 32;
       e.Draw(wide, a);
     },
     {{10, 12, kRed}, {17, 40, kRed}, {18, 12, kGreen}, {25, 41, kGreen}, {26, 20, kBlack}, {9, 20, kBlack},
      {12, 42, kBlack}}},
    {"mirror",  // scaleWidth -32: mirrored, drawn to the left of X
     [](ComEngine& e, IUnknown*& arrow, IUnknown*&) {
       ComEngine::DrawArgs a{64, 10, 32, 32};
       a.scaleW = -32;
       a.scaleH = 32;
       e.Draw(arrow, a);
     },
     {{60, 12, kBlue}, {63, 10, kBlue}, {50, 30, kRed}, {36, 20, kGreen}, {36, 38, kWhite}, {64, 20, kBlack},
      {31, 20, kBlack}}},
    {"alpha50",  // 255 / 100 * 50 = 127 over black
     [](ComEngine& e, IUnknown*& arrow, IUnknown*&) {
       ComEngine::DrawArgs a{10, 10, 32, 32};
       a.alpha = 50;
       e.Draw(arrow, a);
     },
     {{20, 12, 0xFF7F0000, 1}, {30, 12, 0xFF007F00, 1}, {38, 38, 0xFF7F7F7F, 1}, {12, 12, 0xFF00007F, 1}}},
    {"tint_red",
     [](ComEngine& e, IUnknown*& arrow, IUnknown*&) {
       e.Tint(255, 0, 0);
       e.Draw(arrow, {10, 10, 32, 32});
     },
     {{12, 12, kBlack}, {20, 20, kRed}, {30, 20, kBlack}, {38, 38, kRed}}},
};

class DrawScene : public ::testing::TestWithParam<Scene> {};

TEST_P(DrawScene, MatchesProbesAndGolden) {
  const Scene& scene = GetParam();
  ComEngine e(96, 96, PrepareTextures);
  ASSERT_EQ(e.started, VARIANT_TRUE) << e.Log();
  IUnknown* arrow = e.Load("textures\\arrow.png");
  IUnknown* wide = e.Load("textures\\wide.png");
  ASSERT_NE(arrow, nullptr) << e.Log();
  ASSERT_NE(wide, nullptr) << e.Log();

  // The first frame: drawing comes before any batch was begun.
  e.Clear(0, 0, 0);
  scene.draw(e, arrow, wide);
  SDL_Surface* shot = e.PresentAndCapture();
  ASSERT_NE(shot, nullptr);
  ASSERT_EQ(shot->w, 96);
  ASSERT_EQ(shot->h, 96);

  for (const Probe& p : scene.probes)
    EXPECT_LE(ChannelDiff(PixelAt(shot, p.x, p.y), p.argb), p.tolerance)
        << scene.name << " at (" << p.x << ", " << p.y << "): got " << Hex(PixelAt(shot, p.x, p.y)) << ", want "
        << Hex(p.argb);

  const char* source = std::getenv("KV_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  std::filesystem::path golden = std::filesystem::path(source) / "tests/graphics/golden" / (std::string(scene.name) + ".png");
  if (std::getenv("KV_UPDATE_GOLDEN")) {
    SavePng(shot, golden);
  } else {
    SDL_Surface* loaded = IMG_Load(golden.string().c_str());
    ASSERT_NE(loaded, nullptr) << "missing golden picture " << golden;
    SDL_Surface* want = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(loaded);
    ASSERT_EQ(want->w, shot->w);
    ASSERT_EQ(want->h, shot->h);
    int off = 0;
    for (int y = 0; y < shot->h; ++y)
      for (int x = 0; x < shot->w; ++x)
        if (ChannelDiff(PixelAt(shot, x, y), PixelAt(want, x, y)) > 3) ++off;
    EXPECT_LE(off, shot->w * shot->h / 200) << scene.name << ": " << off << " pixels differ from " << golden;
    SDL_FreeSurface(want);
  }
  SDL_FreeSurface(shot);
  arrow->Release();
  wide->Release();
}

INSTANTIATE_TEST_SUITE_P(Sprites, DrawScene, ::testing::ValuesIn(kScenes),
                         [](const auto& info) { return std::string(info.param.name); });

// Quarter turns and mirrors only move texels: every pixel of the result is exactly one texel of
// the picture, none lost or doubled at the edges.
TEST(Sprites, QuarterTurnsAndMirrorsMoveTexelsExactly) {
  struct Case {
    const char* name;
    float angle, scaleW;
    std::function<uint32_t(int i, int j)> want;  // screen pixel (i, j) of the 32 x 32 box
  };
  const Case cases[] = {
      {"90", 90, 0, [](int i, int j) { return ArrowPixel(j, 31 - i); }},
      {"180", 180, 0, [](int i, int j) { return ArrowPixel(31 - i, 31 - j); }},
      {"270", 270, 0, [](int i, int j) { return ArrowPixel(31 - j, i); }},
      {"mirror", 0, -32, [](int i, int j) { return ArrowPixel(31 - i, j); }},
  };
  for (const Case& c : cases) {
    ComEngine e(96, 96, PrepareTextures);
    ASSERT_EQ(e.started, VARIANT_TRUE) << e.Log();
    IUnknown* arrow = e.Load("textures\\arrow.png");
    ASSERT_NE(arrow, nullptr);
    e.Clear(0, 0, 0);
    ComEngine::DrawArgs a{32, 32, 32, 32, c.angle};
    if (c.scaleW < 0) {
      a.x = 64;  // a mirrored picture lies to the left of X
      a.scaleW = c.scaleW;
      a.scaleH = 32;
    }
    e.Draw(arrow, a);
    SDL_Surface* shot = e.PresentAndCapture();
    ASSERT_NE(shot, nullptr);
    int wrong = 0, outside = 0;
    for (int y = 0; y < 96; ++y)
      for (int x = 0; x < 96; ++x) {
        bool in = x >= 32 && x < 64 && y >= 32 && y < 64;
        if (in && PixelAt(shot, x, y) != c.want(x - 32, y - 32)) ++wrong;
        if (!in && PixelAt(shot, x, y) != kBlack) ++outside;
      }
    EXPECT_EQ(wrong, 0) << c.name;
    EXPECT_EQ(outside, 0) << c.name;
    SDL_FreeSurface(shot);
    arrow->Release();
  }
}

// ---- the frame's end and screenshots

TEST(Frame, ScreenshotKeepsThePresentedFrame) {
  ComEngine e(64, 48, PrepareTextures);
  ASSERT_EQ(e.started, VARIANT_TRUE);
  e.Clear(0, 0, 255);
  e.engine->RenderAll();
  // Drawn after the present, not yet shown: the screenshot must not see it.
  e.Clear(255, 0, 0);
  e.engine->SaveScreenshot();
  SDL_Surface* bmp = SDL_LoadBMP((e.dir.path() / "screenshot001.bmp").string().c_str());
  ASSERT_NE(bmp, nullptr) << e.Log();
  SDL_Surface* shot = SDL_ConvertSurfaceFormat(bmp, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(bmp);
  EXPECT_EQ(shot->w, 64);
  EXPECT_EQ(shot->h, 48);
  EXPECT_EQ(PixelAt(shot, 0, 0), kBlue);
  EXPECT_EQ(PixelAt(shot, 63, 47), kBlue);
  SDL_FreeSurface(shot);
}

// Full screen shows the back buffer letterboxed on the whole desktop; the screenshot is still the
// frame as drawn, at its own size, pixel for pixel what the windowed start gives.
TEST(Frame, FullScreenScreenshotIsTheFrameAsDrawn) {
  auto drawScene = [](ComEngine& e) {
    IUnknown* arrow = e.Load("textures\\arrow.png");
    IUnknown* wide = e.Load("textures\\wide.png");
    EXPECT_NE(arrow, nullptr) << e.Log();
    EXPECT_NE(wide, nullptr) << e.Log();
    if (!arrow || !wide) return;
    e.Clear(10, 20, 30);
    e.Draw(arrow, {10, 20, 32, 32});
    e.Draw(arrow, {300, 200, 32, 32, 33});
    ComEngine::DrawArgs scaled{700, 500, 64, 32};
    scaled.scaleW = 96;
    scaled.scaleH = 90;
    scaled.alpha = 60;
    e.Draw(wide, scaled);
    arrow->Release();
    wide->Release();
  };
  ComEngine windowed(800, 600, PrepareTextures);
  ASSERT_EQ(windowed.started, VARIANT_TRUE) << windowed.Log();
  drawScene(windowed);
  SDL_Surface* want = windowed.PresentAndCapture();
  ASSERT_NE(want, nullptr);

  ComEngine full(800, 600, PrepareTextures, true);
  ASSERT_EQ(full.started, VARIANT_TRUE) << full.Log();
  int ww = 0, wh = 0;
  SDL_GetWindowSize(sys::WindowFromHandle(full.window), &ww, &wh);
  EXPECT_FALSE(ww == 800 && wh == 600) << "the desktop is the frame's size: the letterbox goes untested";
  drawScene(full);
  SDL_Surface* got = full.PresentAndCapture();
  ASSERT_NE(got, nullptr);
  ASSERT_EQ(got->w, 800);
  ASSERT_EQ(got->h, 600);
  int off = 0;
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x)
      if (PixelAt(got, x, y) != PixelAt(want, x, y)) ++off;
  EXPECT_EQ(off, 0);
  EXPECT_EQ(PixelAt(got, 0, 0), 0xFF0A141Eu);

  // Taken at the start of the next frame, once more drawing has begun, it is still that frame.
  full.Clear(255, 0, 0);
  SDL_Surface* again = full.Capture();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(PixelAt(again, 0, 0), 0xFF0A141Eu);
  SDL_FreeSurface(again);
  SDL_FreeSurface(got);
  SDL_FreeSurface(want);
}

TEST(Frame, ScreenshotTakesTheFirstFreeNumber) {
  struct Case {
    std::vector<std::string> present;
    std::string expected;
  };
  const Case cases[] = {
      {{}, "screenshot001.bmp"},
      {{"screenshot001.bmp", "screenshot002.bmp"}, "screenshot003.bmp"},
      {{"screenshot002.bmp"}, "screenshot001.bmp"},
  };
  ComEngine e(32, 32);
  ASSERT_EQ(e.started, VARIANT_TRUE);
  e.engine->RenderAll();
  for (const Case& c : cases) {
    for (auto& f : std::filesystem::directory_iterator(e.dir.path()))
      if (f.path().extension() == ".bmp") std::filesystem::remove(f.path());
    for (const auto& name : c.present) WriteBytes(e.dir.path() / name, "x");
    e.engine->SaveScreenshot();
    EXPECT_TRUE(std::filesystem::exists(e.dir.path() / c.expected)) << c.expected;
    SDL_Surface* bmp = SDL_LoadBMP((e.dir.path() / c.expected).string().c_str());
    EXPECT_NE(bmp, nullptr);
    if (bmp) SDL_FreeSurface(bmp);
  }
}

TEST(Frame, ScreenshotInAMissingFolderDoesNothing) {
  ComEngine e(32, 32);
  ASSERT_EQ(e.started, VARIANT_TRUE);
  std::filesystem::path gone = e.dir.path() / "gone";
  // A second start on the same window moves AppPath to a folder that does not exist.
  Bstr path(gone.string());
  float w = 32, h = 32, sw = 0, sh = 0;
  VARIANT_BOOL fs = VARIANT_FALSE, top = VARIANT_FALSE, ok = VARIANT_FALSE;
  e.engine->Vantor_Start(&e.window, path.ref(), &w, &h, &fs, &sw, &sh, &top, &ok);
  e.engine->SaveScreenshot();
  EXPECT_FALSE(std::filesystem::exists(gone));
}

TEST(Frame, MembersBeforeTheStartFailQuietly) {
  _Engine* engine = nullptr;
  ASSERT_EQ(com::CreateInstanceFrom(VantorLibrary(), CLSID_Engine, IID__Engine, reinterpret_cast<void**>(&engine)), S_OK);
  int16_t r = 1, g = 2, b = 3;
  EXPECT_TRUE(FAILED(engine->ClearScreen(&r, &g, &b)));  // errors go back to the caller
  IUnknown* none = nullptr;
  EXPECT_EQ(engine->Draw(&none, 0, 0, 10, 10, 0, 100, 0, 0, 0, 0, -1, -1), S_OK);
  EXPECT_EQ(engine->RenderAll(), S_OK);
  engine->Release();
}

// ---- the tint

TEST(Tint, BadValueShowsTheBoxAndKeepsEarlierComponents) {
  ComEngine e(48, 48, PrepareTextures);
  ASSERT_EQ(e.started, VARIANT_TRUE);
  std::vector<std::pair<std::string, std::string>> boxes;
  sys::SetMessageBoxHook([&](const std::string& text, const std::string& title, int) {
    boxes.emplace_back(text, title);
    return sys::IDOK;
  });
  IUnknown* arrow = e.Load("textures\\arrow.png");
  ASSERT_NE(arrow, nullptr);

  VARIANT red = VariantFromString("abc"), zero = VariantFromI4(0), full = VariantFromR8(255.0);
  e.engine->AmbientColor(&red, &zero, &zero);  // red bad: nothing changes
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].first, "Error in AmbientColor()\r\nWrong RGB value!");

  VARIANT text = VariantFromString(" 0 ");  // numeric text converts
  e.engine->AmbientColor(&text, &full, &red);  // blue bad: red 0 and green 255 are kept
  EXPECT_EQ(boxes.size(), 2u);
  sys::SetMessageBoxHook({});

  e.Clear(0, 0, 0);
  e.Draw(arrow, {0, 0, 32, 32});
  SDL_Surface* shot = e.PresentAndCapture();
  ASSERT_NE(shot, nullptr);
  EXPECT_EQ(PixelAt(shot, 28, 28), 0xFF00FFFF);  // white tinted (0, 255, 255 unchanged blue)
  EXPECT_EQ(PixelAt(shot, 2, 2), kBlue);
  SDL_FreeSurface(shot);
  VariantClear(&red);
  VariantClear(&text);
  arrow->Release();
}

}  // namespace

namespace {

// One texel scaled far past the frame and turned a little covers the whole frame in its colour:
// drawn as the part of it that shows, never as a turned copy of its full size.
TEST(Sprites, ATexelScaledPastAnyScreenAndTurnedFillsTheFrame) {
  ComEngine e(64, 64, PrepareTextures);
  ASSERT_TRUE(e.started);
  IUnknown* arrow = e.Load("textures/arrow.png");
  ASSERT_TRUE(arrow);
  e.Clear(0, 0, 0);
  // The scale divides by the region's right edge: one texel is 1e7 / 21 pixels, placed about the frame.
  ComEngine::DrawArgs a{-238000, -238000, 1, 1, 0.5f};
  a.srcX = 20;  // a green texel
  a.srcY = 20;
  a.scaleW = 1e7f;
  a.scaleH = 1e7f;
  e.Draw(arrow, a);
  SDL_Surface* shot = e.PresentAndCapture();
  ASSERT_TRUE(shot);
  for (auto [x, y] : {std::pair{0, 0}, std::pair{63, 0}, std::pair{32, 32}, std::pair{0, 63}, std::pair{63, 63}})
    EXPECT_EQ(PixelAt(shot, x, y) | 0xFF000000, kGreen) << x << "," << y;
  SDL_FreeSurface(shot);
  arrow->Release();
}

}  // namespace
