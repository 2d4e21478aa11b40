// File names given to the kit: a backslash separates folders, a leading backslash is still under
// the base folder, and only a name that starts with '/' is absolute. Every engine member that
// takes a file name must find its file by that rule.
#include <SDL.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "engine_fixture.h"
#include "pak.h"

namespace fs = std::filesystem;

namespace {

// Checks the file name rule twice: on the path functions alone, then through real engine members.
// The first half feeds base and name pairs to ResolvePath and names to IsAbsolutePath. The second
// half runs a table of lambdas on the AppFolder fixture, which starts an engine in a temporary
// folder and makes the subfolders the lambdas write to. A lambda puts a file in place or names one
// to be written, calls its member with a leading backslash and judges by the result, the file or
// the log. Log text is measured from the end of SetUp, so start-up lines do not count.
struct ResolveCase {
  const char* base;
  const char* name;
  const char* want;
};
// GoogleTest finds this overload by argument lookup and uses it to name the case in a failure, so
// the struct shows as text and not as raw bytes.
void PrintTo(const ResolveCase& c, std::ostream* os) { *os << '"' << c.base << "\" + \"" << c.name << '"'; }

class PathRule : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(PathRule, ResolvesAgainstTheBaseFolder) {
  const ResolveCase& c = GetParam();
  EXPECT_EQ(sys::ResolvePath(c.base, c.name), c.want);
}

// The third case has a slash at the end of the base and two backslashes at the front of the name:
// both backslashes go and the slash is not doubled, giving "/app/x.ini". A name that is empty or
// only a backslash yields the base folder itself, with a closing slash.
INSTANTIATE_TEST_SUITE_P(
    Names, PathRule,
    ::testing::Values(ResolveCase{"/app", "textures\\car.dds", "/app/textures/car.dds"},
                      ResolveCase{"/app", "\\scores\\hs.ini", "/app/scores/hs.ini"},  // not the root
                      ResolveCase{"/app/", "\\\\x.ini", "/app/x.ini"},
                      ResolveCase{"/app", "/etc/kit.ini", "/etc/kit.ini"},  // the platform's absolute form
                      ResolveCase{"/app", "", "/app/"}, ResolveCase{"/app", "\\", "/app/"},
                      ResolveCase{"/", "x", "/x"},
                      // Before the engine starts there is no base: the current folder, never the root.
                      ResolveCase{"", "\\log.txt", "log.txt"}, ResolveCase{"", "", "./"}));

// The first element spells out std::pair because the list's element type is deduced from it alone;
// the braced ones after it convert to that type. A drive letter is not absolute here, since only
// the first character counts.
TEST(PathRule, OnlyASlashMakesANameAbsolute) {
  for (auto [name, absolute] : {std::pair{"/a", true}, {"\\a", false}, {"\\\\a", false}, {"a/b", false}, {"", false},
                                {"C:\\x", false}})
    EXPECT_EQ(sys::IsAbsolutePath(name), absolute) << name;
}

// ---- the members

class AppFolder : public ::testing::Test {
 public:
  // What the engine logged since the test began.
  std::string NewLog() const { return engine.Log().substr(logBefore); }

 protected:
  // A failed ASSERT here skips the test body, but TearDown still runs. The log size is taken last,
  // so that NewLog starts after whatever starting the engine and creating the two objects wrote.
  void SetUp() override {
    ASSERT_EQ(engine.started, VARIANT_TRUE) << engine.Log();
    extra = CreateVantor<_Extra>(CLSID_Extra, IID__Extra);
    player = CreateVantor<_MP3Player>(CLSID_MP3Player, IID__MP3Player);
    ASSERT_TRUE(extra && player);
    app = engine.dir.path();
    for (const char* d : {"sub", "snd", "scores", "conf", "logs", "paks"}) fs::create_directory(app / d);
    logBefore = engine.Log().size();
  }
  // Runs before the fixture's members are destroyed, so both objects are released while the engine
  // still exists. Either pointer is null if SetUp stopped early.
  void TearDown() override {
    if (player) player->Release();
    if (extra) extra->Release();
  }
  StartedEngine engine;
  _Extra* extra = nullptr;
  _MP3Player* player = nullptr;
  fs::path app;
  size_t logBefore = 0;
};

void Put(const fs::path& p, std::string_view bytes) {
  // The temporary stream is closed at the end of this statement, so the bytes are in the file
  // before a member opens it. The stream does not create folders; SetUp has to have made them.
  std::ofstream(p, std::ios::binary) << bytes;
}

void PutPicture(const fs::path& p) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 4, 4, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_FillRect(s, nullptr, 0xFF336699);
  SDL_SaveBMP(s, p.string().c_str());
  SDL_FreeSurface(s);
}

