// The settings file: where it lives, a round trip, and damaged or hand-edited files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "atomic_file.h"
#include "settings.h"

namespace {

namespace fs = std::filesystem;

// Runs the settings code against real files and in-memory text. Before each file test the fixture
// makes an empty temporary folder and points XDG_CONFIG_HOME at it, so the path from
// SettingsPath() leads there and the user's own settings stay untouched; TearDown puts the
// variable back and deletes the folder. The parse tests at the end need no folder and hand their
// text straight to ParseSettings.
class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep test processes running side by side out of each other's
    // folders.
    dir_ = fs::temp_directory_path() / ("kv-settings-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // Copied at once, because the setenv below may invalidate the pointer getenv returned.
    if (old) oldConfig_ = old;
    hadConfig_ = old != nullptr;
    setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
  }
  void TearDown() override {
    if (hadConfig_) setenv("XDG_CONFIG_HOME", oldConfig_.c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
    fs::remove_all(dir_);
  }
  fs::path dir_;
  std::string oldConfig_;
  bool hadConfig_ = false;
};

TEST_F(SettingsFileTest, LivesInTheConfigFolderOfItsBuild) {
  EXPECT_EQ(SettingsPath(), (dir_ / "karvola" / "settings.ini").string());
  // A relative XDG_CONFIG_HOME must be ignored, so the path falls back to .config under HOME.
  setenv("XDG_CONFIG_HOME", "relative/dir", 1);
  const char* home = std::getenv("HOME");
  if (home) {
    EXPECT_EQ(SettingsPath(), std::string(home) + "/.config/karvola/settings.ini");
  }
}

TEST_F(SettingsFileTest, RoundTripKeepsEverySettingAndTheFilesOtherLines) {
  Settings s;
  s.windowed = true;
  s.integerScaling = true;
  s.effectsVolume = 35;
  s.musicVolume = 0;
  BindKey(s.bindings, Action::Fire, DIK_SPACE);  // swaps with the hand brake
  BindPad(s.bindings, Action::Bomb, GAMEPAD_RIGHTSHOULDER);
  BindPad(s.bindings, Action::Turbo, GAMEPAD_NONE);
  const std::string path = SettingsPath();
  fs::create_directories(fs::path(path).parent_path());
  // The temporary stream closes at the end of this statement, so the lines are on disk before
  // SaveSettings runs.
  std::ofstream(path) << "; my notes\r\n[other]\r\nkeep=me\r\n";
  ASSERT_TRUE(SaveSettings(s, path));
  std::vector<std::string> problems;
  std::string bytes;
  ASSERT_TRUE(sys::ReadFileBytes(path, bytes));
  EXPECT_EQ(ParseSettings(bytes, &problems), s);
  // The message is only evaluated when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(problems.empty()) << problems.front();
  // Searching backwards from position 0 can only match at the start, which makes this a prefix
  // test.
  EXPECT_EQ(bytes.rfind("; my notes\r\n[other]\r\nkeep=me\r\n", 0), 0u);
  EXPECT_EQ(LoadSettings(path), s);
}

TEST_F(SettingsFileTest, MissingFileAndFolderGiveDefaultsAndAreMadeOnSave) {
  const std::string path = SettingsPath();
  EXPECT_EQ(LoadSettings(path), Settings{});
  ASSERT_TRUE(SaveSettings(Settings{}, path));
  EXPECT_TRUE(fs::is_regular_file(path));
}

TEST_F(SettingsFileTest, AFolderThatCannotTakeTheFileSaysSo) {
  // A plain file holding the folder's name blocks creation even for root, which removed write
  // permission would not.
  std::ofstream(dir_ / "karvola") << "a file where the folder should be";
  EXPECT_FALSE(SaveSettings(Settings{}, SettingsPath()));
  EXPECT_EQ(LoadSettings(SettingsPath()), Settings{});
}

TEST(SettingsParse, DamagedValuesFallBackOneByOne) {
  const std::string text =
      "[display]\nmode=sideways\ninteger_scaling=on\n"
      "[sound]\neffects=250\nmusic=40\n"
      "[keys]\nfire=W\nbomb=Hyper\nup=T\nscreenshot=\n"
      "[pad]\nfire=Z\nbomb=Left Shoulder\nup=A\n"
      "\x01\xff garbage without a section\n";
  std::vector<std::string> problems;
  Settings s = ParseSettings(text, &problems);
  // Starts from the defaults, so a rejected value such as effects=250 must leave its default,
  // while its valid neighbour music=40 still counts.
  Settings want;
  want.integerScaling = true;
  want.musicVolume = 40;
  want.bindings.keys[static_cast<int>(Action::Fire)] = DIK_W;
  want.bindings.pad[static_cast<int>(Action::Bomb)] = GAMEPAD_LEFTSHOULDER;
  EXPECT_EQ(s, want);
  // mode, effects, bomb key, up key (a debug key), an empty screenshot key, the pad's fire
  EXPECT_EQ(problems.size(), 6u);
  for (const std::string& p : problems) EXPECT_NE(p.find("using"), std::string::npos) << p;
}

// In the first case Space collides with the hand brake's default key, and the file's choice wins;
// in the second both keys come from the file, and Up keeps W.
TEST(SettingsParse, TwoActionsOnOneKeyAreUntangled) {
  struct Case {
    const char* text;
    Action kept;
    int32_t key;
  } cases[] = {
      {"[keys]\nfire=Space\n", Action::Fire, DIK_SPACE},
      {"[keys]\nup=W\ndown=W\n", Action::Up, DIK_W},
  };
  for (auto& c : cases) {
    std::vector<std::string> problems;
    Settings s = ParseSettings(c.text, &problems);
    EXPECT_EQ(s.bindings.keys[static_cast<int>(c.kept)], c.key) << c.text;
    const auto& k = s.bindings.keys;
    // Compares each pair once and no key with itself, so the action that lost its key must end on
    // an unused one.
    for (int i = 0; i < kActionCount; ++i)
      for (int j = 0; j < i; ++j) EXPECT_NE(k[i], k[j]) << c.text;
    EXPECT_EQ(problems.size(), 1u) << c.text;
  }
}

}  // namespace
