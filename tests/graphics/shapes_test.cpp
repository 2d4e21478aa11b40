// Rectangles, lines, texture sizes and the frame time of the engine's second interface, through
// libvantor.so as a program calls them: by slot and by name, checked on the presented frame.
#include <cmath>
#include <limits>
#include <vector>

#include "by_name.h"
#include "graphics_fixture.h"

using namespace gfxtest;

namespace {

struct Probe {
  int x, y;
  uint32_t argb;
};

// An engine started on a 64 x 64 back buffer, asked for its second interface.
struct Engine2 : ComEngine {
  // An owned reference. It stays null when the engine is missing or refuses the interface, so
  // tests assert it before use.
  _Engine2* e2 = nullptr;
  // The callback leaves a picture in the program's folder for tests to load by name: 32 x 16, red
  // on the left half and green on the right, so a single probe tells which half was drawn where.
  Engine2() : ComEngine(64, 64, [](const std::filesystem::path& app) {
    SDL_Surface* arrow = MakePicture(32, 16, [](int x, int) { return x < 16 ? kRed : kGreen; });
    SavePng(arrow, app / "wide.png");
    SDL_FreeSurface(arrow);
  }) {
    if (engine) engine->QueryInterface(IID__Engine2, reinterpret_cast<void**>(&e2));
  }
  // A derived destructor runs before its base's, so the second interface is given back while the
  // base still holds the engine.
  ~Engine2() {
    if (e2) e2->Release();
  }
};

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

struct ShapeCase {
  const char* name;
  std::function<void(Engine2&, IUnknown*& picture)> draw;
  std::vector<Probe> probes;
};

// Rectangles include their left and top edge but not the right and bottom: 10 + 20 ends at column
// 29. A size of -10 from 30 covers 20..29. Alpha 0x80 of white over black gives 0x80 in each
// channel. The huge rectangle starts at -3e38 and is 3.4e38 wide, so its right edge, about 4e37,
// is finite and still far beyond the frame.
const ShapeCase kShapes[] = {
    {"filled rectangle", [](Engine2& e, IUnknown*&) { e.e2->DrawRect(10, 10, 20, 10, int32_t(kGreen), VARIANT_TRUE); },
     {{10, 10, kGreen}, {29, 19, kGreen}, {9, 10, kBlack}, {30, 10, kBlack}, {10, 20, kBlack}}},
    {"outline", [](Engine2& e, IUnknown*&) { e.e2->DrawRect(10, 10, 20, 10, int32_t(kWhite), VARIANT_FALSE); },
     {{10, 10, kWhite}, {29, 10, kWhite}, {10, 19, kWhite}, {29, 19, kWhite}, {20, 15, kBlack}, {20, 9, kBlack}}},
    {"negative size grows left and up",
     [](Engine2& e, IUnknown*&) { e.e2->DrawRect(30, 30, -10, -10, int32_t(kRed), VARIANT_TRUE); },
     {{20, 20, kRed}, {29, 29, kRed}, {30, 30, kBlack}, {19, 25, kBlack}}},
    {"half alpha blends", [](Engine2& e, IUnknown*&) { e.e2->DrawRect(0, 0, 64, 64, int32_t(0x80FFFFFF), VARIANT_TRUE); },
     {{5, 5, 0xFF808080}}},
    {"zero alpha draws nothing", [](Engine2& e, IUnknown*&) { e.e2->DrawRect(0, 0, 64, 64, 0x00FFFFFF, VARIANT_TRUE); },
     {{5, 5, kBlack}}},
    {"rectangle over a sprite: drawn in order",
     [](Engine2& e, IUnknown*& p) {
       // The white square lies inside the red half, so (9, 1) turns white only if the rectangle
       // was drawn after the sprite. The case below swaps the two calls and expects the sprite on
       // top.
       e.Draw(p, {0, 0, 32, 16});
       e.e2->DrawRect(8, 0, 4, 4, int32_t(kWhite), VARIANT_TRUE);
     },
     {{9, 1, kWhite}, {4, 8, kRed}, {20, 8, kGreen}}},
    {"sprite over a rectangle: drawn in order",
     [](Engine2& e, IUnknown*& p) {
       e.e2->DrawRect(0, 0, 64, 64, int32_t(kWhite), VARIANT_TRUE);
       e.Draw(p, {0, 0, 32, 16});
     },
     {{4, 8, kRed}, {20, 8, kGreen}, {40, 40, kWhite}}},
    {"huge rectangle covers the frame",
     [](Engine2& e, IUnknown*&) { e.e2->DrawRect(-3e38f, -3e38f, 3.4e38f, 3.4e38f, int32_t(kGreen), VARIANT_TRUE); },
     {{0, 0, kGreen}, {63, 63, kGreen}}},
    {"huge outline: its edges are off the frame",
     [](Engine2& e, IUnknown*&) { e.e2->DrawRect(-1e30f, -1e30f, 2e30f, 2e30f, int32_t(kGreen), VARIANT_FALSE); },
     {{0, 0, kBlack}, {32, 32, kBlack}, {63, 63, kBlack}}},
    {"NaN and infinity draw nothing",
     [](Engine2& e, IUnknown*&) {
       e.e2->DrawRect(kNaN, 0, 10, 10, int32_t(kWhite), VARIANT_TRUE);
       e.e2->DrawRect(0, 0, kInf, 10, int32_t(kWhite), VARIANT_TRUE);
       e.e2->DrawLine(0, 0, kNaN, 10, int32_t(kWhite));
       // Merely cutting this line to the frame would paint row 5, so the black probe at (5, 5)
       // shows that infinite ends drop the line altogether. Large finite ends, as in the last
       // case, are still drawn.
       e.e2->DrawLine(-kInf, 5, kInf, 5, int32_t(kWhite));
     },
     {{0, 0, kBlack}, {5, 5, kBlack}}},
    {"horizontal line", [](Engine2& e, IUnknown*&) { e.e2->DrawLine(4, 40, 50, 40, int32_t(kRed)); },
     {{4, 40, kRed}, {30, 40, kRed}, {50, 40, kRed}, {30, 41, kBlack}, {30, 39, kBlack}, {56, 40, kBlack}}},
    {"diagonal line", [](Engine2& e, IUnknown*&) { e.e2->DrawLine(0, 0, 63, 63, int32_t(kWhite)); },
     {{0, 0, kWhite}, {31, 31, kWhite}, {63, 63, kWhite}, {40, 20, kBlack}}},
    {"line from far away keeps its slope",
     [](Engine2& e, IUnknown*&) { e.e2->DrawLine(-1e9f, -1e9f, 1e9f, 1e9f, int32_t(kWhite)); },
     {{10, 10, kWhite}, {50, 50, kWhite}, {10, 50, kBlack}}},
};

TEST(Shapes, DrawnOnTheFrameInOrderWithSprites) {
  for (const ShapeCase& c : kShapes) {
    SCOPED_TRACE(c.name);
    // A new engine for each case, so no drawing or state carries over from the one before.
    Engine2 e;
    ASSERT_TRUE(e.e2);
    ASSERT_TRUE(e.started);
    IUnknown* picture = e.Load("wide.png");
    ASSERT_TRUE(picture);
    // Cleared to opaque black before the case draws, as the probes outside a shape expect kBlack.
    e.Clear(0, 0, 0);
    c.draw(e, picture);
    SDL_Surface* shot = e.PresentAndCapture();
    ASSERT_TRUE(shot);
    for (const Probe& p : c.probes) {
      // Only colour is tested, so the captured alpha is set to 255 before comparing.
      uint32_t got = PixelAt(shot, p.x, p.y) | 0xFF000000;
      // Allows one step of difference in each of the three colour bytes, as blending may round
      // either way: for 0x80 the values 0x7F to 0x81 pass. The loop stops before bit 24 and so
      // leaves out alpha.
      const auto near = [](uint32_t a, uint32_t b) {
        for (int s = 0; s < 24; s += 8)
          if (std::abs(int((a >> s) & 255) - int((b >> s) & 255)) > 1) return false;
        return true;
      };
      EXPECT_TRUE(near(got, p.argb)) << "at " << p.x << "," << p.y << std::hex << " got " << got << " want " << p.argb;
    }
    SDL_FreeSurface(shot);
    picture->Release();
  }
}

TEST(Shapes, TextureSizesBySlotAndByName) {
  Engine2 e;
  ASSERT_TRUE(e.e2);
  IUnknown* picture = e.Load("wide.png");
  IUnknown* none = e.Load("missing.png");
  ASSERT_TRUE(picture);
  EXPECT_EQ(none, nullptr);
  struct Row {
    IUnknown** texture;
    int32_t width, height;
  };
  IUnknown* empty = nullptr;
  // A pointer to a null texture and a null pointer both count as size 0 with S_OK. The -1 put in
  // beforehand shows that the call really wrote the 0.
  for (const Row& r : {Row{&picture, 32, 16}, Row{&empty, 0, 0}, Row{nullptr, 0, 0}}) {
    int32_t w = -1, h = -1;
    EXPECT_EQ(e.e2->TextureWidth(r.texture, &w), S_OK);
    EXPECT_EQ(e.e2->TextureHeight(r.texture, &h), S_OK);
    EXPECT_EQ(w, r.width);
    EXPECT_EQ(h, r.height);
  }
  // A missing place for the result is an error, unlike a missing texture.
  EXPECT_EQ(e.e2->TextureWidth(&picture, nullptr), E_POINTER);
  // Another object passed as a texture is no texture.
  IUnknown* notTexture = e.engine;
  int32_t w = -1;
  EXPECT_EQ(e.e2->TextureWidth(&notTexture, &w), S_OK);
  EXPECT_EQ(w, 0);

  // By name, on the interface an old caller holds.
  VARIANT result;
  VariantInit(&result);
  picture->AddRef();  // the argument's reference, cleared with the arguments
  {
    // The inner block ends the arguments' life early: they drop the reference added above before
    // the test gives up its own.
    kvtest::Args a;
    VARIANT t;
    VariantInit(&t);
    t.vt = VT_UNKNOWN;
    t.punkVal = picture;
    a << t;
    // The lower-case name shows that names are matched without regard to case. The call goes
    // through the engine's first interface, not e2, and the size comes back as a 32-bit integer.
    ASSERT_EQ(kvtest::CallByName(e.engine, "texturewidth", a, &result), S_OK);
    EXPECT_EQ(result.vt, VT_I4);
    EXPECT_EQ(result.lVal, 32);
  }
  VariantClear(&result);
  picture->Release();
  if (none) none->Release();
}

// By name the colour is a 32-bit integer as DrawFont's is: ARGB as a signed number.
TEST(Shapes, DrawRectByNameTakesTheDefaultFill) {
  Engine2 e;
  ASSERT_TRUE(e.started);
  e.Clear(0, 0, 0);
  // Five arguments are given and the fill flag is left out. A pixel inside the 8 x 8 rectangle, as
  // (4, 4) is, turns green only if the default is a filled one, since an outline would leave it
  // black.
  kvtest::Args a{VariantFromR4(0), VariantFromR4(0), VariantFromR4(8), VariantFromR4(8),
                 VariantFromI4(static_cast<int32_t>(kGreen))};
  VARIANT result;
  VariantInit(&result);
  EXPECT_EQ(kvtest::CallByName(e.engine, "DrawRect", a, &result), S_OK);
  SDL_Surface* shot = e.PresentAndCapture();
  ASSERT_TRUE(shot);
  EXPECT_EQ(PixelAt(shot, 4, 4) | 0xFF000000, kGreen);
  SDL_FreeSurface(shot);
}

TEST(Shapes, FrameTimeIsTheTimeBetweenTheLastTwoFrames) {
  Engine2 e;
  ASSERT_TRUE(e.e2);
  // Starts at -1, so that a 0 can only have come from the call.
  float t = -1;
  EXPECT_EQ(e.e2->GetFrameTime(&t), S_OK);
  EXPECT_EQ(t, 0) << "no frame yet";
  e.engine->RenderAll();
  EXPECT_EQ(e.e2->GetFrameTime(&t), S_OK);
  EXPECT_EQ(t, 0) << "one frame: nothing between two";
  SDL_Delay(30);
  e.engine->RenderAll();
  EXPECT_EQ(e.e2->GetFrameTime(&t), S_OK);
  // The time is in seconds. The wait of 30 ms is expected as at least 0.025, which leaves some
  // room for coarse timers, and the wide upper bound still rules out milliseconds, where 30 would
  // be above 5.
  EXPECT_GE(t, 0.025f);
  EXPECT_LT(t, 5.0f);
  EXPECT_EQ(e.e2->GetFrameTime(nullptr), E_POINTER);
}

TEST(Shapes, BeforeTheStartNothingIsDrawnAndNothingFails) {
  // Created straight from its class and not through Engine2, which would start it. Drawing has no
  // target yet and must still answer S_OK.
  _Engine2* e2 = kvtest::CreateVantor<_Engine2>(CLSID_Engine, IID__Engine2);
  ASSERT_TRUE(e2);
  EXPECT_EQ(e2->DrawRect(0, 0, 10, 10, -1, VARIANT_TRUE), S_OK);
  EXPECT_EQ(e2->DrawLine(0, 0, 10, 10, -1), S_OK);
  float t = -1;
  EXPECT_EQ(e2->GetFrameTime(&t), S_OK);
  EXPECT_EQ(t, 0);
  e2->Release();
}

}  // namespace