// One second of silence as 16-bit PCM.
void PutWave(const fs::path& p) {
  // One channel of 16-bit samples takes 2 bytes per sample, so one second is 22050 * 2 = 44100
  // bytes.
  const uint32_t rate = 22050, bytes = rate * 2;
  std::string w = "RIFF";
  // WAVE numbers are stored low byte first: 22050 is 0x5622 and is written as 22 56 00 00.
  auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) w += char((v >> (8 * i)) & 0xFF); };
  auto u16 = [&](uint32_t v) { for (int i = 0; i < 2; ++i) w += char((v >> (8 * i)) & 0xFF); };
  // The RIFF size leaves out its own 8-byte header: 4 for "WAVE", 24 for the format chunk and 8
  // for the data chunk's header make 36, plus the samples.
  u32(36 + bytes);
  w += "WAVEfmt ";
  // In order: chunk size, PCM format, one channel, samples per second, bytes per second, bytes per
  // sample frame, bits per sample. The rates and sizes must agree with the data length above.
  u32(16), u16(1), u16(1), u32(rate), u32(rate * 2), u16(2), u16(16);
  w += "data";
  u32(bytes);
  w += std::string(bytes, '\0');
  Put(p, w);
}

// The lambdas are not members of AppFolder and cannot reach its protected fields, so the test body
// hands them the pointers and the folder. The fixture itself is passed for its public NewLog. The
// pointers stay owned by the fixture.
struct MemberCase {
  const char* member;
  // Puts the member's file in place under `app`, calls the member with a name that starts with a
  // backslash and tells whether it reached the file.
  std::function<bool(AppFolder&, _Engine*, _Extra*, _MP3Player*, const fs::path&)> run;
};
void PrintTo(const MemberCase& c, std::ostream* os) { *os << c.member; }

// AppFolder already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring a second Test base.
class LeadingBackslash : public AppFolder, public ::testing::WithParamInterface<MemberCase> {};

TEST_P(LeadingBackslash, NamesAFileUnderTheApplicationFolder) {
  EXPECT_TRUE(GetParam().run(*this, engine.engine, extra, player, app));
  EXPECT_EQ(NewLog(), "");  // neither "File is missing" nor a failed load
}

