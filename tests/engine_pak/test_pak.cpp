// The Extra class's archive members, through libvantor.so as a game reaches them. Every test is
// its own process (one open archive per process), with AppPath in a fresh temporary folder.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "killed_add.h"
#include "pak.h"

namespace fs = std::filesystem;

namespace {

// An entry is kSp, the stored name, kHe, then the data. There is no length field: the data runs to
// the next kSp or to the end of the file.
const std::string kSp("`*[S-P-L-I-T]*`!"), kHe("`*[H-E-R-E]*`!");

// Replaces the whole file. Binary mode and the explicit size keep zero bytes and line ends exactly
// as given.
void Spit(const fs::path& p, std::string_view bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

// The engine is a member, so it has been started before SetUp runs and outlives the Extra object
// released in TearDown. The helpers wrap the COM-style calls: they expect S_OK and turn a
// VARIANT_BOOL into a bool, so a test that expects an error code has to call the member directly
// or go through Extract.
class PakMembers : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(engine.started, VARIANT_TRUE);
    extra = CreateVantor<_Extra>(CLSID_Extra, IID__Extra);
    ASSERT_NE(extra, nullptr);
    app = engine.dir.path();
    // Message boxes are recorded as "title|text" and answered with OK, so no test waits for a
    // user. The hook captures this fixture and must be removed before the fixture is destroyed.
    sys::SetMessageBoxHook([this](const std::string& text, const std::string& title, int) {
      boxes.push_back(title + "|" + text);
      return sys::IDOK;
    });
  }
  void TearDown() override {
    sys::SetMessageBoxHook(nullptr);
    // TearDown also runs when an assertion in SetUp failed, and extra may still be null then.
    if (extra) extra->Release();
  }

  // An archive under AppPath with the given entries, appended one by one.
  void MakeArchive(const std::string& name, std::vector<std::pair<std::string, std::string>> entries) {
    // No entries give an empty file, which the tests open as an archive and add to. Names go in
    // unchecked, so a test can store ones such as "..".
    std::string bytes;
    for (auto& [n, d] : entries) bytes += kSp + n + kHe + d;
    Spit(app / name, bytes);
  }
  // Expects S_OK even when the answer is false: a missing file is a plain false, whereas a folder
  // or a pipe gives an error code and is tested without this helper.
  bool Open(const std::string& name) {
    VARIANT_BOOL dialog = VARIANT_FALSE, ok = VARIANT_FALSE;
    EXPECT_EQ(extra->PAK_OpenPAK(Bstr(name).get(), &dialog, Bstr("Open File").get(), Bstr("").get(), &ok), S_OK);
    return ok == VARIANT_TRUE;
  }
  int Count() {
    // -1 is no possible count, so a call that leaves the result unwritten is not mistaken for an
    // empty archive.
    int16_t n = -1;
    EXPECT_EQ(extra->PAK_FileCount(&n), S_OK);
    return n;
  }
  // The rename goes in by reference and is read back through renamed, because the call stores the
  // name it used in the caller's variable.
  bool Add(const std::string& file, std::string rename = "", bool box = false, std::string* renamed = nullptr) {
    Bstr r(rename);
    VARIANT_BOOL msg = box ? VARIANT_TRUE : VARIANT_FALSE, ok = VARIANT_FALSE;
    EXPECT_EQ(extra->PAK_AddFile(Bstr(file).get(), r.ref(), &msg, &ok), S_OK);
    if (renamed) *renamed = r.str();
    return ok == VARIANT_TRUE;
  }
  // Hands the HRESULT back, since one test expects an error code. The result starts at 7, neither
  // true nor false, and counts as success only if the call sets it to VARIANT_TRUE.
  HRESULT Extract(const std::string& name, const std::string& target, bool notify, bool* ok) {
    VARIANT_BOOL n = notify ? VARIANT_TRUE : VARIANT_FALSE, r = 7;
    HRESULT hr = extra->PAK_ExtractFile(Bstr(name).get(), Bstr(target).get(), &n, &r);
    *ok = r == VARIANT_TRUE;
    return hr;
  }
  bool ExtractAll(const std::string& folder) {
    VARIANT_BOOL ok = VARIANT_FALSE;
    EXPECT_EQ(extra->PAK_ExtractAll(Bstr(folder).get(), &ok), S_OK);
    return ok == VARIANT_TRUE;
  }
  bool Delete(const std::string& name) {
    VARIANT_BOOL ok = VARIANT_FALSE;
    EXPECT_EQ(extra->PAK_DeleteFile(Bstr(name).get(), &ok), S_OK);
    return ok == VARIANT_TRUE;
  }
  // Loads the archive from disk into a PakArchive of its own, so it shows what was really written
  // and not what the open archive holds in memory. Each live entry becomes "name=data".
  std::vector<std::string> Stored(const std::string& name) {
    pak::PakArchive a;
    a.PakPath = (app / name).string();
    pak::LoadPakIndex(a);
    std::vector<std::string> r;
    for (size_t i = 0; i < a.PakIndex.size(); ++i) {
      std::string data;
      // Free slots are skipped but still counted by i, because ReadEntryData takes the slot
      // number.
      if (a.PakIndex[i].IsFree()) continue;
      EXPECT_TRUE(pak::ReadEntryData(a, int(i), data));
      r.push_back(a.PakIndex[i].StoredName + "=" + data);
    }
    return r;
  }

