// The archive format and its core routines, against real files in a temporary folder.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "internal.h"
#include "pak.h"

namespace fs = std::filesystem;
using pak::HereMarker;
using pak::SplitMarker;

namespace {

// Builds a std::string by length and not up to a NUL, so a view that holds NUL bytes is copied
// whole.
std::string S(std::string_view v) { return std::string(v); }

// A file that cannot be opened gives an empty string, the same as an empty file, so tests that
// need to tell the two apart also check fs::exists.
std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Truncates and writes in place: an existing file keeps its inode and mode, and a symlink is
// followed to its target.
void Spit(const fs::path& p, std::string_view bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

// An entry's data, read from the archive's file.
std::string DataOf(const pak::PakArchive& a, int pos) {
  std::string d;
  // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and do not compile
  // in a function that returns one. After a failed read the caller still gets whatever is in d.
  EXPECT_TRUE(pak::ReadEntryData(a, pos, d)) << pos;
  return d;
}

// Lists "stored=data" in slot order, which can differ from the order in the file once a freed slot
// has been reused. The data is read back through each entry's offset and length, so comparing
// these lists checks the positions in the index as well as the names.
std::vector<std::string> LiveNames(const pak::PakArchive& a) {
  std::vector<std::string> r;
  for (size_t i = 0; i < a.PakIndex.size(); ++i)
    if (!a.PakIndex[i].IsFree()) r.push_back(a.PakIndex[i].StoredName + "=" + DataOf(a, int(i)));
  return r;
}

// Gives each test its own folder and an archive that has a path but is not loaded: tests call
// LoadPakIndex before they append, which also creates the file, or write the bytes themselves with
// Spit first.
class PakFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/kv-pak-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir = tmpl;
    a.PakPath = (dir / "game.pak").string();
    // The lambda holds this fixture's address, so a copy of the archive logs into the same vector.
    a.Log = [this](const std::string& line) { log.push_back(line); };
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string File() { return Slurp(a.PakPath); }
  // Starts from nothing but the path, so the result shows what the file holds and not what `a`
  // remembers. No Log is set, so lines from this load never disturb the counts tests make on
  // `log`.
  pak::PakArchive Reloaded() {
    pak::PakArchive b;
    b.PakPath = a.PakPath;
    EXPECT_TRUE(pak::LoadPakIndex(b));
    return b;
  }

  fs::path dir;
  pak::PakArchive a;
  std::vector<std::string> log;
};

// ---- names and paths ----------------------------------------------------------------------

TEST(PakNames, FileNameOnlyAndExtension) {
  struct Case {
    const char* path;
    const char* name;
    const char* ext;
  } cases[] = {
      {"car.bmp", "car.bmp", "bmp"},
      {"C:\\Pictures\\car.bmp", "car.bmp", "bmp"},
      {"\\home\\ann\\car.bmp", "car.bmp", "bmp"},
      {"/home/ann/Car.BMP", "Car.BMP", "bmp"},
      {"textures\\sub/x.dds", "x.dds", "dds"},
      {"Archive.Tar.GZ", "Archive.Tar.GZ", "gz"},
      {"README", "README", ""},
      {"folder\\", "", ""},
      {"trailing.", "trailing.", ""},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    // Either kind of slash ends a folder part, wherever the path came from: "textures\\sub/x.dds"
    // gives "x.dds", and a path that ends in a separator gives an empty name.
    EXPECT_EQ(pak::FileNameOnly(c.path), c.name) << c.path;
    // Only the text after the last dot counts, in lower case: "Archive.Tar.GZ" gives "gz". No dot,
    // or a dot at the very end, gives an empty extension.
    EXPECT_EQ(pak::FileExtLower(pak::FileNameOnly(c.path)), c.ext) << c.path;
  }
}

TEST(PakNames, PathRules) {
  EXPECT_TRUE(pak::IsAbsolutePath("/a"));
  EXPECT_TRUE(pak::IsAbsolutePath("\\a"));
  EXPECT_FALSE(pak::IsAbsolutePath("a/b"));
  EXPECT_FALSE(pak::IsAbsolutePath(""));
  // A relative path is joined to the base with its backslashes turned into slashes. The next cases
  // show that a base already ending in a slash gets no second one, and that an absolute path
  // ignores the base.
  EXPECT_EQ(pak::ResolvePath("/app", "textures\\car.dds"), "/app/textures/car.dds");
  EXPECT_EQ(pak::ResolvePath("/app/", "x"), "/app/x");
  EXPECT_EQ(pak::ResolvePath("/app", "\\data\\x.pak"), "/data/x.pak");
  EXPECT_EQ(pak::ResolvePath("/", "x"), "/x");
  // The opposite direction: stored names use backslashes, and the leading separator is kept.
  EXPECT_EQ(pak::StoredNameOf("/home/ann/car.bmp"), "\\home\\ann\\car.bmp");
  // The length 7 is given because a plain literal would end at its NUL, and the cut would then
  // have nothing to do.
  EXPECT_EQ(pak::CutAtNul(std::string("abc\0def", 7)), "abc");
  EXPECT_EQ(pak::CutAtNul("abc"), "abc");
  EXPECT_EQ(pak::TrimSpaces("  a b  "), "a b");
  EXPECT_EQ(pak::TrimSpaces("   "), "");
}

TEST(PakNames, SafeEntryNames) {
  // Only the exact names "." and ".." are refused for their dots; "..." and "..x" are ordinary
  // file names.
  for (const char* ok : {"car.bmp", "a", "...", ". x", "..x"}) EXPECT_TRUE(pak::IsSafeEntryName(ok)) << ok;
  for (const char* bad : {"", ".", "..", "a/b", "a\\b", "/etc"}) EXPECT_FALSE(pak::IsSafeEntryName(bad)) << bad;
  EXPECT_FALSE(pak::IsSafeEntryName(std::string("a\0b", 3)));
}

// ---- reading -------------------------------------------------------------------------------

struct ParseCase {
  const char* what;
  std::string contents;
  std::vector<std::string> entries;  // "stored=data" of live slots in order
};

std::string Sp() { return S(SplitMarker); }
std::string He() { return S(HereMarker); }

// An append writes the split marker before its entry, a rewrite writes it after each one. An
// append onto a rewritten file therefore leaves two split markers side by side, and the empty
// piece between them must not become an entry.
TEST(PakParse, Layouts) {
  const ParseCase cases[] = {
      {"empty file", "", {}},
      {"appended", Sp() + "a" + He() + "1" + Sp() + "b" + He() + "22", {"a=1", "b=22"}},
      {"rewritten", "a" + He() + "1" + Sp() + "b" + He() + "22" + Sp(), {"a=1", "b=22"}},
      {"rewritten then appended (adjacent markers)",
       "a" + He() + "1" + Sp() + Sp() + "b" + He() + "2" + Sp() + "c" + He() + "3",
       {"a=1", "b=2", "c=3"}},
      {"no split marker is no archive", "a" + He() + "1", {}},
      {"piece without here marker skipped", Sp() + "junk" + Sp() + "a" + He() + "1", {"a=1"}},
      {"here marker in data cuts it", Sp() + "a" + He() + "12" + He() + "lost" + Sp() + "b" + He() + "2",
       {"a=12", "b=2"}},
      {"split marker in data starts a new piece", Sp() + "a" + He() + "1" + Sp() + "rest", {"a=1"}},
      {"empty name and empty data", Sp() + He() + Sp() + "x" + He(), {"=", "x="}},
      {"duplicates kept", Sp() + "a" + He() + "1" + Sp() + "A" + He() + "2", {"a=1", "A=2"}},
      {"backticks that are not markers", Sp() + "`a`" + He() + "``*[S-P-L-I-T]*`" + Sp(), {"`a`=``*[S-P-L-I-T]*`"}},
      {"marker cut off at end of file", Sp() + "a" + He() + "1`*[S-P-L-I-T", {"a=1`*[S-P-L-I-T"}},
  };
  for (const auto& c : cases) {
    std::vector<pak::PakEntry> index;
    pak::ParsePakIndex(c.contents, index);
    // Even empty contents give an index with a slot in it, a free one, which is why the loop below
    // filters on IsFree.
    ASSERT_FALSE(index.empty()) << c.what;
    std::vector<std::string> got;
    for (const auto& e : index)
      if (!e.IsFree()) got.push_back(e.StoredName + "=" + c.contents.substr(e.Offset, e.Length));
    EXPECT_EQ(got, c.entries) << c.what;
  }
}

TEST(PakParse, EntryFields) {
  std::vector<pak::PakEntry> index;
  pak::ParsePakIndex(Sp() + "C:\\Pictures\\Car.BMP" + He() + "x" + Sp() + "noext" + He() + "y", index);
  ASSERT_EQ(index.size(), 2u);
  // The stored name keeps the whole path and its case, the lookup name keeps the case of the last
  // part, and only the extension is lowered.
  EXPECT_EQ(index[0].StoredName, "C:\\Pictures\\Car.BMP");
  EXPECT_EQ(index[0].LookupName, "Car.BMP");
  EXPECT_EQ(index[0].Extension, "bmp");
  EXPECT_EQ(index[1].Extension, "");
}

// Each search the scan may use (the widest this processor runs, the narrower ones elsewhere)
// finds the first "`*[" wherever it lies against its vectors, past near misses in the same
// vector, and nothing at or past its limit.
TEST(PakParse, EveryMarkerSearchFindsTheFirstStart) {
  // Near misses only: backticks, "`*" without '[', "*[" and "`[" without the star.
  const std::string fill = "`*x``**[`[*`*`a*[b``*]";
  // The plain reference the fast searches are held to. A start counts if its first byte lies
  // before `limit`, even when its other two bytes do not; with no such start the answer is `limit`
  // itself.
  const auto naive = [](const std::string& s, size_t from, size_t limit) {
    for (size_t i = from; i < limit; ++i)
      if (s.compare(i, 3, "`*[") == 0) return i;
    return limit;
  };
  const auto searches = pak::internal::MarkerSearches();
  ASSERT_FALSE(searches.empty());
  // The lengths sit just below, on and just above 16, 32, 64 and 128, so that a search working in
  // blocks ends one byte short, exactly full, or with one byte left over.
  for (size_t limit : {0, 1, 15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 128, 129, 200}) {
    // Runs past the end on purpose: a marker at limit - 1 must be found, one at limit or limit + 1
    // must not.
    for (size_t at = 0; at <= limit + 1; ++at) {
      std::string s;
      while (s.size() < limit + 80) s += fill;
      // Proves that the filler holds no start of its own, also where two copies meet; otherwise
      // the search could stop before the marker placed below. The last place where three bytes fit
      // is size - 3, hence the bound.
      ASSERT_EQ(naive(s, 0, s.size() - 2), s.size() - 2);
      s.replace(at, 3, "`*[");
      // Covers a start at the beginning, starts off any even boundary, and one exactly on the
      // marker, which must then be returned at once.
      for (size_t from : {size_t(0), size_t(1), size_t(17), at}) {
        // from == limit stays in: the range is empty and the answer must be `limit`.
        if (from > limit) continue;
        const size_t want = naive(s, from, limit);
        for (const auto& search : searches)
          EXPECT_EQ(search.Find(s.data(), from, limit), want)
              << search.Name << ": limit " << limit << ", marker at " << at << ", from " << from;
      }
    }
  }
}

// Entries whose lookup name is empty (a stored name that is empty or ends in a separator) are
// entries all the same: counted, kept by a rewrite, never found by a name, never reused.
TEST_F(PakFile, EntriesWithAnEmptyLookupNameAreKept) {
  Spit(a.PakPath, Sp() + "dir\\" + He() + "0" + Sp() + "a" + He() + "1" + Sp() + He() + "none" + Sp() + "b" + He() + "2");
  ASSERT_TRUE(pak::LoadPakIndex(a));
  EXPECT_FALSE(a.ReadOnly());
  ASSERT_EQ(a.PakIndex.size(), 4u);
  EXPECT_FALSE(a.PakIndex[0].IsFree());
  EXPECT_EQ(pak::LiveCount(a), 4);
  // With no free slot the result is one past the last, here 4 for four entries in slots 0 to 3.
  EXPECT_EQ(pak::FirstFreeSlot(a), 4);
  EXPECT_EQ(pak::FindForDelete(a, ""), -1);
  EXPECT_EQ(pak::FindForExtract(a, ""), -1);
  EXPECT_FALSE(pak::IsShadowed(a, 0));
  pak::FreeSlot(a, pak::FindForDelete(a, "a"));
  ASSERT_TRUE(pak::RewritePak(a));
  EXPECT_EQ(File(), "dir\\" + He() + "0" + Sp() + He() + "none" + Sp() + "b" + He() + "2" + Sp());
  // In memory "c" may go into the slot that "a" left, but its bytes go to the end of the file, so
  // the reload lists it last.
  ASSERT_TRUE(pak::AppendEntry(a, "c", "3"));
  EXPECT_EQ(LiveNames(Reloaded()), (std::vector<std::string>{"dir\\=0", "=none", "b=2", "c=3"}));
}

TEST_F(PakFile, MissingArchiveIsCreatedEmptyAndLoadsAsOneFreeSlot) {
  ASSERT_FALSE(fs::exists(a.PakPath));
  ASSERT_TRUE(pak::LoadPakIndex(a));
  EXPECT_TRUE(fs::exists(a.PakPath));
  EXPECT_EQ(fs::file_size(a.PakPath), 0u);
  ASSERT_EQ(a.PakIndex.size(), 1u);
  EXPECT_TRUE(a.PakIndex[0].IsFree());
  EXPECT_EQ(pak::LiveCount(a), 0);
}

TEST_F(PakFile, UnreadableArchiveFailsWithLogLine) {
  fs::create_directory(a.PakPath);  // a folder where the archive should be
  // Stale slots from an earlier load: the failed load must drop them and leave one slot, not keep
  // entries that belong to no readable file.
  a.PakIndex.resize(3);
  EXPECT_FALSE(pak::LoadPakIndex(a));
  EXPECT_EQ(a.PakIndex.size(), 1u);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("game.pak"), std::string::npos);
}

