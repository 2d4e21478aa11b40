// Archives mounted as a file system, in-process: which file a relative name reads while archives
// are mounted, every reader of the engine taking its file from a mount, archives that do not
// mount, entries over their kind's size limit, and archives another writer changes while they
// are mounted. Sounds in Ogg Vorbis, FLAC and MP3 are here too (CreateSound's other formats).
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <functional>

#include "extra/object.h"
#include "graphics/texture.h"
#include "mount/mounts.h"
#include "mount_fixture.h"
#include "music/music.h"
#include "pak.h"
#include "sound/audio.h"
#include "text/font_system.h"
#include "text_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace mounttest;

const fs::path kFixtures(KV_MOUNT_FIXTURES);

// Runs the build's lodepak (another program writing the archive); its exit status, -1 when it
// did not run.
int Lodepak(std::vector<std::string> args) {
  const char* bin = std::getenv("KV_BIN_DIR");
  std::string tool = (fs::path(bin ? bin : ".") / "lodepak").string();
  args.insert(args.begin(), tool);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class MountTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(engine.started, VARIANT_TRUE) << engine.Log(); }
  void TearDown() override {
    vantor::mount::UnmountAll();
    for (IUnknown* t : textures)
      if (t) t->Release();
    if (player) player->Release();
    extra->Release();
  }

  vantor::EngineObject* e() { return engine.e; }
  const fs::path& app() const { return engine.dir.path(); }
  std::string Log() const { return engine.Log(); }

  bool Mount(const std::string& path, const std::string& point = "") {
    VARIANT_BOOL ok = 7;
    EXPECT_EQ(e()->MountArchive(Bstr(path).get(), Bstr(point).get(), &ok), S_OK);
    return ok == VARIANT_TRUE;
  }
  bool Unmount(const std::string& path) {
    VARIANT_BOOL ok = 7;
    EXPECT_EQ(e()->UnmountArchive(Bstr(path).get(), &ok), S_OK);
    return ok == VARIANT_TRUE;
  }
  std::string IniRead(const std::string& file, const std::string& section = "s", const std::string& key = "v") {
    BSTR r = nullptr;
    VARIANT_BOOL decrypt = VARIANT_FALSE;
    EXPECT_EQ(extra->INIRead(Bstr(section).get(), Bstr(key).get(), Bstr(file).get(), &decrypt, &r), S_OK);
    std::string s = BstrToString(r);
    SysFreeString(r);
    return s;
  }
  // The texture's size as "WxH", or "none" when CreateTexture made none.
  std::string Texture(const std::string& file) {
    IUnknown* t = nullptr;
    Bstr name(file);
    int32_t key = 0;
    EXPECT_EQ(e()->CreateTexture(&t, name.ref(), &key), S_OK);
    if (!t) return "none";
    textures.push_back(t);
    vantor::TextureObject* o = vantor::TextureFromUnknown(t);
    return std::to_string(o->Width()) + "x" + std::to_string(o->Height());
  }
  // The sound's length in milliseconds, or -1 when CreateSound gave the name no sound.
  long Sound(const std::string& key, const std::string& file) {
    Bstr k(key), f(file);
    const size_t before = e()->sound.SoundBuffers.size();
    EXPECT_EQ(e()->CreateSound(k.ref(), f.ref()), S_OK);
    if (e()->sound.SoundBuffers.size() == before || !e()->sound.SoundBuffers.back()) return -1;
    return std::lround(e()->sound.SoundBuffers.back()->DurationSeconds() * 1000);
  }
  // The song's length in whole seconds, or -1 when LoadMP3 failed.
  int Music(const std::string& file) {
    if (!player) player = vantor::NewMP3Player();
    Bstr f(file);
    VARIANT_BOOL ok = VARIANT_FALSE;
    EXPECT_EQ(player->LoadMP3(f.ref(), &ok), S_OK);
    int32_t seconds = -1;
    player->get_GetDuration(&seconds);
    return ok ? seconds : -1;
  }
  // Where a new font under `key` came from: "file <family>" for the font file of that name,
  // "system" for a face fontconfig found, or "failed".
  std::string Font(const std::string& key, const std::string& face) {
    Bstr k(key), f(face);
    int16_t size = 12;
    VARIANT_BOOL no = VARIANT_FALSE;
    HRESULT hr = e()->CreateFont(k.ref(), f.ref(), &size, &no, &no);
    const vantor::SystemFont& made = e()->text.Fonts.back();
    if (hr != S_OK || !made.Info) return "failed";
    return made.FontFile == face ? "file " + made.FaceFound : "system";
  }

  texttest::Engine engine;
  vantor::ExtraObject* extra = new vantor::ExtraObject();
  _MP3Player* player = nullptr;
  std::vector<IUnknown*> textures;
};