  StartedEngine engine;
  _Extra* extra = nullptr;
  fs::path app;
  std::vector<std::string> boxes;
};

// With no archive open, each member answers false or 0 and still returns S_OK. The notify flag
// raises no box, and neither the missing source nor the output folder is created as a side effect.
TEST_F(PakMembers, NothingHappensWithoutAnOpenArchive) {
  Spit(app / "src.txt", "x");
  EXPECT_EQ(Count(), 0);
  EXPECT_FALSE(Add((app / "src.txt").string()));
  EXPECT_FALSE(Add((app / "never.txt").string()));
  bool ok = true;
  EXPECT_EQ(Extract("src.txt", "", true, &ok), S_OK);
  EXPECT_FALSE(ok);
  EXPECT_FALSE(ExtractAll("out"));
  EXPECT_FALSE(Delete("src.txt"));
  EXPECT_TRUE(boxes.empty());
  EXPECT_FALSE(fs::exists(app / "never.txt"));
  EXPECT_FALSE(fs::exists(app / "out"));
}

TEST_F(PakMembers, OpenResolvesUnderAppPathAndAFailedOpenKeepsThePrevious) {
  // The two archives differ in their number of entries, 2 and 1, so Count tells which one is open
  // after each step.
  MakeArchive("game.pak", {{"a.bmp", "1"}, {"b.bmp", "2"}});
  fs::create_directory(app / "data");
  MakeArchive("data/other.pak", {{"c.bmp", "3"}});
  EXPECT_TRUE(Open("game.pak"));
  EXPECT_EQ(Count(), 2);
  EXPECT_TRUE(Open("data\\other.pak"));
  EXPECT_EQ(Count(), 1);
  EXPECT_TRUE(Open((app / "game.pak").string()));
  EXPECT_EQ(Count(), 2);
  EXPECT_FALSE(Open("missing.pak"));
  EXPECT_EQ(Count(), 2);
  EXPECT_NE(engine.Log().find("File is missing : "), std::string::npos);
  EXPECT_FALSE(fs::exists(app / "missing.pak"));
  // A folder is no archive: an error, and the open archive stays.
  VARIANT_BOOL dialog = VARIANT_FALSE, ok = 5;
  // Called directly because the Open helper would report the error code as a failure.
  EXPECT_NE(extra->PAK_OpenPAK(Bstr("data").get(), &dialog, Bstr("").get(), Bstr("").get(), &ok), S_OK);
  EXPECT_EQ(Count(), 2);
}

TEST_F(PakMembers, AddTakesTheSourceFromTheCurrentFolderAndTheRenameAsStoredName) {
  MakeArchive("game.pak", {});
  ASSERT_TRUE(Open("game.pak"));
  TempDir cwd;
  const fs::path before = fs::current_path();
  // The current folder is made different from AppPath, so finding car.bmp here shows that a
  // relative source is not looked up under AppPath.
  fs::current_path(cwd.path());
  Spit(cwd.path() / "car.bmp", "CAR");
  std::string renamed;
  EXPECT_TRUE(Add("car.bmp", "", false, &renamed));
  EXPECT_EQ(renamed, "car.bmp");  // the caller's variable receives the name used
  Spit(cwd.path() / "tree.bmp", "TREE");
  EXPECT_TRUE(Add("tree.bmp", "textures\\tree.bmp"));
  // Left before cwd is destroyed, so the process does not stay in a temporary folder.
  fs::current_path(before);
  EXPECT_EQ(Stored("game.pak"), (std::vector<std::string>{"car.bmp=CAR", "textures\\tree.bmp=TREE"}));
  bool ok = false;
  // The search ignores case and the stored folder, so TREE.BMP finds textures\tree.bmp. The output
  // takes the spelling of the request and lands in AppPath.
  EXPECT_EQ(Extract("TREE.BMP", "", false, &ok), S_OK);
  EXPECT_TRUE(ok);
  EXPECT_EQ(ReadFile(app / "TREE.BMP"), "TREE");
}