TEST(PakFiles, ReadExistingFileNeverCreates) {
  // `out` starts filled to show that a failed read clears it, and the process id keeps the path
  // apart from other runs.
  std::string out = "stale", missing = "/tmp/kv-pak-no-such-file-" + std::to_string(::getpid());
  std::vector<std::string> lines;
  EXPECT_FALSE(pak::ReadExistingFile(missing, out, [&](const std::string& l) { lines.push_back(l); }));
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(fs::exists(missing));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(missing), std::string::npos);
}

// ---- writing -------------------------------------------------------------------------------

TEST_F(PakFile, AppendToNewArchiveWritesOneEntry) {
  ASSERT_TRUE(pak::LoadPakIndex(a));
  ASSERT_TRUE(pak::AppendEntry(a, "car.bmp", "DATA"));
  EXPECT_EQ(File(), Sp() + "car.bmp" + He() + "DATA");
  EXPECT_EQ(a.PakIndex.size(), 1u);  // the free slot was taken
  EXPECT_EQ(LiveNames(Reloaded()), std::vector<std::string>{"car.bmp=DATA"});
}

TEST_F(PakFile, DeletingTheOnlyEntryLeavesAnEmptyFile) {
  ASSERT_TRUE(pak::LoadPakIndex(a));
  ASSERT_TRUE(pak::AppendEntry(a, "car.bmp", "DATA"));
  // Frees the slot in memory only; the file still holds the entry until RewritePak. The name is in
  // capitals because lookups ignore case.
  pak::FreeSlot(a, pak::FindForDelete(a, "CAR.BMP"));
  ASSERT_TRUE(pak::RewritePak(a));
  EXPECT_TRUE(fs::exists(a.PakPath));
  // With no live entry left the rewrite writes no marker either, so the file looks like a newly
  // created one.
  EXPECT_EQ(fs::file_size(a.PakPath), 0u);
  EXPECT_EQ(a.PakIndex.size(), 1u);
  EXPECT_EQ(Reloaded().PakIndex.size(), 1u);
}