// ---- which file a name reads

TEST_F(MountTest, LastMountedFirstWithoutCaseOrSeparatorsUnderItsMountPointThenTheDisk) {
  Spit(app() / "settings.ini", Ini("s", "v", "disk"));
  Spit(app() / "ondisk.ini", Ini("s", "v", "disk only"));
  Spit(app() / "cfg" / "game.ini", Ini("s", "v", "disk cfg"));
  Spit(app() / "a.pak", ArchiveOf({{"settings.ini", Ini("s", "v", "a")},
                                   {"cfg\\game.ini", Ini("s", "v", "a cfg")},
                                   {"only-a.ini", Ini("s", "v", "a only")}}));
  Spit(app() / "b.pak", ArchiveOf({{"Settings.INI", Ini("s", "v", "b")}}));
  Spit(app() / "c.pak", ArchiveOf({{"x.ini", Ini("s", "v", "c")}}));
  ASSERT_TRUE(Mount("a.pak"));
  ASSERT_TRUE(Mount((app() / "b.pak").string()));  // absolute works as well
  ASSERT_TRUE(Mount("c.pak", "\\Data\\"));

  const std::pair<const char*, const char*> cases[] = {
      {"settings.ini", "b"},        // both hold it: the last mounted wins
      {"SETTINGS.ini", "b"},        // case does not matter
      {"only-a.ini", "a only"},     // not in b: the earlier mount
      {"cfg/game.ini", "a cfg"},    // '/' for the stored '\'
      {"CFG\\Game.ini", "a cfg"},   //
      {"./cfg//game.ini", "a cfg"}, // empty and "." folders are no folders
      {"data/x.ini", "c"},          // under its mount point
      {"DATA\\X.INI", "c"},         //
      {"x.ini", ""},                // not at the root, and not on disk
      {"ondisk.ini", "disk only"},  // in no archive: the disk
      {"cfg/missing.ini", ""},      //
  };
  for (auto [file, value] : cases) EXPECT_EQ(IniRead(file), value) << file;
  // An absolute name is the disk's.
  EXPECT_EQ(IniRead((app() / "settings.ini").string()), "disk");

  EXPECT_TRUE(Unmount("b.pak"));
  EXPECT_EQ(IniRead("settings.ini"), "a");
  EXPECT_FALSE(Unmount("b.pak"));  // no longer mounted
  // Mounted again: its mount point replaced, and the last mounted.
  ASSERT_TRUE(Mount("a.pak", "more"));
  EXPECT_EQ(IniRead("settings.ini"), "disk");
  EXPECT_EQ(IniRead("more/settings.ini"), "a");
  EXPECT_EQ(vantor::mount::MountCount(), 2u);
  EXPECT_TRUE(Unmount((app() / "a.pak").string()));  // by another name of the same file
  EXPECT_TRUE(Unmount("c.pak"));
  EXPECT_EQ(IniRead("cfg/game.ini"), "disk cfg");
}

// ---- every reader