TEST_F(PakMembers, DuplicatesAreRefusedAndAFreedSlotIsReused) {
  Spit(app / "car.bmp", "ONE");
  fs::create_directory(app / "other");
  Spit(app / "other" / "CAR.bmp", "TWO");
  MakeArchive("game.pak", {});
  ASSERT_TRUE(Open("game.pak"));
  ASSERT_TRUE(Add((app / "car.bmp").string()));
  // The same source goes in again under another name: what must be unique is the name in the
  // archive, not the file it came from.
  ASSERT_TRUE(Add((app / "car.bmp").string(), "x.bmp"));
  // The folders differ, yet this is a duplicate, because names are compared by their last part and
  // without regard to case. The refusal is silent here and shows a box in the second try, where
  // the flag is set.
  EXPECT_FALSE(Add((app / "other" / "CAR.bmp").string()));
  EXPECT_TRUE(boxes.empty());
  EXPECT_FALSE(Add((app / "other" / "CAR.bmp").string(), "", true));
  EXPECT_EQ(boxes, std::vector<std::string>{"Error!|File already exists : CAR.bmp"});
  EXPECT_EQ(Count(), 2);

  EXPECT_TRUE(Delete("car.bmp"));
  EXPECT_EQ(Count(), 1);
  EXPECT_TRUE(Add((app / "other" / "CAR.bmp").string()));
  EXPECT_EQ(Count(), 2);
  // Stored with the format's backslashes; file order has the new entry last.
  const std::string stored = pak::StoredNameOf((app / "other" / "CAR.bmp").string());
  EXPECT_EQ(Stored("game.pak"), (std::vector<std::string>{"x.bmp=ONE", stored + "=TWO"}));
}

TEST_F(PakMembers, AMissingSourceAppendsNothingAndIsNotCreated) {
  MakeArchive("game.pak", {{"a.bmp", "1"}});
  ASSERT_TRUE(Open("game.pak"));
  // The bytes are kept for comparison, since a count alone would not reveal a half-written entry
  // at the end of the file.
  const std::string bytes = ReadFile(app / "game.pak");
  const std::string missing = (app / "no-such.bmp").string();
  EXPECT_FALSE(Add(missing));
  EXPECT_FALSE(Add(missing, "renamed.bmp"));
  EXPECT_FALSE(fs::exists(missing));
  EXPECT_EQ(ReadFile(app / "game.pak"), bytes);
  EXPECT_EQ(Count(), 1);
  EXPECT_NE(engine.Log().find(missing), std::string::npos);
}

TEST_F(PakMembers, ExtractFindsByFileNameAndWritesUnderAppPath) {
  MakeArchive("game.pak", {{"C:\\Pictures\\car.bmp", "CAR"}, {" padded.txt ", "PAD"}});
  ASSERT_TRUE(Open("game.pak"));
  bool ok = false;
  // The folder in the request plays no part: only car.bmp is compared, although the stored name
  // has a Windows folder and this one a Unix folder.
  EXPECT_EQ(Extract("/somewhere/else/car.bmp", "", true, &ok), S_OK);
  EXPECT_TRUE(ok);
  EXPECT_EQ(ReadFile(app / "car.bmp"), "CAR");
  // Into a folder that does not exist: the run-time error "path not found", no result.
  EXPECT_EQ(Extract("\\x\\CAR.BMP", "copies\\car2.bmp", false, &ok), HRESULT(0x800A004Cu));
  // Once the folder exists, the same call succeeds, so the missing folder was the sole cause of
  // the error.
  fs::create_directory(app / "copies");
  EXPECT_EQ(Extract("\\x\\CAR.BMP", "copies\\car2.bmp", false, &ok), S_OK);
  EXPECT_EQ(ReadFile(app / "copies" / "car2.bmp"), "CAR");
  EXPECT_EQ(Extract("padded.txt", "", false, &ok), S_OK);  // the slot's name is trimmed
  EXPECT_TRUE(ok);
  EXPECT_EQ(Extract("nothing.bmp", "", true, &ok), S_OK);
  EXPECT_FALSE(ok);
  // Two boxes, from the two calls that asked for notice. The silent calls add none, not even the
  // one that ended in an error.
  EXPECT_EQ(boxes, (std::vector<std::string>{"File Extraction|Done!", "File Extraction|Error: nothing.bmp"}));
}

