// DrawText, CreateFont and DrawFont on a started engine, read back from the software renderer.
#include <SDL.h>

#include "text/font_system.h"
#include "text_fixture.h"

namespace {

using texttest::Engine;

// The byte order matches Engine::Pixel, which reads ARGB. Black has full alpha because Clear
// paints it opaque.
constexpr uint32_t kWhite = 0xFFFFFFFF, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kBlack = 0xFF000000;

// A 254 x 254 font picture in the default grid: "A" (cell 11) white, "1" (cell 2) green, cell 0
// blue, "2" (cell 3) white in its top half only, every other cell grey, black between the cells.
void WriteFontPicture(const std::filesystem::path& file) {
  // 11 cells at a pitch of 23 and one closing pixel make 254. The grid is the one in the default
  // font.ini, so the layout written at the start fits this picture.
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 254, 254, 24, SDL_PIXELFORMAT_RGB24);
  SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 0, 0));
  for (int i = 0; i < 121; ++i) {
    SDL_Rect cell{23 * (i % 11) + 1, 23 * (i / 11) + 1, 22, 22};
    Uint32 c = i == 11 ? SDL_MapRGB(s->format, 255, 255, 255)
               : i == 2 ? SDL_MapRGB(s->format, 0, 255, 0)
               : i == 0 ? SDL_MapRGB(s->format, 0, 0, 255)
                        : SDL_MapRGB(s->format, 90, 90, 90);
    // The whole cell is blackened first, then the shared fill below paints only its top 11 rows. A
    // cell with unequal halves is needed because a plain square looks the same after a quarter
    // turn.
    if (i == 3) {
      SDL_FillRect(s, &cell, SDL_MapRGB(s->format, 0, 0, 0));
      cell.h = 11;
      c = SDL_MapRGB(s->format, 255, 255, 255);
    }
    SDL_FillRect(s, &cell, c);
  }
  SDL_SaveBMP(s, file.string().c_str());
  SDL_FreeSurface(s);
}

class DrawTextTest : public ::testing::Test {
 protected:
  // The engine member has already started by the time this runs, so its result is checked first.
  // The picture must be in the application folder before CreateTexture is given its bare name.
  void SetUp() override {
    ASSERT_EQ(eng.started, VARIANT_TRUE) << eng.Log();
    WriteFontPicture(eng.dir.path() / "font.bmp");
    Bstr name("font.bmp");
    int32_t key = 0;
    eng.e->CreateTexture(&font, name.ref(), &key);
    ASSERT_NE(font, nullptr) << eng.Log();
    eng.Clear();
  }
  void TearDown() override {
    // TearDown also runs after a failed assertion in SetUp, when the texture may still be null.
    // The release comes before the engine member is destroyed.
    if (font) font->Release();
  }
  void Text(const char* s, float x, float y, float scale = 1, float turn = 0, int16_t alpha = 100,
            float r = 255, float g = 255, float b = 255) {
    // DrawText takes its arguments by address, so the by-value parameters serve as the storage it
    // points to. Alpha is a percentage: 100 is opaque.
    Bstr t(s);
    EXPECT_EQ(eng.e->DrawText(&font, t.ref(), &x, &y, &scale, &turn, &alpha, &r, &g, &b), S_OK);
  }
  Engine eng;
  Texture* font = nullptr;
};

TEST_F(DrawTextTest, FirstStartWritesFontIniAndLogsIt) {
  // SetUp started the engine in a fresh folder, so the start itself must have written the file.
  EXPECT_TRUE(std::filesystem::exists(eng.dir.path() / "font.ini"));
  EXPECT_NE(eng.Log().find("File is missing : " + eng.dir.path().string() + "/font.ini\r\n"), std::string::npos);
  EXPECT_NE(eng.Log().find("Engine Init: Step 1, 2, 3, 4, 5, 6, 7, DONE!"), std::string::npos);
}

struct Probe {
  int x, y;
  uint32_t argb;
};

