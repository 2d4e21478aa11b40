// The C++ layer (vantor.hpp) against the interfaces it wraps: the public defaults are the ones
// the engine uses, text goes in and out whole, a failed status becomes vantor::Error, and
// textures are shared by reference count.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include <vantor/vantor.hpp>
#include <vantor/vantor_window.hpp>

namespace fs = std::filesystem;

namespace {

struct TempDir {
  fs::path path;
  TempDir() {
    std::string t = (fs::temp_directory_path() / "vantor-layer-XXXXXX").string();
    path = mkdtemp(t.data());
  }
  ~TempDir() { fs::remove_all(path); }
};

// Starts the engine's sound side so the folder is the application folder.
void UseFolder(vantor::Engine& engine, const fs::path& folder) {
  ASSERT_TRUE(engine.Vantor_Start_OnlySound(0, folder.string()));
}

}  // namespace

TEST(SdkLayer, ScrambleKeysArePublic) {
  vantor::Extra extra;
  const std::string text = "Ann 1200";
  std::string expected;
  for (char c : text) expected.push_back(static_cast<char>(static_cast<uint8_t>(c) ^ vantor::defaults::EnDeCodeKey));
  EXPECT_EQ(extra.EnDeCode(text), expected);  // left out: the default key

  TempDir dir;
  vantor::Engine engine;
  UseFolder(engine, dir.path);
  ASSERT_TRUE(extra.INIWrite("s", "k", text, "scrambled.ini", true));
  std::string stored = extra.INIRead("s", "k", "scrambled.ini");
  EXPECT_EQ(stored, extra.EnDeCode(text, vantor::defaults::IniScrambleKey));
  EXPECT_EQ(extra.INIRead("s", "k", "scrambled.ini", true), text);
}

TEST(SdkLayer, TextGoesInAndOutWhole) {
  vantor::Extra extra;
  const std::string withNul("a\0b\xC3\xA9", 5);  // BSTRs carry their length: NUL and UTF-8 survive
  EXPECT_EQ(extra.EnDeCode(extra.EnDeCode(withNul)), withNul);
  EXPECT_EQ(extra.GetFileShortName("textures\\car.bmp"), "car.bmp");
  EXPECT_EQ(extra.GetFileExt("Car.BMP"), "bmp");
  vantor::Engine engine;
  EXPECT_EQ(engine.Version(), "Vantor Engine v0.9.23");
}

TEST(SdkLayer, FailedStatusThrowsWithMemberAndCode) {
  vantor::Engine engine;  // not started: there is nothing to clear
  try {
    engine.ClearScreen();
    FAIL() << "no exception";
  } catch (const vantor::Error& e) {
    EXPECT_EQ(e.code(), E_FAIL);
    EXPECT_STREQ(e.member(), "ClearScreen");
    EXPECT_NE(std::string(e.what()).find("0x80004005"), std::string::npos) << e.what();
  }
}

TEST(SdkLayer, ResultsAndInOutArguments) {
  TempDir dir;
  vantor::Engine engine;
  UseFolder(engine, dir.path);
  vantor::Extra extra;
  float x = 10, y = 20;
  extra.GoToAngle(x, y, 90);  // default speed 1: one pixel down
  EXPECT_NEAR(x, 10, 1e-4);
  EXPECT_NEAR(y, 21, 1e-4);
  EXPECT_FLOAT_EQ(extra.WrapAngle(370), 10);
  EXPECT_TRUE(extra.IsPointInRect(5, 5, RECT{0, 0, 10, 10}));
  EXPECT_FALSE(extra.IsPointInRect(11, 5, RECT{0, 0, 10, 10}));

  ASSERT_TRUE(extra.HighScore_Create("hs.ini", 3, 1));
  EXPECT_EQ(extra.HighScore_NewScore(500, "Ann", {"", "level 4"}), 1);
  EXPECT_EQ(extra.HighScore_GetName(1), "Ann");
  EXPECT_EQ(extra.HighScore_GetValue(1, 1), "level 4");

  std::ofstream(dir.path / "a.txt") << "x";
  std::ofstream(dir.path / "b.txt") << "y";
  auto files = extra.FilesInFolder();
  EXPECT_NE(std::find(files.begin(), files.end(), "a.txt"), files.end());
  EXPECT_NE(std::find(files.begin(), files.end(), "b.txt"), files.end());
  fs::create_directory(dir.path / "empty");
  EXPECT_TRUE(extra.FilesInFolder("empty").empty());
}

TEST(SdkLayer, TexturesAreSharedHandles) {
  TempDir dir;
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 4, 4, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_FillRect(s, nullptr, 0xFF00FF00);
  SDL_SaveBMP(s, (dir.path / "g.bmp").c_str());
  SDL_FreeSurface(s);
  vantor::Window window("layer", 32, 32);
  vantor::Engine engine;
  ASSERT_TRUE(engine.Vantor_Start(window.Handle(), dir.path.string(), 32, 32));
  vantor::Texture a = engine.CreateTexture("g.bmp");
  ASSERT_TRUE(a);
  vantor::Texture b = a;  // one more reference, the same texture
  EXPECT_EQ(a.get(), b.get());
  a = vantor::Texture();
  engine.Draw(b, 0, 0, 4, 4);  // still alive through b
  EXPECT_FALSE(engine.CreateTexture("missing.bmp"));
  engine.Vantor_Unload();
}