TEST_F(PakMembers, ExtractAllWritesTheLiveEntriesIntoItsFolder) {
  MakeArchive("game.pak", {{"a.bmp", "1"}, {"textures\\b.bmp", "2"}, {"c.bmp", "3"}});
  ASSERT_TRUE(Open("game.pak"));
  // Leaves a deleted entry behind, which must not turn up in any of the folders below.
  ASSERT_TRUE(Delete("c.bmp"));
  // A given folder is taken under AppPath even with a leading backslash, and a trailing backslash
  // is dropped. The stored folder is not rebuilt: textures\b.bmp lands as b.bmp beside a.bmp.
  struct Case {
    const char* given;
    fs::path lands;
  } cases[] = {
      {"", app},
      {"out", app / "out"},
      {"\\back", app / "back"},
      {"nested\\", app / "nested"},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(ExtractAll(c.given)) << c.given;
    EXPECT_EQ(ReadFile(c.lands / "a.bmp"), "1") << c.given;
    EXPECT_EQ(ReadFile(c.lands / "b.bmp"), "2") << c.given;
    EXPECT_FALSE(fs::exists(c.lands / "c.bmp")) << c.given;
  }
  TempDir elsewhere;
  // A path that starts with a forward slash is absolute and is used as it stands, unlike \back
  // above.
  EXPECT_TRUE(ExtractAll(elsewhere.str()));
  EXPECT_EQ(ReadFile(elsewhere.path() / "a.bmp"), "1");
  // One level is made, not more: a missing parent fails with the log line.
  EXPECT_FALSE(ExtractAll("deep\\er"));
  // The line names the target folder with a closing slash and the entry that failed, here the
  // first one.
  EXPECT_NE(engine.Log().find("PAK - Error Extracting All files : " + (app / "deep" / "er").string() + "/ '&' a.bmp"),
            std::string::npos)
      << engine.Log();
}

TEST_F(PakMembers, ExtractRefusesNamesThatWouldLeaveTheFolder) {
  // The last part of both bad names is "..", also for x\.. once its folder is cut off, and it
  // would point at the parent of the target folder.
  MakeArchive("evil.pak", {{"ok.txt", "fine"}, {"..", "up"}, {"x\\..", "up2"}});
  fs::create_directory(app / "out");
  ASSERT_TRUE(Open("evil.pak"));
  // One refused entry makes the whole answer false, yet ok.txt is still written.
  EXPECT_FALSE(ExtractAll("out"));
  EXPECT_EQ(ReadFile(app / "out" / "ok.txt"), "fine");
  EXPECT_NE(engine.Log().find("PAK - Error Extracting All files : "), std::string::npos);
  bool ok = true;
  EXPECT_EQ(Extract("..", "", false, &ok), S_OK);
  EXPECT_FALSE(ok);
  EXPECT_FALSE(fs::is_regular_file(app.parent_path() / "up"));
}

// A delete that finds nothing still answers true, but the file stays as it is (same inode).
TEST_F(PakMembers, DeleteOfANameNotThereChangesNothingOnDisk) {
  MakeArchive("game.pak", {{"a.bmp", "1"}, {"b.bmp", "2"}});
  ASSERT_TRUE(Open("game.pak"));
  const std::string before = ReadFile(app / "game.pak");
  struct stat st0 {}, st1 {};
  ::stat((app / "game.pak").c_str(), &st0);
  EXPECT_TRUE(Delete("nothing.bmp"));
  ::stat((app / "game.pak").c_str(), &st1);
  EXPECT_EQ(ReadFile(app / "game.pak"), before);
  // An unchanged inode shows that the file was not replaced by a new copy with equal bytes, which
  // the content check alone would miss.
  EXPECT_EQ(st0.st_ino, st1.st_ino);
  EXPECT_EQ(Count(), 2);
  // Deleting matches like extracting does, by the last part of the name and ignoring case, so this
  // removes a.bmp.
  EXPECT_TRUE(Delete("/any/where/A.BMP"));
  EXPECT_EQ(Count(), 1);
  EXPECT_TRUE(Delete("b.bmp"));
  EXPECT_EQ(Count(), 0);
  // Removing the last entry leaves an empty file with no marker in it, not a deleted one.
  EXPECT_EQ(fs::file_size(app / "game.pak"), 0u);
}

// ---- nothing is ever lost ---------------------------------------------------------------------