// The probes sit on the outermost pixels of the letters and just beyond them, so a shift or a blur
// of a single pixel shows.
TEST_F(DrawTextTest, A1AtDefaultAndDoubleSize) {
  struct Case {
    float scale;
    std::vector<Probe> probes;
  } cases[] = {
      // "A" covers x 100..121, "1" 122..143, rows 50..71.
      {1, {{100, 50, kWhite}, {121, 71, kWhite}, {122, 50, kGreen}, {143, 71, kGreen}, {144, 60, kBlack},
           {99, 60, kBlack}, {110, 72, kBlack}, {110, 49, kBlack}}},
      // Twice the size: 44-pixel letters at a 44-pixel pitch.
      {2, {{100, 50, kWhite}, {143, 93, kWhite}, {144, 50, kGreen}, {187, 93, kGreen}, {188, 70, kBlack},
           {120, 94, kBlack}}},
  };
  for (const Case& c : cases) {
    // Without clearing, the letters of the previous case would still lie under the next ones.
    eng.Clear();
    Text("A1", 100, 50, c.scale);
    for (const Probe& p : c.probes) {
      EXPECT_EQ(eng.Pixel(p.x, p.y), p.argb) << "scale " << c.scale << " at " << p.x << "," << p.y;
    }
  }
}

TEST_F(DrawTextTest, UnknownLettersAndSpacesDrawCellZero) {
  // The letters start at x 10, 32 and 54, each 22 wide. The text has four bytes, so a walk by
  // bytes would put a fourth letter at 76 and light the probe at 80.
  Text("\xC3\xA9 A", 10, 10);
  EXPECT_EQ(eng.Pixel(15, 15), kBlue);  // é is not in the table
  EXPECT_EQ(eng.Pixel(37, 15), kBlue);  // a space finds cell 0
  EXPECT_EQ(eng.Pixel(59, 15), kWhite);
  EXPECT_EQ(eng.Pixel(80, 15), kBlack);  // three letters, not four bytes
}

TEST_F(DrawTextTest, ColourIsTheTextsOwnNotTheAmbientTint) {
  // An ambient tint of zero would turn the text black if it were applied, so white pixels prove
  // that it isn't.
  eng.e->AmbientRed = 0;
  eng.e->AmbientGreen = 0;
  eng.e->AmbientBlue = 0;
  Text("A", 10, 10);
  EXPECT_EQ(eng.Pixel(20, 20), kWhite);
  Text("A", 50, 10, 1, 0, 100, 255, 0, 0);
  EXPECT_EQ(eng.Pixel(60, 20), 0xFFFF0000);
  Text("A", 90, 10, 1, 0, 50, 255, 255, 255);  // alpha 127 over black
  uint32_t p = eng.Pixel(100, 20);
  // Half of 255 comes to 127, and the tolerance covers rounding in the blend. One channel is
  // enough because the text is white.
  EXPECT_NEAR(static_cast<int>((p >> 16) & 255), 127, 2);
}

TEST_F(DrawTextTest, TurnedLettersTurnClockwiseAboutTheirMiddles) {
  // "2" is white in its top half; a quarter turn clockwise brings that half to the right.
  Text("22", 100, 50);
  // The unturned text is checked first as a baseline: rows 50 to 60 are white and rows 61 to 71
  // are black.
  EXPECT_EQ(eng.Pixel(105, 55), kWhite);
  EXPECT_EQ(eng.Pixel(105, 66), kBlack);
  eng.Clear();
  Text("22", 100, 50, 1, 90);
  // After the turn both rows are white at left + 16 and black at left + 5; a turn the other way
  // would swap them. Checking the second letter too shows that each turns about its own middle,
  // since turning the text as a whole would carry it below the first.
  for (int left : {100, 122}) {  // still side by side at the same pitch
    EXPECT_EQ(eng.Pixel(left + 16, 55), kWhite) << left;
    EXPECT_EQ(eng.Pixel(left + 16, 66), kWhite) << left;
    EXPECT_EQ(eng.Pixel(left + 5, 55), kBlack) << left;
    EXPECT_EQ(eng.Pixel(left + 5, 66), kBlack) << left;
  }
}