TEST_F(MountTest, EveryReaderTakesItsFileFromTheMountAndFromNothingOnceUnmounted) {
  // A system font's file, to be mounted as a font file of the game's.
  vantor::FontMatch face;
  std::string why;
  ASSERT_TRUE(vantor::MatchFontFace("DejaVu Sans", false, false, &face, &why)) << why;
  const std::string fontBytes = Slurp(face.file);
  ASSERT_FALSE(fontBytes.empty());
  fs::path wav = kFixtures / "tone.wav";
  Spit(app() / "data.pak",
       ArchiveOf({{"pics\\car.bmp", Bmp(16, 8, 0xFF0000)},
                  {"pics\\sized.bmp", Bmp(16, 8, 0x00FF00)},
                  {"i2do.ini", Ini("file_texture_sizes", "pics/sized.bmp", "32x4")},
                  {"snd\\tone.wav", Slurp(wav)},
                  {"snd\\tone.ogg", Slurp(kFixtures / "tone.ogg")},
                  {"music\\tone.mp3", Slurp(kFixtures / "tone.mp3")},
                  {"conf.ini", Ini("s", "v", "mounted")},
                  {"font.ini", Ini("Letter sizes", "Width", "17") + Ini("Letter sizes", "Height", "19")},
                  {"fonts\\Game.ttf", fontBytes}}));
  ASSERT_TRUE(e()->sound.SoundAvailable) << Log();
  const int16_t diskWidth = e()->text.layout.LetterWidth;  // the font.ini written at the start
  ASSERT_NE(diskWidth, 17);

  struct Reader {
    const char* what;
    std::function<std::string(int round)> read;
    const char* mounted;    // what it gives from the archive
    const char* unmounted;  // what it gives once the archive is gone (nothing on disk)
  };
  const Reader readers[] = {
      {"CreateTexture", [&](int) { return Texture("pics/car.bmp"); }, "16x8", "none"},
      {"CreateTexture sized by i2do.ini", [&](int) { return Texture("Pics/Sized.bmp"); }, "32x4", "none"},
      {"CreateSound (wave)", [&](int r) { return std::to_string(Sound("w" + std::to_string(r), "snd/tone.wav")); },
       "1000", "-1"},
      {"CreateSound (Ogg Vorbis)",
       [&](int r) { return std::to_string(Sound("o" + std::to_string(r), "snd/tone.ogg")); }, "1000", "-1"},
      {"LoadMP3", [&](int) { return std::to_string(Music("music/tone.mp3")); }, "1", "-1"},
      {"INIRead", [&](int) { return IniRead("conf.ini"); }, "mounted", ""},
      {"font.ini",
       [&](int) {
         std::string error;
         e()->LoadFontMetrics(&error);
         return std::to_string(e()->text.layout.LetterWidth == diskWidth ? -1 : e()->text.layout.LetterWidth);
       },
       "17", "-1"},
      {"CreateFont of a file", [&](int r) { return Font("f" + std::to_string(r), "fonts/game.TTF"); },
       "file DejaVu Sans", "system"},
  };
  ASSERT_TRUE(Mount("data.pak"));
  for (const Reader& r : readers) EXPECT_EQ(r.read(0), r.mounted) << r.what << "\n" << Log();
  ASSERT_TRUE(Unmount("data.pak"));
  for (const Reader& r : readers) EXPECT_EQ(r.read(1), r.unmounted) << r.what;
  // Nothing was extracted.
  EXPECT_FALSE(fs::exists(app() / "pics"));
  EXPECT_FALSE(fs::exists(app() / "conf.ini"));
}

TEST_F(MountTest, UnmountingKeepsTexturesSoundsAndFontsMadeFromTheArchive) {
  Spit(app() / "data.pak", ArchiveOf({{"car.bmp", Bmp(4, 2, 0x0000FF)}, {"tone.wav", Slurp(kFixtures / "tone.wav")}}));
  ASSERT_TRUE(Mount("data.pak"));
  ASSERT_EQ(Texture("car.bmp"), "4x2");
  ASSERT_EQ(Sound("tone", "tone.wav"), 1000);
  ASSERT_TRUE(Unmount("data.pak"));
  fs::remove(app() / "data.pak");
  // Still there and usable: drawn, played.
  vantor::TextureObject* t = vantor::TextureFromUnknown(textures[0]);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->Width(), 4);
  const uint32_t* px = static_cast<const uint32_t*>(t->Pixels()->pixels);
  EXPECT_EQ(px[0], 0xFF0000FFu);
  ASSERT_NE(e()->sound.SoundBuffers[0], nullptr);
  EXPECT_NEAR(e()->sound.SoundBuffers[0]->DurationSeconds(), 1.0, 1e-3);
  Bstr name("tone");
  VARIANT_BOOL loop = VARIANT_FALSE;
  int32_t volume = 100, pan = 0, rate = 0;
  EXPECT_EQ(e()->SoundPlay(name.ref(), &loop, &volume, &pan, &rate), S_OK);
  EXPECT_TRUE(e()->sound.SoundBuffers[0]->Playing());
  // The name now reads the disk, which has no such file.
  EXPECT_EQ(Texture("car.bmp"), "none");
  EXPECT_NE(Log().find("File is missing : car.bmp"), std::string::npos) << Log();
}

// ---- archives that do not mount

