// Where the engine's files go, seen as a program sees them through libvantor.so: everything in
// a writable application folder (as always), the user's own folders when the application folder
// is read-only (an installed program), reads looking in the user's folder first.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <set>

#include "places.h"
#include "read_only_folder.h"
#include "vantor_test_support.h"

namespace {
namespace fs = std::filesystem;

std::set<std::string> FilesUnder(const fs::path& folder) {
  std::set<std::string> out;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return out;
  for (auto& e : fs::recursive_directory_iterator(folder))
    if (e.is_regular_file()) out.insert(fs::relative(e.path(), folder).string());
  return out;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// A temporary application folder holding a settings file the program ships, and a home with
// its own XDG folders; the user's folders of this program are state, data and pictures.
class UserFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    app = root.path() / "app";
    fs::create_directories(app);
    std::ofstream(app / "settings.ini") << "[game]\r\nlevel=1\r\nname=Ann\r\n";
    std::ofstream(app / "data.pak") << "`*[S-P-L-I-T]*`!a.txt`*[H-E-R-E]*`!first";
    const std::string home = (root.path() / "home").string();
    Set("HOME", home);
    Set("XDG_STATE_HOME", (root.path() / "state").string());
    Set("XDG_DATA_HOME", (root.path() / "data").string());
    Set("XDG_CONFIG_HOME", (root.path() / "config").string());  // no user-dirs.dirs: ~/Pictures
    unsetenv("XDG_PICTURES_DIR");
    const std::string program = sys::ProgramName();
    state = root.path() / "state" / program;
    data = root.path() / "data" / program;
    pictures = fs::path(home) / "Pictures" / program;
    umask_ = umask(022);  // a desktop's usual
  }
  void TearDown() override {
    for (auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
    umask(umask_);
  }
  void Set(const char* name, const std::string& value) {
    if (const char* old = std::getenv(name)) saved_.emplace_back(name, old);
    setenv(name, value.c_str(), 1);
  }

  // One run of a program: start, a screenshot, one INI key changed, a high score, a named log,
  // unload. Returns what INIRead gives for the changed and the untouched key afterwards.
  std::pair<std::string, std::string> Play() {
    _Engine* engine = kvtest::CreateVantor<_Engine>(CLSID_Engine, IID__Engine);
    _Extra* extra = kvtest::CreateVantor<_Extra>(CLSID_Extra, IID__Extra);
    if (!engine || !extra) return {};
    int32_t window = kvtest::HiddenWindow("user files", 800, 600);
    VARIANT_BOOL started = VARIANT_FALSE;
    kvtest::StartEngine(engine, window, app, 800, 600, false, false, started);
    EXPECT_EQ(started, VARIANT_TRUE);
    engine->SaveScreenshot();

    VARIANT file = VariantFromString("settings.ini");
    VARIANT_BOOL no = VARIANT_FALSE;
    int16_t written = 0;
    extra->INIWrite(Bstr("game").get(), Bstr("level").get(), Bstr("7").get(), file, &no, &written);
    VariantClear(&file);
    EXPECT_EQ(written, 1);
    Bstr level, name;
    extra->INIRead(Bstr("game").get(), Bstr("level").get(), Bstr("settings.ini").get(), &no, level.put());
    extra->INIRead(Bstr("game").get(), Bstr("name").get(), Bstr("settings.ini").get(), &no, name.put());

    Bstr scores("hs.ini");
    int16_t top = 10, values = 0, place = 0;
    VARIANT_BOOL created = VARIANT_FALSE;
    extra->HighScore_Create(scores.ref(), &top, &values, &created);
    EXPECT_EQ(created, VARIANT_TRUE);
    float score = 1200;
    Bstr player("Ann");
    extra->HighScore_NewScore(&score, player.ref(), nullptr, &place);
    EXPECT_GE(place, 1);  // entered in the table

    // An archive shipped with the program: opened where it is, its entries extracted to the
    // user's folder.
    VARIANT_BOOL dialog = VARIANT_FALSE, opened = VARIANT_FALSE, extracted = VARIANT_FALSE,
                 extractedAll = VARIANT_FALSE;
    extra->PAK_OpenPAK(Bstr("data.pak").get(), &dialog, Bstr("").get(), Bstr("").get(), &opened);
    EXPECT_EQ(opened, VARIANT_TRUE);
    extra->PAK_ExtractFile(Bstr("a.txt").get(), Bstr("").get(), &dialog, &extracted);
    EXPECT_EQ(extracted, VARIANT_TRUE);
    extra->PAK_ExtractAll(Bstr("out").get(), &extractedAll);
    EXPECT_EQ(extractedAll, VARIANT_TRUE);

    Bstr line("a line of my own"), logName("mine.log");
    extra->SaveLog(line.ref(), logName.ref());

    extra->Release();
    kvtest::StopEngine(engine, window);
    return {level.str(), name.str()};
  }

  kvtest::TempFolder root{"kv-userfiles"};
  fs::path app, state, data, pictures;

 private:
  std::vector<std::pair<std::string, std::string>> saved_;
  mode_t umask_ = 022;
};

TEST_F(UserFiles, WritableApplicationFolderKeepsEverythingThere) {
  auto [level, name] = Play();
  EXPECT_EQ(level, "7");
  EXPECT_EQ(name, "Ann");
  EXPECT_EQ(FilesUnder(app), (std::set<std::string>{"settings.ini", "data.pak", "log.txt", "font.ini",
                                                    "screenshot001.bmp", "hs.ini", "mine.log", "a.txt", "out/a.txt"}));
  EXPECT_NE(kvtest::ReadFile(app / "settings.ini").find("level=7"), std::string::npos);
  // A program's own folder without its font.ini is worth a line.
  const std::string log = kvtest::ReadFile(app / "log.txt");
  EXPECT_EQ(Count(log, "File is missing : " + app.string() + "/font.ini"), 1u) << log;
  // Nothing of the program's lands in the user's folders.
  EXPECT_FALSE(fs::exists(state));
  EXPECT_FALSE(fs::exists(data));
  EXPECT_FALSE(fs::exists(pictures));
}

TEST_F(UserFiles, ReadOnlyApplicationFolderSendsWritesToTheUsersFolders) {
  const std::string shipped = kvtest::ReadFile(app / "settings.ini");
  kvtest::ReadOnlyFolder readOnly(app.string());
  if (!readOnly.error().empty()) GTEST_SKIP() << "cannot make a read-only folder here: " << readOnly.error();

  auto [level, name] = Play();
  // The user's copy is read first and started from the shipped file: the other key is kept.
  EXPECT_EQ(level, "7");
  EXPECT_EQ(name, "Ann");
  EXPECT_EQ(FilesUnder(app), (std::set<std::string>{"settings.ini", "data.pak"}));
  EXPECT_EQ(kvtest::ReadFile(app / "settings.ini"), shipped);

  EXPECT_EQ(FilesUnder(state), (std::set<std::string>{"log.txt", "mine.log"}));
  EXPECT_EQ(FilesUnder(data), (std::set<std::string>{"font.ini", "settings.ini", "hs.ini", "a.txt", "out/a.txt"}));
  EXPECT_EQ(kvtest::ReadFile(data / "out" / "a.txt"), "first");
  EXPECT_EQ(FilesUnder(pictures), std::set<std::string>{"screenshot001.bmp"});
  EXPECT_EQ(kvtest::ReadFile(pictures / "screenshot001.bmp").substr(0, 2), "BM");
  const std::string settings = kvtest::ReadFile(data / "settings.ini");
  EXPECT_NE(settings.find("level=7"), std::string::npos) << settings;
  EXPECT_NE(settings.find("name=Ann"), std::string::npos) << settings;
  EXPECT_NE(kvtest::ReadFile(data / "hs.ini").find("1200"), std::string::npos);
  EXPECT_EQ(kvtest::ReadFile(state / "mine.log"), "a line of my own\r\n");
  std::string log = kvtest::ReadFile(state / "log.txt");
  EXPECT_NE(log.find("Engine Init: Step 1, 2, 3, 4, 5, 6, 7, DONE!\r\n"), std::string::npos) << log;
  EXPECT_EQ(log.substr(log.size() - 19), "APPLICATION ENDED\r\n");

  // Folders made for the user: pictures with the desktop's usual mode, the rest private.
  for (const auto& [folder, mode] : std::vector<std::pair<fs::path, unsigned>>{
           {pictures, 0755}, {pictures.parent_path(), 0755}, {state, 0700}, {data, 0700}}) {
    EXPECT_EQ(static_cast<unsigned>(fs::status(folder).permissions() & fs::perms::all), mode) << folder;
  }

  // The next run finds its font.ini in the user's folder, and numbers on from its screenshot.
  // The user's font.ini, written on the first start, was never a missing file.
  Play();
  log = kvtest::ReadFile(state / "log.txt");
  EXPECT_EQ(Count(log, "font.ini"), 0u) << log;
  EXPECT_EQ(Count(log, "APPLICATION ENDED"), 2u);
  EXPECT_EQ(FilesUnder(pictures), (std::set<std::string>{"screenshot001.bmp", "screenshot002.bmp"}));
  EXPECT_EQ(FilesUnder(app), (std::set<std::string>{"settings.ini", "data.pak"}));
}

}  // namespace