TEST_F(PakFile, AppendsAndRewriteMixed) {
  ASSERT_TRUE(pak::LoadPakIndex(a));
  for (auto n : {"a", "b", "c"}) ASSERT_TRUE(pak::AppendEntry(a, n, std::string(n) + "-data"));
  pak::FreeSlot(a, pak::FindForDelete(a, "a"));
  ASSERT_TRUE(pak::RewritePak(a));
  EXPECT_EQ(File(), "b" + He() + "b-data" + Sp() + "c" + He() + "c-data" + Sp());
  EXPECT_EQ(a.PakIndex.size(), 3u);  // freed slot stays

  // The freed slot is reused in memory; the file keeps the new entry at its end.
  ASSERT_TRUE(pak::AppendEntry(a, "d", "d-data"));
  EXPECT_EQ(a.PakIndex[0].LookupName, "d");
  EXPECT_EQ(File(), "b" + He() + "b-data" + Sp() + "c" + He() + "c-data" + Sp() + Sp() + "d" + He() + "d-data");
  EXPECT_EQ(LiveNames(Reloaded()), (std::vector<std::string>{"b=b-data", "c=c-data", "d=d-data"}));

  // A rewrite writes index order.
  ASSERT_TRUE(pak::RewritePak(a));
  // "d" took slot 0, so it now comes first in the file too, where the reload before the rewrite
  // gave b, c, d.
  EXPECT_EQ(LiveNames(Reloaded()), (std::vector<std::string>{"d=d-data", "b=b-data", "c=c-data"}));
}