INSTANTIATE_TEST_SUITE_P(
    Members, LeadingBackslash,
    ::testing::Values(
        MemberCase{"SaveLog",
                   [](AppFolder&, _Engine*, _Extra* x, _MP3Player*, const fs::path& app) {
                     Bstr text("a line"), file("\\logs\\game.log");
                     x->SaveLog(text.ref(), file.ref());
                     // The whole file is compared, so the line must appear once, with the line
                     // ending that SaveLog adds.
                     return ReadFile(app / "logs" / "game.log") == "a line\r\n";
                   }},
        MemberCase{"INIWrite",
                   [](AppFolder&, _Engine*, _Extra* x, _MP3Player*, const fs::path& app) {
                     VARIANT file = VariantFromString("\\scores\\hs.ini");
                     VARIANT_BOOL plain = VARIANT_FALSE;
                     int16_t result = 0;
                     x->INIWrite(Bstr("setup").get(), Bstr("key").get(), Bstr("value").get(), file, &plain, &result);
                     VariantClear(&file);
                     return ReadFile(app / "scores" / "hs.ini").find("key=value") != std::string::npos;
                   }},
        MemberCase{"INIRead",
                   [](AppFolder&, _Engine*, _Extra* x, _MP3Player*, const fs::path& app) {
                     // The value "stored" exists only in this file, so getting it back shows that
                     // the name led here.
                     Put(app / "conf" / "game.ini", "[setup]\r\nkey=stored\r\n");
                     VARIANT_BOOL plain = VARIANT_FALSE;
                     Bstr value;
                     x->INIRead(Bstr("setup").get(), Bstr("key").get(), Bstr("\\conf\\game.ini").get(), &plain,
                                value.put());
                     return value.str() == "stored";
                   }},
        MemberCase{"CreateTexture",
                   [](AppFolder&, _Engine* e, _Extra*, _MP3Player*, const fs::path& app) {
                     PutPicture(app / "sub" / "p.bmp");
                     Texture* t = nullptr;
                     Bstr name("\\sub\\p.bmp");
                     int32_t key = 0;
                     e->CreateTexture(&t, name.ref(), &key);
                     // The pointer started as null and is set only by the call. A texture that did
                     // arrive carries a reference, which is given back below.
                     if (!t) return false;
                     t->Release();
                     return true;
                   }},
        MemberCase{"CreateSound",
                   [](AppFolder& f, _Engine* e, _Extra*, _MP3Player*, const fs::path& app) {
                     PutWave(app / "snd" / "hit.wav");
                     Bstr key("hit"), file("\\snd\\hit.wav");
                     e->CreateSound(key.ref(), file.ref());
                     // No status is looked at here, so an empty log is the sign that the sound
                     // loaded.
                     return f.NewLog().empty();
                   }},
        MemberCase{"LoadMP3",
                   [](AppFolder&, _Engine*, _Extra*, _MP3Player* p, const fs::path& app) {
                     PutWave(app / "snd" / "song.wav");
                     Bstr file("\\snd\\song.wav");
                     VARIANT_BOOL ok = VARIANT_FALSE;
                     p->LoadMP3(file.ref(), &ok);
                     return ok == VARIANT_TRUE;
                   }},
        MemberCase{"HighScore_Create",
                   [](AppFolder&, _Engine*, _Extra* x, _MP3Player*, const fs::path& app) {
                     Put(app / "scores" / "top.ini", "[setup]\r\nTopX=5\r\nadditionalValues=0\r\n");
                     Bstr file("\\scores\\top.ini");
                     // Starts at 10 while the file says TopX=5, so a final 5 can only come from
                     // reading the file.
                     int16_t top = 10, values = 0;
                     VARIANT_BOOL ok = VARIANT_FALSE;
                     x->HighScore_Create(file.ref(), &top, &values, &ok);
                     // The caller's variable receives the full path.
                     return ok == VARIANT_TRUE && top == 5 && file.str() == (app / "scores" / "top.ini").string();
                   }},
        MemberCase{"PAK_OpenPAK",
                   [](AppFolder&, _Engine*, _Extra* x, _MP3Player*, const fs::path& app) {
                     // An archive with one entry: a marker, the entry's name, a second marker,
                     // then its content. The count of 1 below depends on this layout.
                     Put(app / "paks" / "a.pak", std::string(pak::SplitMarker) + "car.bmp" + std::string(pak::HereMarker) + "BM");
                     VARIANT_BOOL dialog = VARIANT_FALSE, ok = VARIANT_FALSE;
                     x->PAK_OpenPAK(Bstr("\\paks\\a.pak").get(), &dialog, Bstr("").get(), Bstr("").get(), &ok);
                     int16_t n = 0;
                     x->PAK_FileCount(&n);
                     return ok == VARIANT_TRUE && n == 1;
                   }},
        MemberCase{"FileExists",
                   [](AppFolder&, _Engine*, _Extra* x, _MP3Player*, const fs::path& app) {
                     Put(app / "sub" / "here.txt", "x");
                     Bstr file("\\sub\\here.txt");
                     VARIANT_BOOL ok = VARIANT_FALSE;
                     x->FileExists(file.ref(), &ok);
                     return ok == VARIANT_TRUE;
                   }}));

TEST_F(AppFolder, ANameThatStartsWithASlashStaysAbsolute) {
  kvtest::TempFolder elsewhere("kv-paths");
  std::string file = elsewhere.str() + "/away.ini";
  VARIANT name = VariantFromString(file);
  VARIANT_BOOL plain = VARIANT_FALSE;
  int16_t result = 0;
  extra->INIWrite(Bstr("s").get(), Bstr("k").get(), Bstr("v").get(), name, &plain, &result);
  VariantClear(&name);
  EXPECT_NE(ReadFile(file).find("k=v"), std::string::npos);
  // Had the name been joined to the base, the file would be under the application folder.
  // relative_path drops the leading slash first, because joining an absolute path with / would
  // discard app and test the real file instead.
  EXPECT_FALSE(fs::exists(app / elsewhere.path().relative_path() / "away.ini"));
}

}  // namespace
