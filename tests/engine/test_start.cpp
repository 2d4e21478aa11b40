// Start-up, the log and the file check, seen through the log file as a user would.
#include <regex>

#include "module.h"
#include "engine_fixture.h"

namespace {

// The header's rule is 48 characters wide and its text lines are held to the same width, hence the
// checks against 48 below.
const std::string kHashes(48, '#');

// Splits at CR LF. A terminated last line adds no empty element, while an unterminated rest is
// kept: "a\r\nb" gives two elements, "a\r\n" gives one. A bare LF stays inside its line and so
// shows up in the comparisons.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find("\r\n", pos);
    if (end == std::string::npos) { out.push_back(text.substr(pos)); break; }
    out.push_back(text.substr(pos, end - pos));
    pos = end + 2;
  }
  return out;
}

class StartTest : public ::testing::Test {
 protected:
  // Tests set these variables before they build a StartedEngine. Clearing them here, which also
  // happens after a failed assertion, keeps a forced failure from reaching the next test in the
  // same process.
  void TearDown() override {
    unsetenv("VANTOR_FAIL_FULLSCREEN");
    unsetenv("VANTOR_FAIL_DEVICE");
  }
};

TEST_F(StartTest, WindowedStartWritesHeaderAndTrail) {
  StartedEngine e;
  EXPECT_EQ(e.started, VARIANT_TRUE);
  auto lines = Lines(e.Log());
  // Stops a short log here, because the lines are indexed below.
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], kHashes);
  EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(### APPLICATION STARTED @ \d{4}-\d{2}-\d{2} @ \d{2}-\d{2} ###)")))
      << lines[1];
  EXPECT_EQ(lines[1].size(), 48u);
  EXPECT_EQ(lines[2], kHashes);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Engine Init: Step 1, 2, 3, 4, 5, 6, 7, DONE!"), lines.end())
      << e.Log();
  // Every line ends in CR LF.
  EXPECT_EQ(e.Log().substr(e.Log().size() - 2), "\r\n");
}

// Step 3 is in the trail twice, once for the refused try and once for the windowed retry. A
// full-screen start that is accepted shows it once.
TEST_F(StartTest, RefusedFullScreenRetriesWindowed) {
  setenv("VANTOR_FAIL_FULLSCREEN", "1", 1);
  StartedEngine e(true);
  EXPECT_EQ(e.started, VARIANT_TRUE);
  std::string log = e.Log();
  EXPECT_NE(log.find("DirectX Error, trying windowed mode!\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Engine Init: Step 1, 2, 3, 3, 4, 5, 6, 7, DONE!\r\n"), std::string::npos) << log;
}

TEST_F(StartTest, FullScreenStartsOnTheDesktop) {
  StartedEngine e(true);
  EXPECT_EQ(e.started, VARIANT_TRUE);
  EXPECT_NE(e.Log().find("Engine Init: Step 1, 2, 3, 4, 5, 6, 7, DONE!"), std::string::npos) << e.Log();
}

TEST_F(StartTest, DeviceFailureTakesTheFailurePathWithoutTrail) {
  setenv("VANTOR_FAIL_DEVICE", "1", 1);
  StartedEngine e;
  EXPECT_EQ(e.started, VARIANT_FALSE);
  std::string log = e.Log();
  EXPECT_NE(log.find("Error in Vantor_Start : "), std::string::npos) << log;
  // Not even the beginning of a trail may reach the log when the start fails.
  EXPECT_EQ(log.find("Engine Init"), std::string::npos) << log;
}