// The format read by this test's own reader (not the core's): name -> data of every entry, in
// file order, from a clean archive.
std::vector<std::pair<std::string, std::string>> IndependentRead(const std::string& bytes) {
  // Cuts the bytes at each kSp and each piece at its first kHe. An archive with a=1 and b=2 gives
  // the pieces "", a+kHe+1 and b+kHe+2. The empty piece before the first marker is skipped, as is
  // one after a closing kSp, so entries may carry their separator in front or behind. Any other
  // piece without kHe fails the test.
  std::vector<std::pair<std::string, std::string>> r;
  size_t pos = 0;
  // pos may equal the size, for an empty file or after a closing kSp; substr is still valid there
  // and yields an empty piece.
  while (pos <= bytes.size()) {
    size_t next = bytes.find(kSp, pos);
    const std::string piece = bytes.substr(pos, next == std::string::npos ? std::string::npos : next - pos);
    const size_t here = piece.find(kHe);
    if (here != std::string::npos) r.emplace_back(piece.substr(0, here), piece.substr(here + kHe.size()));
    else EXPECT_TRUE(piece.empty()) << "bytes outside any entry";
    if (next == std::string::npos) break;
    pos = next + kSp.size();
  }
  return r;
}

TEST_F(PakMembers, FilledDeletedAndEveryOtherByteSurvives) {
  // Twenty files of varied sizes and bytes, near-markers and every byte value among them.
  std::vector<std::pair<std::string, std::string>> want;
  // A fixed seed makes the bytes the same in every run. The unsigned arithmetic wraps around,
  // which is well defined.
  uint32_t x = 12345;
  for (int i = 0; i < 20; ++i) {
    // Sizes grow from 0 for i = 0 over 3371 for i = 1 to 64049 for i = 19, so an entry without
    // random bytes and large ones are both covered.
    std::string data(size_t(i * 3371 % 70000), '\0');
    for (auto& c : data) {
      x = x * 1103515245 + 12345;
      c = char(x >> 16);
    }
    // Both markers without their final "!". The byte that follows the first is char(i), at most 18
    // here, and the second is followed by the next entry's backquote or the end of the file, so no
    // real marker forms.
    if (i % 3 == 0) data += "`*[S-P-L-I-T]*`" + std::string(1, char(i)) + "`*[H-E-R-E]*`";
    const std::string name = "file" + std::to_string(i) + ".bin";
    Spit(app / name, data);
    want.emplace_back(name, data);
  }
  MakeArchive("game.pak", {});
  ASSERT_TRUE(Open("game.pak"));
  // The rename keeps the temporary folder out of the stored name, so the names match those in
  // want.
  for (const auto& [name, data] : want) ASSERT_TRUE(Add((app / name).string(), name));
  ASSERT_EQ(IndependentRead(ReadFile(app / "game.pak")), want);

  // Deleting first, middle and last entries keeps every byte of the others.
  for (const char* gone : {"file0.bin", "file10.bin", "file19.bin", "file1.bin"}) {
    ASSERT_TRUE(Delete(gone));
    // want follows each delete, and comparing it whole also checks the order. With file0 gone,
    // file1 is the first entry, so the front is deleted twice; 16 entries remain.
    std::erase_if(want, [&](const auto& e) { return e.first == gone; });
    EXPECT_EQ(IndependentRead(ReadFile(app / "game.pak")), want) << "after deleting " << gone;
  }
  EXPECT_EQ(Count(), int(want.size()));

  // Another program changes the file between open and delete: the delete is refused, and
  // what that program wrote stays with every other byte.
  struct Change {
    const char* what;
    std::function<void(std::vector<std::pair<std::string, std::string>>&)> run;
  };
  const fs::path path = app / "game.pak";
  const std::vector<Change> changes = {
      {"appended",
       [&](auto& w) {
         // Can be appended as it is, because an entry brings its own separator in front.
         std::ofstream(path, std::ios::binary | std::ios::app) << kSp << "theirs.txt" << kHe << "their data";
         w.emplace_back("theirs.txt", "their data");
       }},
      {"rewritten without one entry",
       [&](auto& w) {
         // file0 and file1 are gone, so index 2 is file4. file5 must stay, as the steps below
         // delete it.
         w.erase(w.begin() + 2);
         std::string bytes;
         // Here the separator follows each entry instead of leading it, a second layout that has
         // to open and change without loss.
         for (const auto& [n, d] : w) bytes += n + kHe + d + kSp;
         Spit(path.string() + ".new", bytes);
         // The rename puts a different file at the same path, where the case before changed the
         // file in place.
         fs::rename(path.string() + ".new", path);
       }},
  };
  for (const auto& c : changes) {
    SCOPED_TRACE(c.what);
    c.run(want);
    const std::string theirs = ReadFile(path);
    // The refusal answers false, unlike a delete of an unknown name, which answers true.
    EXPECT_FALSE(Delete("file5.bin"));
    EXPECT_EQ(ReadFile(path), theirs);
    EXPECT_EQ(IndependentRead(theirs), want);
    EXPECT_NE(engine.Log().find("changed on disk"), std::string::npos);
    Spit(app / "late.txt", "late");
    EXPECT_FALSE(Add((app / "late.txt").string()));
    EXPECT_EQ(ReadFile(path), theirs);
    // Opened again, it can be changed again, losing nothing.
    ASSERT_TRUE(Open("game.pak"));
    ASSERT_TRUE(Delete("file5.bin"));
    std::erase_if(want, [&](const auto& e) { return e.first == "file5.bin"; });
    EXPECT_EQ(IndependentRead(ReadFile(path)), want);
    // Put back at the end of the list so that the next round has a file5.bin to delete.
    want.emplace_back("file5.bin", "back");
    Spit(app / "file5.bin", "back");
    ASSERT_TRUE(Add((app / "file5.bin").string(), "file5.bin"));
  }
}