TEST_F(MountTest, MissingFoldersPipesAndNonArchivesDoNotMountAndUncleanArchivesMountReadOnly) {
  fs::create_directory(app() / "folder.pak");
  ASSERT_EQ(::mkfifo((app() / "pipe.pak").c_str(), 0600), 0);
  Spit(app() / "text.pak", "just some text, no archive marker in it");
  struct Case {
    const char* path;
    const char* logged;
  };
  const Case refused[] = {
      {"missing.pak", "Error in MountArchive : "},
      {"folder.pak", "File refused : "},
      {"pipe.pak", "is a FIFO, not a regular file"},
      {"text.pak", "is not an archive"},
      {"", "Error in MountArchive : no archive named"},
  };
  for (const Case& c : refused) {
    EXPECT_FALSE(Mount(c.path)) << c.path;
    EXPECT_NE(Log().find(c.logged), std::string::npos) << c.path << "\n" << Log();
  }
  EXPECT_FALSE(fs::exists(app() / "missing.pak"));  // never created
  EXPECT_EQ(vantor::mount::MountCount(), 0u);

  // Bytes before the first marker: not clean, mounted read-only as it opens; its entries read.
  Spit(app() / "unclean.pak", "stray bytes" + ArchiveOf({{"conf.ini", Ini("s", "v", "unclean")}}));
  ASSERT_TRUE(Mount("unclean.pak"));
  EXPECT_NE(Log().find("unclean.pak is mounted read-only: it is not a clean archive"), std::string::npos) << Log();
  EXPECT_EQ(IniRead("conf.ini"), "unclean");
  // An empty file is an empty archive: it mounts and holds nothing.
  Spit(app() / "empty.pak", "");
  EXPECT_TRUE(Mount("empty.pak"));
  EXPECT_EQ(IniRead("conf.ini"), "unclean");
}

// ---- size limits