TEST_F(DrawTextTest, EmptyTextAndMissingTextureDrawNothing) {
  Text("", 10, 10);
  Texture* none = nullptr;
  float x = 10, y = 10, s = 1, t = 0, r = 255, g = 255, b = 255;
  int16_t a = 100;
  Bstr txt("A");
  // The address is valid but the texture it holds is null, which counts as nothing to draw and not
  // as an error.
  EXPECT_EQ(eng.e->DrawText(&none, txt.ref(), &x, &y, &s, &t, &a, &r, &g, &b), S_OK);
  SDL_Rect box = eng.LitBox({0, 0, 100, 100});
  EXPECT_EQ(box.w, 0);
}

TEST(FontIniStart, DamagedFontIniFailsTheStart) {
  // The callback runs before the start, so the engine finds this file instead of writing its own.
  // The position has no x between its numbers and can't be split.
  Engine eng([](const std::filesystem::path& dir) {
    std::ofstream(dir / "font.ini", std::ios::binary) << "[Signs position]\r\n0=1-1\r\n";
  });
  EXPECT_EQ(eng.started, VARIANT_FALSE);
  std::string log = eng.Log();
  EXPECT_NE(log.find("Error in Vantor_Start : Damaged font.ini"), std::string::npos) << log;
  // The font layout is loaded before the line of init steps is logged, so a failure there leaves
  // no such line.
  EXPECT_EQ(log.find("Engine Init"), std::string::npos) << log;
}

TEST(FontIniStart, AFolderNamedFontIniFailsTheStartSayingSo) {
  Engine eng([](const std::filesystem::path& dir) { std::filesystem::create_directory(dir / "font.ini"); });
  EXPECT_EQ(eng.started, VARIANT_FALSE);
  std::string log = eng.Log();
  // The log carries the same words as the error from LoadFontMetrics, behind the prefix of the
  // failed start.
  EXPECT_NE(log.find("Error in Vantor_Start : " + (eng.dir.path() / "font.ini").string() + " is a folder, not a regular file\r\n"),
            std::string::npos)
      << log;
}

// ---- system fonts

class DrawFontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(eng.started, VARIANT_TRUE) << eng.Log();
    // The hook records each box as "title|text" and answers at once, so no real box waits for a
    // click. It captures this, so TearDown must remove it before the fixture is gone.
    sys::SetMessageBoxHook([this](const std::string& text, const std::string& title, int) {
      boxes.push_back(title + "|" + text);
      return sys::IDOK;
    });
    // The font that most tests draw with; it also makes FontCount 1 before a test body begins.
    ASSERT_EQ(Create("normal", "Verdana", 12), S_OK) << eng.Log();
    eng.Clear();
  }
  void TearDown() override { sys::SetMessageBoxHook(nullptr); }
  HRESULT Create(const char* key, const char* face, int16_t size, bool bold = false) {
    Bstr k(key), f(face);
    VARIANT_BOOL b = bold ? VARIANT_TRUE : VARIANT_FALSE, i = VARIANT_FALSE;
    return eng.e->CreateFont(k.ref(), f.ref(), &size, &b, &i);
  }
  // The default colour of -1 is 0xFFFFFFFF, opaque white, with alpha in the top byte.
  HRESULT Font(const char* key, float x, float y, float w, float h, const char* text, int32_t colour = -1,
               int32_t flags = 0) {
    Bstr k(key), t(text);
    return eng.e->DrawFont(k.get(), x, y, w, h, t.get(), &colour, &flags);
  }
  Engine eng;
  std::vector<std::string> boxes;
};