TEST_F(PakMembers, ExtractNeverReplacesTheOpenArchive) {
  // The first entry bears the archive's own name, so extracting it into AppPath would overwrite
  // the file being read.
  MakeArchive("game.pak", {{"game.pak", "entry bytes"}, {"b.txt", "bee"}});
  const std::string bytes = ReadFile(app / "game.pak");
  ASSERT_TRUE(Open("game.pak"));
  bool ok = true;
  EXPECT_EQ(Extract("game.pak", "", false, &ok), S_OK);
  EXPECT_FALSE(ok);
  // The target counts as the open archive by the file it leads to, not by its spelling: "./" in
  // front does not get past the check.
  EXPECT_EQ(Extract("b.txt", "./game.pak", false, &ok), S_OK);
  EXPECT_FALSE(ok);
  // Extract all: that one entry is refused, the rest is written.
  EXPECT_FALSE(ExtractAll(""));
  EXPECT_EQ(ReadFile(app / "b.txt"), "bee");
  EXPECT_EQ(ReadFile(app / "game.pak"), bytes);
  EXPECT_NE(engine.Log().find("PAK - Refused to extract game.pak"), std::string::npos) << engine.Log();
  // In another folder the same name does no harm and is written as usual.
  EXPECT_TRUE(ExtractAll("out"));
  EXPECT_EQ(ReadFile(app / "out" / "game.pak"), "entry bytes");
}

TEST_F(PakMembers, AFileThatIsNotACleanArchiveOpensReadOnly) {
  // Four ways to break the layout: no marker at all, bytes before the first marker, a piece
  // without a name marker, and a second name marker inside an entry.
  const std::string cases[] = {
      "A text document of fifty-eight bytes, and no archive.....",
      "junk" + kSp + "a.txt" + kHe + "1",
      kSp + "a.txt" + kHe + "1" + kSp + "no name marker" + kSp + "b.txt" + kHe + "2",
      kSp + "a.txt" + kHe + "1" + kHe + "cut" + kSp + "b.txt" + kHe + "2",
  };
  Spit(app / "src.txt", "x");
  for (const auto& bytes : cases) {
    Spit(app / "odd.pak", bytes);
    ASSERT_TRUE(Open("odd.pak"));
    EXPECT_FALSE(Add((app / "src.txt").string()));
    // On a writable archive a name that is not there answers true, so false shows the refusal even
    // for the text without entries.
    EXPECT_FALSE(Delete("a.txt"));
    EXPECT_EQ(ReadFile(app / "odd.pak"), bytes);
  }
  // Checked after the loop, because the log collects the messages of all the cases.
  EXPECT_NE(engine.Log().find("opens read-only: it is not an archive"), std::string::npos) << engine.Log();
  EXPECT_NE(engine.Log().find("bytes before the first marker"), std::string::npos);
  EXPECT_NE(engine.Log().find("without a name marker"), std::string::npos);
  EXPECT_NE(engine.Log().find("cut by a name marker"), std::string::npos);
}

TEST_F(PakMembers, OverTheCapCountsTheCapAndOpensReadOnly) {
  std::string bytes;
  for (int i = 0; i < 40000; ++i) bytes += kSp + "e" + std::to_string(i) + kHe;
  Spit(app / "many.pak", bytes);
  ASSERT_TRUE(Open("many.pak"));
  // 32767 is the largest int16_t, the type the count is returned in. Of the 40000 entries the rest
  // cannot be counted, and the log gives the real number.
  EXPECT_EQ(Count(), 32767);
  // e1 lies well within the counted range and is refused all the same, since the whole archive is
  // read-only.
  EXPECT_FALSE(Delete("e1"));
  EXPECT_EQ(ReadFile(app / "many.pak"), bytes);
  EXPECT_NE(engine.Log().find("40000 entries"), std::string::npos);
}