TEST_F(PakFile, EveryByteValueSurvives) {
  std::string bytes;
  // Three rounds, 768 bytes, so that 255 is also followed by 0 at the seams.
  for (int round = 0; round < 3; ++round)
    for (int b = 0; b < 256; ++b) bytes.push_back(char(b));
  // The append of "last" puts a real split marker directly behind these bytes, so the scan must
  // reject the near miss and still find the marker that starts right after it.
  bytes += "`*[S-P-L-I-T]*`";  // almost a marker, at the very end
  ASSERT_TRUE(pak::LoadPakIndex(a));
  ASSERT_TRUE(pak::AppendEntry(a, "first", "x"));
  ASSERT_TRUE(pak::AppendEntry(a, "bytes.bin", bytes));
  ASSERT_TRUE(pak::AppendEntry(a, "last", "y"));
  pak::PakArchive b = Reloaded();
  int pos = pak::FindForExtract(b, "bytes.bin");
  ASSERT_GE(pos, 0);
  EXPECT_EQ(DataOf(b, pos), bytes);
  ASSERT_TRUE(pak::ExtractEntryInto(b, pos, dir.string()));
  EXPECT_EQ(Slurp(dir / "bytes.bin"), bytes);

  // And through a rewrite too.
  pak::FreeSlot(b, pak::FindForDelete(b, "first"));
  ASSERT_TRUE(pak::RewritePak(b));
  // Slot 0, because "first" is gone from the file and a reload numbers the entries from the start
  // again.
  EXPECT_EQ(DataOf(Reloaded(), 0), bytes);
}