TEST_F(DrawFontTest, MissingFaceFallsBackAndSaysWhich) {
  EXPECT_EQ(Create("other", "Kv No Such Face", 10), S_OK);
  std::string log = eng.Log();
  EXPECT_NE(log.find("Font 'Kv No Such Face' is not installed, using '"), std::string::npos) << log;
  // Drawing with "OTHER" finds the font made as "other", so keys ignore case. The lit pixels show
  // that the fallback face really draws.
  EXPECT_EQ(Font("OTHER", 10, 10, 200, 30, "Hello"), S_OK);
  EXPECT_GT(eng.LitBox({0, 0, 300, 60}).w, 0);
}

TEST_F(DrawFontTest, ErrorsGoBackToTheCallerWithoutALogLine) {
  // Taken after SetUp, so that lines from the start don't count and any new line breaks the
  // comparison below.
  const std::string before = eng.Log();
  const std::pair<const char*, int16_t> cases[] = {{"zero", 0}, {"negative", -3}, {"lowest", -32768}};
  for (auto [key, size] : cases) {
    EXPECT_EQ(Create(key, "DejaVu Sans", size), E_INVALIDARG) << key;
    // The failed creation still keeps its key. Drawing with it gives E_FAIL, whereas a key never
    // registered gives S_OK and draws nothing.
    EXPECT_EQ(Font(key, 10, 10, 200, 30, "Hello"), E_FAIL) << key;  // registered, without a font
  }
  EXPECT_EQ(eng.Log(), before);
  // "normal" from SetUp and the three keys without a font.
  EXPECT_EQ(eng.e->text.FontCount, 4);
}

TEST_F(DrawFontTest, DuplicateKeyShowsTheMessageBox) {
  // A duplicate isn't an error to the caller: it gets S_OK, the box names the key as first
  // registered, and the count stays at 1.
  EXPECT_EQ(Create("NorMal", "Verdana", 20), S_OK);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "DirectX Error|Error importing fonts KeyName.\r\n'normal' already exists!");
  EXPECT_EQ(eng.e->text.FontCount, 1);
}

TEST_F(DrawFontTest, UnknownKeyDrawsNothing) {
  EXPECT_EQ(Font("nothing", 10, 10, 200, 30, "Hello"), S_OK);
  EXPECT_EQ(eng.LitBox({0, 0, 800, 600}).w, 0);
}

TEST_F(DrawFontTest, HorizontalAlignment) {
  // The rectangle runs from x 100 to 300; the text's ink sits at its left, middle or right.
  const std::pair<int32_t, int> cases[] = {{0, 100}, {1, 200}, {2, 300}};
  for (auto [flags, at] : cases) {
    eng.Clear();
    ASSERT_EQ(Font("normal", 100, 100, 200, 40, "Score 42", -1, flags), S_OK);
    SDL_Rect box = eng.LitBox({0, 80, 800, 80});
    ASSERT_GT(box.w, 20) << flags;
    // The flag values 0, 1 and 2 double as indexes here, picking the edge or middle of the ink
    // that the alignment should pin. The tolerance of 3 allows for blank space beside the glyphs.
    const double ink[] = {double(box.x), box.x + box.w / 2.0, double(box.x + box.w)};  // left, middle, right
    EXPECT_NEAR(ink[flags], at, 3);
    EXPECT_GE(box.y, 100);
    EXPECT_LT(box.y, 110);  // top
  }
}

TEST_F(DrawFontTest, VerticalAlignmentNeedsSingleLine) {
  struct Case {
    int32_t flags;
    // The rectangle spans rows 100 to 200. With 4 alone the text stays at the top, with 32 added
    // its middle lies near 150, and 8 with 32 puts it in the lowest part.
    int low, high;  // where the ink's middle may lie
  } cases[] = {{4, 100, 115}, {4 | 32, 140, 160}, {8 | 32, 170, 200}};
  for (const Case& c : cases) {
    eng.Clear();
    ASSERT_EQ(Font("normal", 100, 100, 200, 100, "Mid", -1, c.flags), S_OK);
    SDL_Rect box = eng.LitBox({0, 0, 800, 600});
    double mid = box.y + box.h / 2.0;
    EXPECT_GE(mid, c.low) << c.flags;
    EXPECT_LE(mid, c.high) << c.flags;
  }
}