TEST_F(PakMembers, AnEmptyFirstNameIsKeptAndAddsGoAfterIt) {
  // A stored name that ends in a backslash has an empty last part. The entry must still count and
  // keep its place and data when another is added.
  MakeArchive("game.pak", {{"dir\\", "zero"}, {"b.txt", "bee"}});
  ASSERT_TRUE(Open("game.pak"));
  EXPECT_EQ(Count(), 2);
  Spit(app / "c.txt", "sea");
  EXPECT_TRUE(Add((app / "c.txt").string(), "c.txt"));
  EXPECT_EQ(Count(), 3);
  EXPECT_EQ(Stored("game.pak"), (std::vector<std::string>{"dir\\=zero", "b.txt=bee", "c.txt=sea"}));
}

// An entry that cannot be written is reported; every other one is still written.
TEST_F(PakMembers, ExtractAllWritesEveryEntryItCan) {
  MakeArchive("game.pak", {{"a.txt", "1"}, {"b.txt", "2"}, {"c.txt", "3"}});
  ASSERT_TRUE(Open("game.pak"));
  // A folder that is not empty stands where b.txt should go, so no file can be written or moved
  // there.
  fs::create_directories(app / "out" / "b.txt" / "in the way");
  EXPECT_FALSE(ExtractAll("out"));
  EXPECT_EQ(ReadFile(app / "out" / "a.txt"), "1");
  EXPECT_EQ(ReadFile(app / "out" / "c.txt"), "3");
  EXPECT_NE(engine.Log().find("PAK - Error Extracting All files : "), std::string::npos) << engine.Log();
  EXPECT_NE(engine.Log().find("b.txt"), std::string::npos) << engine.Log();
}

TEST_F(PakMembers, ExtractAllKeepsTheFirstOfTwoEntriesOfOneName) {
  MakeArchive("game.pak", {{"A.TXT", "first"}, {"x\\a.txt", "second"}});
  ASSERT_TRUE(Open("game.pak"));
  // A skipped double is not a failure, so the answer stays true. A.TXT and x\a.txt collide because
  // folder and case are ignored; the log names the one left out.
  EXPECT_TRUE(ExtractAll("out"));
  EXPECT_EQ(ReadFile(app / "out" / "A.TXT"), "first");
  EXPECT_FALSE(fs::exists(app / "out" / "a.txt"));
  EXPECT_NE(engine.Log().find("PAK - Skipped x\\a.txt"), std::string::npos) << engine.Log();
}

TEST_F(PakMembers, OpenUndoesAKilledAddAndRemovesStaleTemporaries) {
  const std::string old = kSp + "a.txt" + kHe + "1";
  Spit(app / "game.pak", old);
  // Leaves the archive as an add that was killed midway would, with old as the state that the next
  // open must restore byte for byte.
  ASSERT_TRUE(KillAnAdd((app / "game.pak").string(), "torn.bin", "half"));
  Spit(app / ".game.pak.tmp-Ab12Cd", std::string(1000, 's'));
  ASSERT_TRUE(Open("game.pak"));
  EXPECT_EQ(ReadFile(app / "game.pak"), old);
  EXPECT_FALSE(fs::exists(app / ".game.pak.undo"));
  EXPECT_FALSE(fs::exists(app / ".game.pak.tmp-Ab12Cd"));
  Spit(app / "torn.bin", "whole");
  // Adding the same name again works only if the undone entry left nothing behind that would count
  // as a duplicate.
  EXPECT_TRUE(Add((app / "torn.bin").string(), "torn.bin"));
  EXPECT_EQ(Stored("game.pak"), (std::vector<std::string>{"a.txt=1", "torn.bin=whole"}));
}

TEST_F(PakMembers, APipeOrDeviceIsNoArchive) {
  MakeArchive("game.pak", {{"a.txt", "1"}});
  ASSERT_TRUE(Open("game.pak"));
  ASSERT_EQ(::mkfifo((app / "pipe.pak").c_str(), 0600), 0);
  // Reading a pipe without a writer would block and /dev/zero has no end, so both must be turned
  // down before their content is read.
  for (const std::string name : {"pipe.pak", "/dev/zero"}) {
    VARIANT_BOOL dialog = VARIANT_FALSE, ok = 5;
    EXPECT_NE(extra->PAK_OpenPAK(Bstr(name).get(), &dialog, Bstr("").get(), Bstr("").get(), &ok), S_OK) << name;
    EXPECT_EQ(Count(), 1);  // the open archive stays
  }
  EXPECT_NE(engine.Log().find("not a regular file"), std::string::npos) << engine.Log();
}