TEST_F(PakFile, MarkersOrEmptyNamesAreRefused) {
  struct Case {
    const char* what;
    std::string name, data;
  } cases[] = {
      {"here marker in data", "h.bin", "a" + He() + "b"},
      {"split marker in data", "s.bin", Sp()},
      {"marker in name", "x" + Sp() + ".bin", "d"},
      {"name with no file name", "folder\\", "d"},
      {"empty name", "", "d"},
  };
  ASSERT_TRUE(pak::LoadPakIndex(a));
  ASSERT_TRUE(pak::AppendEntry(a, "keep", "k"));
  const std::string before = File();
  for (const auto& c : cases) {
    log.clear();
    EXPECT_FALSE(pak::AppendEntry(a, c.name, c.data)) << c.what;
    ASSERT_EQ(log.size(), 1u) << c.what;
    // Searching for an empty string succeeds in any text, so the check would prove nothing for the
    // empty name.
    if (!c.name.empty()) {
      EXPECT_NE(log[0].find(c.name), std::string::npos) << c.what;
    }
  }
  // One comparison after the loop covers all the refusals, since any byte written by one of them
  // would still be there.
  EXPECT_EQ(File(), before);
  EXPECT_EQ(pak::LiveCount(a), 1);
}

// A write that stops half way (here: the file size limit) takes the half entry back out.
TEST_F(PakFile, FailedAppendLeavesTheFileAsItWas) {
  ASSERT_TRUE(pak::LoadPakIndex(a));
  ASSERT_TRUE(pak::AppendEntry(a, "keep", "k"));
  const std::string before = File();
  // The limit is set in a child because it holds for a whole process, and an ordinary process
  // cannot raise a hard limit again.
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // By default this signal kills the process at the limit. Ignored, the write fails with an
    // error instead, and AppendEntry gets the chance to clean up.
    std::signal(SIGXFSZ, SIG_IGN);
    // Leaves room for 100 bytes after the old end while the entry brings 100000, so the append
    // cannot finish.
    rlimit lim{rlim_t(before.size() + 100), rlim_t(before.size() + 100)};
    ::setrlimit(RLIMIT_FSIZE, &lim);
    // The child reports through its exit code, 0 for the expected failure and 3 for a success, and
    // leaves by _exit so that it never runs TearDown on the folder the parent still uses.
    bool ok = pak::AppendEntry(a, "big.bin", std::string(100000, 'z'));
    ::_exit(ok ? 3 : 0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(File(), before);
}

TEST_F(PakFile, RewriteOfAMissingArchiveFailsAndKeepsIndex) {
  ASSERT_TRUE(pak::LoadPakIndex(a));
  ASSERT_TRUE(pak::AppendEntry(a, "a", "1"));
  // Moving the folder takes away both the archive and the place beside it. The next check is an
  // EXPECT, so the folder is moved back even if it fails, and TearDown finds it.
  fs::rename(dir, dir.string() + "-moved");
  EXPECT_FALSE(pak::DeleteEntryAt(a, 0));
  fs::rename(dir.string() + "-moved", dir);
  EXPECT_EQ(log.size(), 1u);
  // The slot is still live and its offset still fits the file, so a failed delete has not left the
  // index ahead of the disk.
  EXPECT_EQ(DataOf(a, 0), "1");
}

TEST_F(PakFile, RewriteKeepsPermissionsAndReplacesTheFileBehindASymlink) {
  ASSERT_TRUE(pak::LoadPakIndex(a));
  ASSERT_TRUE(pak::AppendEntry(a, "a", "1"));
  ASSERT_TRUE(pak::AppendEntry(a, "b", "2"));
  ::chmod(a.PakPath.c_str(), 0640);
  fs::create_symlink(a.PakPath, dir / "link.pak");
  pak::PakArchive l;
  // This archive is opened through the link. A rename onto the link's own name would replace the
  // link and leave game.pak with the old bytes; the checks below rule out both.
  l.PakPath = (dir / "link.pak").string();
  ASSERT_TRUE(pak::LoadPakIndex(l));
  pak::FreeSlot(l, pak::FindForDelete(l, "a"));
  ASSERT_TRUE(pak::RewritePak(l));
  EXPECT_TRUE(fs::is_symlink(dir / "link.pak"));
  EXPECT_EQ(File(), "b" + He() + "2" + Sp());
  EXPECT_EQ(fs::status(a.PakPath).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
}

// ---- lookups and extraction ----------------------------------------------------------------

TEST_F(PakFile, Lookups) {
  ASSERT_TRUE(pak::LoadPakIndex(a));
  ASSERT_TRUE(pak::AppendEntry(a, "C:\\Pictures\\car.bmp", "1"));
  ASSERT_TRUE(pak::AppendEntry(a, " spaced.txt ", "2"));
  ASSERT_TRUE(pak::AppendEntry(a, "textures\\Car.BMP", "3"));  // a duplicate lookup name
  struct Case {
    const char* wanted;
    // The expected slots, -1 for none. A wanted path that starts with either slash is cut to its
    // file name, but "textures\\car.bmp" is not and finds nothing. The two searches differ on
    // spaces: extraction matches the entry's name without its outer spaces, so "spaced.txt" finds
    // slot 1, while deletion needs the spaces as stored.
    int extract, del;
  } cases[] = {
      {"car.bmp", 0, 0},          {"CAR.bmp", 0, 0},         {"/x/y/car.bmp", 0, 0},
      {"\\x\\car.bmp", 0, 0},     {"textures\\car.bmp", -1, -1}, {"spaced.txt", 1, -1},
      {" spaced.txt ", -1, 1},    {"nothing", -1, -1},       {"", -1, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pak::FindForExtract(a, c.wanted), c.extract) << c.wanted;
    EXPECT_EQ(pak::FindForDelete(a, c.wanted), c.del) << c.wanted;
  }
  // Compares by file name alone, so a different folder or case still counts as a duplicate, while
  // a longer name that merely starts the same does not.
  EXPECT_TRUE(pak::IsDuplicate(a, "D:\\other\\CAR.bmp"));
  EXPECT_TRUE(pak::IsDuplicate(a, "/home/ann/car.bmp"));
  EXPECT_FALSE(pak::IsDuplicate(a, "car.bmp.bak"));
  pak::FreeSlot(a, 0);
  EXPECT_EQ(pak::FindForExtract(a, "car.bmp"), 2);  // next one found once the first is gone
}

TEST_F(PakFile, ExtractionNeverLeavesTheTargetFolder) {
  // Names such as these come only from damaged or hostile files.
  Spit(a.PakPath, Sp() + ".." + He() + "up" + Sp() + "." + He() + "here" + Sp() + "ok.txt" + He() + "fine" + Sp() +
                      std::string("nul\0.txt", 8) + He() + "n");
  ASSERT_TRUE(pak::LoadPakIndex(a));
  // The target lies inside the test's own folder, so that a step up through ".." would still land
  // where TearDown cleans.
  fs::create_directory(dir / "out");
  const std::string out = (dir / "out").string();
  for (int i = 0; i < 4; ++i) {
    bool ok = pak::ExtractEntryInto(a, i, out);
    // Slot 2 is "ok.txt"; the other three, "..", "." and the name with a NUL in it, must fail.
    EXPECT_EQ(ok, i == 2) << a.PakIndex[size_t(i)].LookupName;
  }
  EXPECT_EQ(Slurp(dir / "out" / "ok.txt"), "fine");
  EXPECT_FALSE(fs::exists(dir / "up"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "out"), fs::directory_iterator()), 1);
}

TEST_F(PakFile, ExtractionReplacesASymlinkInsteadOfWritingThroughIt) {
  Spit(dir / "outside.txt", "precious");
  fs::create_directory(dir / "out");
  // Opening this name for writing would follow the link and overwrite outside.txt, so the
  // extraction has to put a new file in the link's place.
  fs::create_symlink(dir / "outside.txt", dir / "out" / "ok.txt");
  ASSERT_TRUE(pak::LoadPakIndex(a));
  ASSERT_TRUE(pak::AppendEntry(a, "ok.txt", "new"));
  ASSERT_TRUE(pak::ExtractEntryInto(a, 0, (dir / "out").string()));
  EXPECT_EQ(Slurp(dir / "outside.txt"), "precious");
  EXPECT_FALSE(fs::is_symlink(dir / "out" / "ok.txt"));
  EXPECT_EQ(Slurp(dir / "out" / "ok.txt"), "new");
}

// ---- a rewrite stopped at any point leaves the old archive or the new one, whole ------------

class PakCrash : public PakFile {
 protected:
  // Archive with a few large entries so a rewrite takes a while.
  void Build() {
    ASSERT_TRUE(pak::LoadPakIndex(a));
    // Eight entries of 1 MiB, "e0" filled with 'a' up to "e7" filled with 'h', so a mix-up of data
    // shows. A failed ASSERT here leaves only Build, not the test that called it.
    for (int i = 0; i < 8; ++i)
      ASSERT_TRUE(pak::AppendEntry(a, "e" + std::to_string(i), std::string(1 << 20, char('a' + i))));
    oldBytes = File();
    // Freeing slot 3 in a copy gives the list a finished rewrite should leave, seven entries,
    // while `a` and the file keep all eight.
    pak::PakArchive b = a;
    pak::FreeSlot(b, 3);
    newEntries = LiveNames(b);
    oldEntries = LiveNames(a);
  }
  // Runs a rewrite without entry 3 in a child process; `inChild` runs first there.
  int RewriteInChild(void (*inChild)()) {
    // Does not wait: the caller must call waitpid on the result. The hook and the freed slot exist
    // only in the child's memory, so the parent's `a` still has its eight entries.
    pid_t pid = ::fork();
    if (pid == 0) {
      if (inChild) inChild();
      pak::FreeSlot(a, 3);
      pak::RewritePak(a);
      ::_exit(0);
    }
    return pid;
  }
  void ExpectOldOrNew(const char* when, bool* sawNew = nullptr) {
    // Compares entries and not bytes, because a finished rewrite lays its markers out differently
    // from the appends. The reload is also the next open after the kill, with whatever cleaning up
    // that does.
    auto now = LiveNames(Reloaded());
    bool isNew = now == newEntries;
    EXPECT_TRUE(now == oldEntries || isNew) << when;
    if (sawNew) *sawNew = isNew;
  }
  std::string oldBytes;
  std::vector<std::string> oldEntries, newEntries;
};

TEST_F(PakCrash, KilledAtEachStep) {
  Build();
  struct Case {
    void (*hook)(const char*);
    // The rename is the dividing point: a kill before it leaves the old archive under the name, a
    // kill after it the new one.
    bool expectNew;
  } cases[] = {
      {[](const char* s) { if (std::string_view(s) == "temp-written") ::raise(SIGKILL); }, false},
      {[](const char* s) { if (std::string_view(s) == "synced") ::raise(SIGKILL); }, false},
      {[](const char* s) { if (std::string_view(s) == "renamed") ::raise(SIGKILL); }, true},
  };
  // Static because RewriteInChild takes a plain function pointer: a lambda that captures does not
  // convert to one, but it may use a static without capturing it.
  static void (*hook)(const char*) = nullptr;
  for (const auto& c : cases) {
    // Each round starts from the old bytes, as a round killed after the rename leaves the new
    // ones, and the load that follows makes the index match the file just written.
    Spit(a.PakPath, oldBytes);
    ASSERT_TRUE(pak::LoadPakIndex(a));
    hook = c.hook;
    int pid = RewriteInChild([] { pak::detail::RewriteStageHook = hook; });
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A normal exit would mean that the stage was never reported and the round tested nothing.
    ASSERT_TRUE(WIFSIGNALED(status));
    bool isNew = false;
    ExpectOldOrNew("stage kill", &isNew);
    EXPECT_EQ(isNew, c.expectNew);
  }
}

// Killed part way through the copy, after a chosen number of its pieces (the copy's progress
// reports each one), so every kill lands inside the rewrite: always the old archive.
TEST_F(PakCrash, KilledPartWayThroughTheCopy) {
  Build();
  static uint64_t killAt = 0;
  static pak::Progress progress;
  progress.Report = [](uint64_t done, uint64_t total) {
    // Fires at the first report that reaches killAt, so the kill falls on the end of a copied
    // piece, at or after the chosen byte.
    if (done >= killAt || done == total) ::raise(SIGKILL);
  };
  const uint64_t total = 7 << 20;  // the seven entries that stay, 1 MiB each
  // The total is 7340032 bytes: an eighth, 917504, is still inside the first entry copied, and
  // half plus one, 3670017, is inside the fourth.
  for (uint64_t at : {uint64_t(1), total / 8, total / 2 + 1, total - 1, total}) {
    SCOPED_TRACE("killed once " + std::to_string(at) + " of " + std::to_string(total) + " bytes are copied");
    Spit(a.PakPath, oldBytes);
    ASSERT_TRUE(pak::LoadPakIndex(a));
    killAt = at;
    pid_t pid = ::fork();
    if (pid == 0) {
      pak::FreeSlot(a, 3);
      pak::RewritePak(a, progress);
      ::_exit(0);  // never reached: the last piece is reported before the rename
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    // Starts as true so that the check below fails unless ExpectOldOrNew really sets it.
    bool isNew = true;
    ExpectOldOrNew("copy kill", &isNew);
    EXPECT_FALSE(isNew);
    EXPECT_EQ(File(), oldBytes);
    std::vector<std::string> left;  // the next open removed the temporary file
    // Must come after ExpectOldOrNew, whose reload does the removing; listed earlier, the folder
    // could still show the temporary file.
    for (const auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"game.pak"});
  }
}

}  // namespace