TEST_F(MountTest, EntriesOverTheirKindsSizeLimitAreRefusedUnread) {
  // Entries of zeros just over each kind's limit, held as holes in a sparse file.
  struct Big {
    const char* name;
    uint64_t size;
  };
  const Big bigs[] = {{"big.ini", sys::FileSizeLimit(sys::FileKind::Text) + 1},
                      {"big.bmp", sys::FileSizeLimit(sys::FileKind::Picture) + 1},
                      {"big.wav", sys::FileSizeLimit(sys::FileKind::Sound) + 1},
                      {"fine.ini", 0}};
  {
    int fd = ::open((app() / "big.pak").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    off_t at = 0;
    for (const Big& b : bigs) {
      std::string head = kSplit + b.name + kHere + (b.size ? "" : Ini("s", "v", "fine"));
      ASSERT_EQ(::pwrite(fd, head.data(), head.size(), at), ssize_t(head.size()));
      at += off_t(head.size() + b.size);
    }
    ASSERT_EQ(::ftruncate(fd, at), 0);
    ::close(fd);
  }
  ASSERT_TRUE(Mount("big.pak"));
  EXPECT_EQ(IniRead("big.ini"), "");
  EXPECT_EQ(Texture("big.bmp"), "none");
  EXPECT_EQ(Sound("big", "big.wav"), -1);
  const std::string log = Log();
  for (const Big& b : bigs) {
    if (!b.size) continue;
    EXPECT_NE(log.find(b.name + std::string(" is too large (") + std::to_string(b.size) + " bytes, at most "),
              std::string::npos)
        << b.name << "\n" << log;
  }
  EXPECT_NE(log.find("File refused : "), std::string::npos);
  EXPECT_EQ(IniRead("fine.ini"), "fine");
}

// ---- another writer

TEST_F(MountTest, AnArchiveChangedByAnotherWriterFailsItsReadsUntilMountedAgain) {
  using Change = std::function<void(const std::string&)>;
  struct Case {
    const char* what;
    Change change;
  };
  const Case cases[] = {
      {"an entry appended",
       [](const std::string& path) {
         pak::PakArchive a;
         a.PakPath = path;
         ASSERT_TRUE(pak::LoadPakIndex(a));
         ASSERT_TRUE(pak::AppendEntry(a, "new.ini", Ini("s", "v", "new")));
       }},
      {"an entry deleted (the file replaced)",
       [](const std::string& path) {
         pak::PakArchive a;
         a.PakPath = path;
         ASSERT_TRUE(pak::LoadPakIndex(a));
         ASSERT_TRUE(pak::DeleteEntryAt(a, pak::FindForDelete(a, "pad.bin")));
       }},
      {"another program adds an entry",
       [](const std::string& path) {
         const fs::path added = fs::path(path).parent_path() / "added.txt";
         Spit(added, "added");
         ASSERT_EQ(Lodepak({"add", path, added.string()}), 0);
       }},
      {"another program deletes an entry (the file replaced)",
       [](const std::string& path) { ASSERT_EQ(Lodepak({"delete", path, "pad.bin"}), 0); }},
      {"rewritten in place, same size, entries moved",
       [](const std::string& path) {
         // Same length; the picture now starts 4 bytes later, where its old bytes were.
         std::string moved = ArchiveOf({{"conf.ini", Ini("s", "v", "old+new")},
                                        {"car.bmp", Bmp(4, 2, 0x00FF00)},
                                        {"pad.bin", "1234"}});
         int fd = ::open(path.c_str(), O_WRONLY);
         ASSERT_GE(fd, 0);
         ASSERT_EQ(::pwrite(fd, moved.data(), moved.size(), 0), ssize_t(moved.size()));
         ::close(fd);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = (app() / "data.pak").string();
    Spit(path, ArchiveOf({{"conf.ini", Ini("s", "v", "old")}, {"car.bmp", Bmp(4, 2, 0xFF0000)}, {"pad.bin", "12345678"}}));
    ASSERT_TRUE(Mount("data.pak"));
    ASSERT_EQ(IniRead("conf.ini"), "old");
    // A stream already open (as music is) reads until the change, then fails.
    std::unique_ptr<vantor::mount::EntryRange> range;
    std::string why;
    ASSERT_EQ(vantor::mount::OpenMountedRange("car.bmp", &range, &why), vantor::mount::Found::Read) << why;
    char first[2] = {};
    EXPECT_EQ(range->Read(0, first, 2), 2);
    EXPECT_EQ(std::string(first, 2), "BM");

    c.change(path);
    const std::string logBefore = Log();
    EXPECT_EQ(IniRead("conf.ini"), "");
    EXPECT_EQ(Texture("car.bmp"), "none");
    // The file it holds open gives no more bytes either (a file renamed over loses a link:
    // its change time moves too).
    EXPECT_EQ(range->Read(0, first, 2), -1);
    const std::string said = Log().substr(logBefore.size());
    EXPECT_NE(said.find("was changed on disk by another program since it was mounted"), std::string::npos) << said;
    // Mounted again, the new contents read.
    ASSERT_TRUE(Mount("data.pak"));
    EXPECT_NE(IniRead("conf.ini"), "");
    EXPECT_EQ(Texture("car.bmp"), "4x2");
    vantor::mount::UnmountAll();
  }
}

// ---- sounds in other formats

TEST_F(MountTest, CreateSoundReadsOggFlacAndMp3AsWellAsWave) {
  ASSERT_TRUE(e()->sound.SoundAvailable) << Log();
  for (const char* file : {"tone.wav", "tone.ogg", "tone.flac", "tone.mp3"}) {
    SCOPED_TRACE(file);
    fs::copy_file(kFixtures / file, app() / file);
    vantor::audio::Pcm pcm;
    std::string error;
    ASSERT_TRUE(vantor::audio::LoadWave((app() / file).string(), &pcm, &error)) << error;
    EXPECT_EQ(pcm.rate, 44100);
    // One second (an MP3 carries the encoder's padding besides), a 1 kHz tone at half scale.
    EXPECT_GE(pcm.frames(), 44100u);
    EXPECT_LE(pcm.frames(), 44100u + 4000u);
    int peak = 0;
    size_t crossings = 0;
    for (size_t i = 0; i < pcm.frames(); ++i) {
      peak = std::max(peak, std::abs(int(pcm.samples[2 * i])));
      if (i > 0 && (pcm.samples[2 * i - 2] < 0) != (pcm.samples[2 * i] < 0)) ++crossings;
    }
    EXPECT_NEAR(peak, 16384, 1200);
    EXPECT_NEAR(double(crossings), 2000.0, 60.0);
    EXPECT_EQ(Sound(file, file), std::lround(pcm.frames() * 1000.0 / 44100));
  }
  // A file of none of them: the name kept without a sound, the wave reader's words logged.
  Spit(app() / "junk.ogg", std::string(4000, 'z'));
  EXPECT_EQ(Sound("junk", "junk.ogg"), -1);
  EXPECT_NE(Log().find("Error in CreateSound(" + app().string() + "/junk.ogg) : "), std::string::npos) << Log();
  EXPECT_EQ(e()->sound.SoundNames.back(), "junk");
}

}  // namespace