TEST_F(DrawFontTest, WordWrapAndClipping) {
  // Wrapped into a narrow rectangle: several lines.
  ASSERT_EQ(Font("normal", 10, 10, 60, 200, "one two three four five"), S_OK);
  SDL_Rect wrapped = eng.LitBox({0, 0, 400, 300});
  // The rectangle ends at x 70, with two pixels of tolerance.
  EXPECT_LE(wrapped.x + wrapped.w, 72);
  EXPECT_GT(wrapped.h, 40);
  // Clipped to a rectangle 8 pixels high, unless clipping is off.
  eng.Clear();
  ASSERT_EQ(Font("normal", 10, 100, 300, 8, "Clipped text"), S_OK);
  // The search starts 10 rows above the rectangle, so that ink escaping upwards would be seen as
  // well.
  SDL_Rect clipped = eng.LitBox({0, 90, 400, 40});
  EXPECT_GE(clipped.y, 100);
  EXPECT_LE(clipped.y + clipped.h, 108);
  eng.Clear();
  ASSERT_EQ(Font("normal", 10, 100, 300, 8, "Clipped text", -1, 256), S_OK);
  SDL_Rect free = eng.LitBox({0, 90, 400, 40});
  EXPECT_GT(free.y + free.h, 108);
}

TEST_F(DrawFontTest, ColourAndAlpha) {
  ASSERT_EQ(Font("normal", 10, 10, 300, 40, "HHHH", static_cast<int32_t>(0xFFFF0000)), S_OK);
  SDL_Rect box = eng.LitBox({0, 0, 400, 60});
  ASSERT_GT(box.w, 0);
  int maxR = 0, maxG = 0;
  for (int y = box.y; y < box.y + box.h; ++y) {
    for (int x = box.x; x < box.x + box.w; ++x) {
      uint32_t p = eng.Pixel(x, y);
      maxR = std::max(maxR, static_cast<int>((p >> 16) & 255));
      maxG = std::max(maxG, static_cast<int>((p >> 8) & 255));
    }
  }
  EXPECT_GT(maxR, 200);
  // Exactly zero: even the soft edges of red glyphs over black may hold no green.
  EXPECT_EQ(maxG, 0);
  // Half alpha: the brightest ink is about half as bright.
  eng.Clear();
  ASSERT_EQ(Font("normal", 10, 10, 300, 40, "HHHH", static_cast<int32_t>(0x80FFFFFF)), S_OK);
  int maxHalf = 0;
  // The box from the red text still applies, because the same text is drawn in the same place.
  // Alpha 0x80 is 128 of 255, so solid white ink over black should read about 128.
  for (int y = box.y; y < box.y + box.h; ++y) {
    for (int x = box.x; x < box.x + box.w; ++x) maxHalf = std::max(maxHalf, static_cast<int>(eng.Pixel(x, y) & 255));
  }
  EXPECT_NEAR(maxHalf, 128, 3);
}

TEST_F(DrawFontTest, RepeatedTextsComeFromTheCacheWhichStaysBounded) {
  for (int frame = 0; frame < 3; ++frame) {
    for (int line = 0; line < 10; ++line) Font("normal", 10, 10.0f + 15 * line, 150, 15, ("HUD " + std::to_string(line)).c_str());
  }
  // Thirty draws of ten different texts leave ten entries, so later frames reuse those of the
  // first.
  EXPECT_EQ(eng.e->text.cache->size(), 10u);
  // A thousand different texts, as a running counter would produce, must push older entries out
  // instead of growing the cache.
  for (int i = 0; i < 1000; ++i) Font("normal", 10, 10, 150, 15, std::to_string(i).c_str());
  EXPECT_LE(eng.e->text.cache->size(), 256u);
}

}  // namespace