// The dialog is zenity, started without a shell: a stand-in on PATH records its arguments.
class PakDialog : public PakMembers {
 protected:
  void SetUp() override {
    // Runs first because it sets app, under which the script is written.
    PakMembers::SetUp();
    bin = app / "fakebin";
    fs::create_directory(bin);
    // The script writes one argument per line, prints the prepared answer and exits with the
    // prepared code, 0 by default.
    Spit(bin / "zenity",
         "#!/bin/sh\n"
         "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$KV_ZENITY_ARGS\"\n"
         "printf '%s\\n' \"$KV_ZENITY_ANSWER\"\n"
         "exit \"${KV_ZENITY_EXIT:-0}\"\n");
    fs::permissions(bin / "zenity", fs::perms::owner_all);
    oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    // In front of the old PATH, so this zenity is found before an installed one.
    setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);
    // Without a display the dialog is not started at all, as the end of the next test shows.
    setenv("DISPLAY", ":77", 1);
    setenv("KV_ZENITY_ARGS", (app / "args.txt").c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", oldPath.c_str(), 1);
    PakMembers::TearDown();
  }
  // folder goes in and out: the call replaces it with the full path it used.
  std::string Show(const std::string& title, std::string* folder) {
    Bstr f(*folder), r;
    EXPECT_EQ(extra->ShowOpenDialog(Bstr(title).get(), f.ref(), r.put()), S_OK);
    *folder = f.str();
    return r.str();
  }
  fs::path bin;
  std::string oldPath;
};

TEST_F(PakDialog, ShowOpenDialogPassesArgumentsAsTheyAre) {
  // The blanks around the answer must be cut off before the path is returned.
  setenv("KV_ZENITY_ANSWER", "  /home/ann/car.bmp  ", 1);
  std::string folder = "pics";
  // If a shell read this title, it would run touch and leave a file named pwned in the current
  // folder or in AppPath.
  const std::string title = "Pick $(touch pwned) `id`; rm -rf x";
  EXPECT_EQ(Show(title, &folder), "/home/ann/car.bmp");
  EXPECT_EQ(folder, (app / "pics").string());
  EXPECT_EQ(ReadFile(app / "args.txt"),
            "--file-selection\n--title=" + title + "\n--filename=" + (app / "pics").string() + "/\n");
  EXPECT_FALSE(fs::exists("pwned"));
  EXPECT_FALSE(fs::exists(app / "pwned"));

  setenv("KV_ZENITY_EXIT", "1", 1);  // cancel
  // The script still prints its path here, so the exit code decides and not the output.
  EXPECT_EQ(Show("t", &folder), "");
  unsetenv("KV_ZENITY_EXIT");
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  // Removes the record of the earlier calls, so that finding none afterwards proves the program
  // was not run.
  fs::remove(app / "args.txt");
  EXPECT_EQ(Show("t", &folder), "");
  EXPECT_FALSE(fs::exists(app / "args.txt"));  // not even started
}

TEST_F(PakDialog, OpenWithDialogOpensTheChosenArchive) {
  MakeArchive("chosen.pak", {{"a.bmp", "1"}});
  setenv("KV_ZENITY_ANSWER", (app / "chosen.pak").c_str(), 1);
  VARIANT_BOOL dialog = VARIANT_TRUE, ok = VARIANT_FALSE;
  EXPECT_EQ(extra->PAK_OpenPAK(Bstr("").get(), &dialog, Bstr("Open File").get(), Bstr("").get(), &ok), S_OK);
  EXPECT_EQ(ok, VARIANT_TRUE);
  EXPECT_EQ(Count(), 1);
  // With no start folder given, the dialog begins in AppPath. The closing slash makes it a folder
  // and not a file name.
  EXPECT_EQ(ReadFile(app / "args.txt"), "--file-selection\n--title=Open File\n--filename=" + app.string() + "/\n");

  // A chosen name that does not exist, or a cancel, keeps the archive open.
  setenv("KV_ZENITY_ANSWER", (app / "nope.pak").c_str(), 1);
  EXPECT_EQ(extra->PAK_OpenPAK(Bstr("").get(), &dialog, Bstr("Open File").get(), Bstr("").get(), &ok), S_OK);
  EXPECT_EQ(ok, VARIANT_FALSE);
  // Cancel, too, returns S_OK with a false answer and leaves the count at 1.
  setenv("KV_ZENITY_EXIT", "1", 1);
  EXPECT_EQ(extra->PAK_OpenPAK(Bstr("").get(), &dialog, Bstr("Open File").get(), Bstr("").get(), &ok), S_OK);
  unsetenv("KV_ZENITY_EXIT");
  EXPECT_EQ(ok, VARIANT_FALSE);
  EXPECT_EQ(Count(), 1);
  EXPECT_FALSE(fs::exists(app / "nope.pak"));
}

}  // namespace