TEST_F(StartTest, InvalidWindowFails) {
  TempDir dir;
  _Engine* engine = CreateVantor<_Engine>(CLSID_Engine, IID__Engine);
  Bstr path(dir.str());
  int32_t window = 987654;
  float w = 800, h = 600, sw = 0, sh = 0;
  // ok starts as VARIANT_TRUE (-1), so the check below holds only if the call itself writes
  // VARIANT_FALSE.
  VARIANT_BOOL fs = 0, top = -1, ok = -1;
  engine->Vantor_Start(&window, path.ref(), &w, &h, &fs, &sw, &sh, &top, &ok);
  EXPECT_EQ(ok, VARIANT_FALSE);
  EXPECT_NE(ReadFile(dir.path() / "log.txt").find("Error in Vantor_Start : "), std::string::npos);
  engine->Release();
}

TEST_F(StartTest, UnloadTwiceLogsEndTwice) {
  StartedEngine e;
  e.engine->Vantor_Unload();
  e.engine->Vantor_Unload();
  std::string log = e.Log();
  size_t first = log.find("APPLICATION ENDED\r\n");
  ASSERT_NE(first, std::string::npos);
  // Searching from first + 1 steps past the match already found.
  EXPECT_NE(log.find("APPLICATION ENDED\r\n", first + 1), std::string::npos);
}

TEST_F(StartTest, OnlySoundStartWritesItsHeader) {
  TempDir dir;
  _Engine* engine = CreateVantor<_Engine>(CLSID_Engine, IID__Engine);
  Bstr path(dir.str());
  int32_t window = 0;
  VARIANT_BOOL ok = 0;
  engine->Vantor_Start_OnlySound(&window, path.ref(), &ok);
  EXPECT_EQ(ok, VARIANT_TRUE);
  auto lines = Lines(ReadFile(dir.path() / "log.txt"));
  ASSERT_GE(lines.size(), 4u);
  // This start has one more header line than the full one, so the closing rule moves from index 2
  // to index 3.
  EXPECT_EQ(lines[2], "### USING ONLY SOUND ENGINE                  ###");
  EXPECT_EQ(lines[2].size(), 48u);
  EXPECT_EQ(lines[3], kHashes);
  engine->Release();
}

// The module helpers, called directly (the engine code linked statically has its own state).
class ModuleTest : public ::testing::Test {
 protected:
  void SetUp() override { vantor::Module().AppPath = dir.str(); }
  // AppPath is module-wide state, emptied so that the next test does not inherit this folder.
  void TearDown() override { vantor::Module().AppPath.clear(); }
  TempDir dir;
};

TEST_F(ModuleTest, WriteLogPaths) {
  std::filesystem::create_directories(dir.path() / "logs");
  TempDir other;
  struct Row { std::string logFile; std::filesystem::path expected; };
  // An empty name means log.txt in AppPath, a relative name is joined to AppPath with either
  // slash, and an absolute one is used as it is. The second write must append, with a CR LF after
  // each message.
  const Row rows[] = {
      {"", dir.path() / "log.txt"},
      {"logs\\x.log", dir.path() / "logs" / "x.log"},
      {"logs/y.log", dir.path() / "logs" / "y.log"},
      {(other.path() / "abs.log").string(), other.path() / "abs.log"},
  };
  for (const Row& row : rows) {
    vantor::WriteLog("first", row.logFile);
    vantor::WriteLog("second", row.logFile);
    EXPECT_EQ(ReadFile(row.expected), "first\r\nsecond\r\n") << row.logFile;
  }
}

TEST_F(ModuleTest, FileExistsInAppLogsMissingFiles) {
  std::ofstream(dir.path() / "here.txt") << "x";
  EXPECT_TRUE(vantor::FileExistsInApp("here.txt"));
  EXPECT_TRUE(vantor::FileExistsInApp((dir.path() / "here.txt").string()));
  EXPECT_FALSE(vantor::FileExistsInApp("font.ini"));
  EXPECT_FALSE(vantor::FileExistsInApp("I2DO.INI"));  // the size table may be absent silently
  // The whole log is compared, so both lookups of here.txt and the one of I2DO.INI must have
  // written nothing.
  EXPECT_EQ(ReadFile(dir.path() / "log.txt"), "File is missing : " + dir.str() + "/font.ini\r\n");
}

}  // namespace
