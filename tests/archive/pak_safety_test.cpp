// The archive core never loses data: files that are not clean archives open read-only, writes
// refuse a file that changed on disk, a killed append is undone by the next open, stale
// temporaries are removed, extraction never replaces the archive, a cancel changes nothing.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <csignal>
#include <string>
#include <vector>

#include "pak_test_util.h"

using namespace paktest;

namespace {

class Safety : public ::testing::Test {
 protected:
  void SetUp() override {
    a.PakPath = (tmp.path() / "game.pak").string();
    a.Log = [this](const std::string& line) { log.push_back(line); };
  }
  std::string File() const { return Slurp(a.PakPath); }
  std::string Log() const {
    std::string all;
    for (const auto& l : log) all += l + "\n";
    return all;
  }
  std::vector<std::string> Live(const pak::PakArchive& x) {
    std::vector<std::string> r;
    for (size_t i = 0; i < x.PakIndex.size(); ++i) {
      if (x.PakIndex[i].IsFree()) continue;
      std::string d;
      EXPECT_TRUE(pak::ReadEntryData(x, int(i), d));
      r.push_back(x.PakIndex[i].StoredName + "=" + d);
    }
    return r;
  }
  pak::PakArchive Reloaded() {
    pak::PakArchive b;
    b.PakPath = a.PakPath;
    EXPECT_TRUE(pak::LoadPakIndex(b));
    return b;
  }

  TempDir tmp;
  pak::PakArchive a;
  std::vector<std::string> log;
};

// ---- what a clean archive is ---------------------------------------------------------------

TEST(PakClean, ParseSaysWhyAFileIsNotClean) {
  using P = pak::PakProblem;
  struct Case {
    const char* what;
    std::string contents;
    P problem;
  } cases[] = {
      {"empty", "", P::None},
      {"appended", Appended({{"a", "1"}, {"b", "2"}}), P::None},
      {"rewritten", "a" + kHe + "1" + kSp + "b" + kHe + "2" + kSp, P::None},
      {"rewritten then appended", "a" + kHe + "1" + kSp + kSp + "b" + kHe + "2", P::None},
      {"only markers", kSp + kSp, P::None},
      {"empty name is a free slot", Appended({{"dir\\", "0"}, {"b", "2"}}), P::None},
      {"a text document", std::string(58, 't'), P::BytesBeforeFirstMarker},
      {"a name marker but no split", "a" + kHe + "1", P::BytesBeforeFirstMarker},
      {"bytes before the first marker", "junk" + Appended({{"a", "1"}}), P::BytesBeforeFirstMarker},
      {"a piece without a name marker", Appended({{"a", "1"}}) + kSp + "junk" + Appended({{"b", "2"}}),
       P::PieceWithoutName},
      {"split marker in data leaves a tail", Appended({{"a", "1"}}) + kSp + "tail", P::PieceWithoutName},
      {"an entry cut by a name marker", Appended({{"a", "12" + kHe + "34"}, {"b", "2"}}), P::EntryCutByMarker},
  };
  for (const auto& c : cases) {
    std::vector<pak::PakEntry> index;
    const pak::PakParse p = pak::ParsePakIndex(c.contents, index);
    EXPECT_EQ(p.Problem, c.problem) << c.what;
    EXPECT_EQ(pak::ProblemText(p).empty(), c.problem == P::None) << c.what;
  }
}

TEST_F(Safety, AFileThatIsNotCleanOpensReadOnlyAndRefusesWrites) {
  const std::string cases[] = {
      "This is a plain text document, 58 bytes long, no archive.",
      "junk" + Appended({{"a", "1"}, {"b", "2"}}),
      Appended({{"a", "1"}}) + kSp + "junk" + Appended({{"b", "2"}}),
      Appended({{"a", "12" + kHe + "34"}, {"b", "2"}}),
  };
  for (const auto& bytes : cases) {
    log.clear();
    Spit(a.PakPath, bytes);
    ASSERT_TRUE(pak::LoadPakIndex(a));
    EXPECT_TRUE(a.ReadOnly());
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("read-only"), std::string::npos) << log[0];
    EXPECT_FALSE(pak::AppendEntry(a, "c", "3"));
    if (const int live = pak::FindForDelete(a, "a"); live >= 0) {
      EXPECT_FALSE(pak::DeleteEntryAt(a, live));
    }
    EXPECT_FALSE(pak::RewritePak(a));
    EXPECT_EQ(File(), bytes) << "nothing may be lost";
    EXPECT_NE(Log().find("is open read-only because"), std::string::npos) << Log();
  }
}

TEST_F(Safety, PathsThatAreNoRegularFileAreRefusedWithoutReading) {
  const auto fifo = tmp.path() / "pipe.pak";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directory(tmp.path() / "folder.pak");
  for (const std::string& path : {fifo.string(), (tmp.path() / "folder.pak").string(), std::string("/dev/zero")}) {
    log.clear();
    a.PakPath = path;
    EXPECT_FALSE(pak::LoadPakIndex(a)) << path;  // a pipe must not block, /dev/zero not grow
    ASSERT_EQ(log.size(), 1u) << path;
    EXPECT_NE(log[0].find(path), std::string::npos);
    EXPECT_EQ(a.PakIndex.size(), 1u);
  }
}

TEST_F(Safety, MoreThanTheCapOpensReadOnlyWithTheFirstEntries) {
  std::string bytes;
  for (int i = 0; i < 40000; ++i) bytes += kSp + "e" + std::to_string(i) + kHe + "d";
  Spit(a.PakPath, bytes);
  ASSERT_TRUE(pak::LoadPakIndex(a));
  EXPECT_EQ(a.PakIndex.size(), size_t(pak::MaxEntries));
  EXPECT_EQ(pak::LiveCount(a), pak::MaxEntries);
  EXPECT_EQ(a.Parse.Problem, pak::PakProblem::TooManyEntries);
  EXPECT_EQ(a.Parse.Entries, 40000u);
  EXPECT_NE(pak::ProblemText(a.Parse).find("40000"), std::string::npos);
  EXPECT_EQ(a.PakIndex.back().LookupName, "e32766");
  EXPECT_FALSE(pak::DeleteEntryAt(a, 0));
  EXPECT_EQ(File(), bytes);
}

// The file is read in pieces: a marker may fall across any piece's edge. Whatever the offset,
// reading the file gives the index that parsing its bytes in memory gives.
TEST_F(Safety, MarkersAcrossTheReadersPiecesAreFound) {
  for (size_t edge : {size_t(256) << 10, size_t(512) << 10}) {
    for (size_t shift = 0; shift < 40; ++shift) {
      // First entry's data ends `shift` bytes before or after the edge, near-markers around.
      const size_t head = kSp.size() + 1 + kHe.size();
      std::string data(edge - head - 20 + shift, 'd');
      data.replace(data.size() - 15, 15, kSp.substr(0, 15));
      const std::string bytes = kSp + "a" + kHe + data + kSp + "b" + kHe + "`*[" + kSp + "c" + kHe + "x" + kHe + "y";
      Spit(a.PakPath, bytes);
      ASSERT_TRUE(pak::LoadPakIndex(a));
      std::vector<pak::PakEntry> mem;
      const pak::PakParse p = pak::ParsePakIndex(bytes, mem);
      ASSERT_EQ(a.PakIndex.size(), mem.size()) << shift;
      for (size_t i = 0; i < mem.size(); ++i) {
        EXPECT_EQ(a.PakIndex[i].StoredName, mem[i].StoredName) << shift;
        EXPECT_EQ(a.PakIndex[i].Offset, mem[i].Offset) << shift;
        EXPECT_EQ(a.PakIndex[i].Length, mem[i].Length) << shift;
      }
      EXPECT_EQ(a.Parse.Problem, p.Problem);
      EXPECT_EQ(a.Parse.Problem, pak::PakProblem::EntryCutByMarker);
      EXPECT_EQ(Live(a), (std::vector<std::string>{"a=" + data, "b=`*[", "c=x"})) << shift;
    }
  }
  // A name longer than a piece is read whole.
  const std::string name(600 << 10, 'n');
  Spit(a.PakPath, Appended({{"a", "1"}, {name, "2"}}));
  ASSERT_TRUE(pak::LoadPakIndex(a));
  EXPECT_EQ(Live(a), (std::vector<std::string>{"a=1", name + "=2"}));
}

// ---- the file changed by another program between open and write ---------------------------

TEST_F(Safety, AFileChangedOnDiskIsNeverWrittenOver) {
  struct Case {
    const char* what;
    void (*change)(const std::string& path);
  } cases[] = {
      {"appended by another tool",
       [](const std::string& p) {
         pak::PakArchive o;
         o.PakPath = p;
         ASSERT_TRUE(pak::LoadPakIndex(o));
         ASSERT_TRUE(pak::AppendEntry(o, "other", "theirs"));
       }},
      {"rewritten by another tool",
       [](const std::string& p) {
         pak::PakArchive o;
         o.PakPath = p;
         ASSERT_TRUE(pak::LoadPakIndex(o));
         ASSERT_TRUE(pak::DeleteEntryAt(o, 1));
       }},
      {"cut short", [](const std::string& p) { ASSERT_EQ(::truncate(p.c_str(), 20), 0); }},
      {"touched", [](const std::string& p) {
         timespec t[2] = {{1, 0}, {1, 0}};
         ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), t, 0), 0);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Spit(a.PakPath, Appended({{"a", "AAAA"}, {"b", "BBBB"}}));
    ASSERT_TRUE(pak::LoadPakIndex(a));
    c.change(a.PakPath);
    const std::string theirs = File();
    log.clear();
    EXPECT_FALSE(pak::AppendEntry(a, "c", "3"));
    EXPECT_FALSE(pak::DeleteEntryAt(a, 0));
    EXPECT_FALSE(pak::ExtractEntryTo(a, 0, (tmp.path() / "out").string()));
    EXPECT_EQ(File(), theirs);
    EXPECT_FALSE(fs::exists(tmp.path() / "out"));
    EXPECT_EQ(log.size(), 3u);
    EXPECT_NE(Log().find("changed on disk"), std::string::npos) << Log();
    EXPECT_EQ(pak::LiveCount(a), 2);  // the index keeps what it had
  }
}

// ---- nothing to delete, extraction onto the archive -----------------------------------------

TEST_F(Safety, ADeleteWithNothingToDeleteLeavesTheFileAlone) {
  Spit(a.PakPath, Appended({{"a", "1"}}));
  ASSERT_TRUE(pak::LoadPakIndex(a));
  struct stat before {}, after {};
  ::stat(a.PakPath.c_str(), &before);
  EXPECT_TRUE(pak::DeleteEntryAt(a, -1));
  EXPECT_TRUE(pak::DeleteEntryAt(a, 7));
  ::stat(a.PakPath.c_str(), &after);
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(File(), Appended({{"a", "1"}}));
}

TEST_F(Safety, ExtractionNeverReplacesTheArchiveItself) {
  Spit(a.PakPath, Appended({{"game.pak", "entry bytes"}, {"b.txt", "bee"}}));
  const std::string bytes = File();
  fs::create_symlink(a.PakPath, tmp.path() / "link.pak");
  fs::create_hard_link(a.PakPath, tmp.path() / "hard.pak");
  ASSERT_TRUE(pak::LoadPakIndex(a));
  const std::string dir = tmp.path().string();
  for (const std::string& target : {a.PakPath, dir + "/./game.pak", dir + "/../" + tmp.path().filename().string() + "/game.pak",
                                   dir + "/link.pak", dir + "/hard.pak"}) {
    log.clear();
    EXPECT_TRUE(pak::IsArchiveItself(a, target)) << target;
    EXPECT_FALSE(pak::ExtractEntryTo(a, 0, target)) << target;
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("open archive itself"), std::string::npos);
  }
  EXPECT_FALSE(pak::ExtractEntryInto(a, 0, dir));
  EXPECT_TRUE(pak::ExtractEntryInto(a, 1, dir));
  EXPECT_EQ(File(), bytes);
  EXPECT_TRUE(fs::is_symlink(tmp.path() / "link.pak"));
  fs::create_directory(tmp.path() / "out");
  EXPECT_FALSE(pak::IsArchiveItself(a, dir + "/out/game.pak"));
  EXPECT_TRUE(pak::ExtractEntryInto(a, 0, dir + "/out"));
  EXPECT_EQ(Slurp(tmp.path() / "out" / "game.pak"), "entry bytes");
}

// ---- cancel ----------------------------------------------------------------------------------

TEST_F(Safety, ACancelLeavesEveryFileAsItWas) {
  const std::string big(6 << 20, 'x');
  ASSERT_TRUE(pak::LoadPakIndex(a));
  ASSERT_TRUE(pak::AppendEntry(a, "big.bin", big));
  ASSERT_TRUE(pak::AppendEntry(a, "small", "s"));
  const std::string before = File();
  const std::vector<pak::PakEntry> index = a.PakIndex;
  std::atomic<bool> cancel{false};
  int reports = 0;
  pak::Progress p;
  p.Cancel = &cancel;
  p.Report = [&](uint64_t done, uint64_t total) {
    ++reports;
    EXPECT_LE(done, total);
    cancel = true;  // the user presses Cancel once work has begun
  };
  Spit(tmp.path() / "src.bin", big);
  fs::create_directory(tmp.path() / "out");
  Spit(tmp.path() / "out" / "big.bin", "older");

  struct Case {
    const char* what;
    std::function<bool()> run;
  } cases[] = {
      {"add", [&] { return pak::AppendFile(a, "added.bin", (tmp.path() / "src.bin").string(), p); }},
      {"delete", [&] { return pak::DeleteEntryAt(a, 1, p); }},
      {"extract", [&] { return pak::ExtractEntryInto(a, 0, (tmp.path() / "out").string(), p); }},
  };
  for (const auto& c : cases) {
    cancel = false;
    reports = 0;
    EXPECT_FALSE(c.run()) << c.what;
    EXPECT_GE(reports, 1) << c.what;
    EXPECT_EQ(File(), before) << c.what;
    EXPECT_EQ(a.PakIndex.size(), index.size()) << c.what;
    EXPECT_EQ(pak::LiveCount(a), 2) << c.what;
    EXPECT_EQ(Slurp(tmp.path() / "out" / "big.bin"), "older") << c.what;
    EXPECT_EQ(Names(tmp.path()), (std::vector<std::string>{"game.pak", "out", "src.bin"})) << c.what;
  }
  EXPECT_TRUE(log.empty()) << Log();
}

// ---- the write lock -------------------------------------------------------------------------

// A writer that finds another one at work waits (here not at all) and then refuses, saying so;
// the file stays as it was.
TEST_F(Safety, AWriteRefusesWhileAnotherProgramWrites) {
  const std::string bytes = Appended({{"a", "1"}, {"b", "2"}});
  Spit(a.PakPath, bytes);
  ASSERT_TRUE(pak::LoadPakIndex(a));
  a.LockWaitMs = 0;
  int other = ::open(a.PakPath.c_str(), O_RDONLY);
  ASSERT_EQ(::flock(other, LOCK_EX), 0);
  const std::function<bool()> writes[] = {
      [&] { return pak::AppendEntry(a, "c", "3"); },
      [&] { return pak::DeleteEntryAt(a, pak::FindForDelete(a, "a")); },
  };
  for (const auto& w : writes) {
    log.clear();
    EXPECT_FALSE(w());
    EXPECT_NE(Log().find("another program is writing to"), std::string::npos) << Log();
    EXPECT_EQ(File(), bytes);
  }
  ::close(other);
  EXPECT_TRUE(pak::AppendEntry(a, "c", "3"));
}

// Taking the last change back gives the file the bytes it had, under the write lock: over an
// append (the file cut back) and over a rewrite (the kept file named again), and never while
// another program writes, after it wrote, or without the kept bytes.
TEST_F(Safety, AChangeIsTakenBackOnlyWhileNothingElseChangedTheFile) {
  const std::string before = Appended({{"a", "1"}, {"b", "2"}});
  const std::string kept = (tmp.path() / ".game.pak.kept").string();
  int held = -1;
  struct Case {
    const char* what;
    std::function<bool()> change;
    std::function<void()> meanwhile;  // another program, between the change and taking it back
    const char* said;                 // nullptr: taken back
  } cases[] = {
      {"an append", [&] { return pak::AppendEntry(a, "c", "3"); }, [] {}, nullptr},
      {"a delete", [&] { return pak::DeleteEntryAt(a, pak::FindForDelete(a, "a")); }, [] {}, nullptr},
      {"an append, then another program's", [&] { return pak::AppendEntry(a, "c", "3"); },
       [&] { Spit(a.PakPath, File() + Appended({{"theirs", "T"}})); }, "changed on disk"},
      {"a delete, then another program at work", [&] { return pak::DeleteEntryAt(a, pak::FindForDelete(a, "a")); },
       [&] {
         held = ::open(a.PakPath.c_str(), O_RDONLY);
         ASSERT_EQ(::flock(held, LOCK_EX), 0);
       },
       "another program is writing to"},
      {"a delete whose kept bytes are gone", [&] { return pak::DeleteEntryAt(a, pak::FindForDelete(a, "a")); },
       [&] { ::unlink(kept.c_str()); }, "the bytes kept for it are gone"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Spit(a.PakPath, before);
    ::unlink(kept.c_str());
    ASSERT_EQ(::link(a.PakPath.c_str(), kept.c_str()), 0);
    struct stat k {};
    ASSERT_EQ(::lstat(kept.c_str(), &k), 0);
    ASSERT_TRUE(pak::LoadPakIndex(a));
    a.LockWaitMs = 0;
    ASSERT_TRUE(c.change());
    c.meanwhile();
    const std::string after = File();
    log.clear();
    const bool back = pak::RestoreKept(a, kept, k.st_dev, k.st_ino, uint64_t(k.st_size));
    if (!c.said) {
      EXPECT_TRUE(back) << Log();
      EXPECT_EQ(File(), before);
    } else {
      EXPECT_FALSE(back);
      EXPECT_NE(Log().find(c.said), std::string::npos) << Log();
      EXPECT_EQ(File(), after);
    }
    if (held >= 0) ::close(held);
    held = -1;
  }
}

// Bytes another program appends (without the lock) while a delete copies are never dropped by
// its rename: the delete refuses and the file keeps them.
TEST_F(Safety, ADeleteKeepsBytesAppendedWhileItCopies) {
  const std::string bytes = Appended({{"a", "1"}, {"b", "2"}});
  Spit(a.PakPath, bytes);
  ASSERT_TRUE(pak::LoadPakIndex(a));
  static std::string path;
  path = a.PakPath;
  pak::detail::RewriteStageHook = [](const char* stage) {
    if (std::string_view(stage) == "before-rename") std::ofstream(path, std::ios::binary | std::ios::app) << "more";
  };
  EXPECT_FALSE(pak::DeleteEntryAt(a, pak::FindForDelete(a, "a")));
  pak::detail::RewriteStageHook = nullptr;
  EXPECT_EQ(File(), bytes + "more");
  EXPECT_NE(Log().find("changed on disk"), std::string::npos) << Log();
  EXPECT_EQ(Names(tmp.path()), std::vector<std::string>{"game.pak"});
  EXPECT_FALSE(a.PakIndex[0].IsFree());  // still indexed: the file still holds it
}

// A delete makes a new file: it keeps the archive's owner, mode and extended attributes.
TEST_F(Safety, ADeleteKeepsOwnerModeAndAttributes) {
  Spit(a.PakPath, Appended({{"a", "1"}, {"b", "2"}}));
  ASSERT_EQ(::chmod(a.PakPath.c_str(), 0604), 0);
  const bool root = ::geteuid() == 0;
  if (root) ASSERT_EQ(::chown(a.PakPath.c_str(), 1234, 5678), 0);
  const bool xattrs = ::setxattr(a.PakPath.c_str(), "user.kv.note", "kept", 4, 0) == 0;
  ASSERT_TRUE(pak::LoadPakIndex(a));
  ASSERT_TRUE(pak::DeleteEntryAt(a, pak::FindForDelete(a, "a"))) << Log();
  struct stat st {};
  ASSERT_EQ(::stat(a.PakPath.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  if (root) EXPECT_EQ(std::make_pair(st.st_uid, st.st_gid), std::make_pair(uid_t(1234), gid_t(5678)));
  if (xattrs) {
    char value[16] = {};
    EXPECT_EQ(::getxattr(a.PakPath.c_str(), "user.kv.note", value, sizeof value), 4);
    EXPECT_STREQ(value, "kept");
  }
  EXPECT_EQ(File(), "b" + kHe + "2" + kSp);
}

// ---- leftovers of killed writers --------------------------------------------------------------

TEST_F(Safety, TheNextOpenRemovesTheTemporariesOfAKilledRewrite) {
  Spit(a.PakPath, Appended({{"a", "1"}}));
  const fs::path d = tmp.path();
  for (const char* n : {".game.pak.tmp-AbC123", ".game.pak.tmp-zzzzzz", ".other.pak.tmp-AbC123",
                        ".game.pak.tmp-toolong", "game.pak.tmp-AbC123"})
    Spit(d / n, "stale");
  // One that a living writer holds.
  Spit(d / ".game.pak.tmp-living", "busy");
  int busy = ::open((d / ".game.pak.tmp-living").c_str(), O_RDONLY);
  ASSERT_EQ(::flock(busy, LOCK_EX), 0);
  ASSERT_TRUE(pak::LoadPakIndex(a));
  ::close(busy);
  EXPECT_EQ(Names(d), (std::vector<std::string>{".game.pak.tmp-living", ".game.pak.tmp-toolong",
                                                ".other.pak.tmp-AbC123", "game.pak", "game.pak.tmp-AbC123"}));
}

// The state a killed append of name+data leaves after `written` bytes of its name and data:
// its undo record, the name and data so far after a stand-in for its leading marker (a name
// marker and two NULs), and that marker once everything else is written.
struct TornAdd {
  std::string name, data;
  size_t written;
  bool lead;
};

std::string UndoRecordFor(uint64_t old, const struct stat& st, const std::string& head, uint64_t end) {
  std::string hex;
  for (unsigned char c : head) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", c);
    hex += two;
  }
  return "kv-pak-undo2 " + std::to_string(old) + " " + std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) +
         " " + std::to_string(end) + " " + hex + "\n";
}

fs::path UndoPath(const std::string& path) {
  const fs::path p(path);
  return p.parent_path() / ("." + p.filename().string() + ".undo");
}

void KilledAddLeftovers(const std::string& path, const TornAdd& t) {
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  const std::string head = kSp + t.name + kHe;
  Spit(UndoPath(path), UndoRecordFor(uint64_t(st.st_size), st, head, st.st_size + head.size() + t.data.size()));
  const std::string body = (t.name + kHe + t.data).substr(0, t.written);
  std::ofstream(path, std::ios::binary | std::ios::app) << (t.lead ? kSp : kHe + std::string(2, '\0')) + body;
}

TEST_F(Safety, TheNextOpenUndoesAKilledAdd) {
  const std::string old = Appended({{"a", "1"}, {"b", "2"}});
  const TornAdd torn[] = {
      {"new.bin", "all of it", 21, false},  // its name
      {"new.bin", "all of it", 25, false},  // in its data
      {"new.bin", "all of it", 30, true},   // whole, never synced
  };
  for (const auto& t : torn) {
    Spit(a.PakPath, old);
    KilledAddLeftovers(a.PakPath, t);
    // Read through another name (a hard link has no undo record beside it), the torn entry is
    // never taken for a clean one.
    const fs::path other = tmp.path() / "sub";
    fs::create_directories(other);
    fs::create_hard_link(a.PakPath, other / "link.pak");
    pak::PakArchive linked;
    linked.PakPath = (other / "link.pak").string();
    ASSERT_TRUE(pak::LoadPakIndex(linked));
    if (!t.lead) EXPECT_TRUE(linked.ReadOnly()) << t.written;
    fs::remove_all(other);

    ASSERT_TRUE(pak::LoadPakIndex(a));
    EXPECT_FALSE(a.ReadOnly()) << pak::ProblemText(a.Parse);
    EXPECT_EQ(File(), old) << t.written;
    EXPECT_EQ(Names(tmp.path()), std::vector<std::string>{"game.pak"});
    // The same name can be added again: no torn entry is left to make it a duplicate.
    EXPECT_TRUE(pak::AppendEntry(a, "new.bin", "whole"));
    EXPECT_EQ(Live(Reloaded()), (std::vector<std::string>{"a=1", "b=2", "new.bin=whole"}));
  }
}

// A record that no longer fits the file (a backup copied back into it, bytes that are not the
// add's, a record of an older kind) never cuts it: it is dropped and the file left whole.
TEST_F(Safety, AnUndoRecordThatNoLongerFitsLeavesTheFileWhole) {
  const std::string small = Appended({{"a", "1"}});
  const std::string backup = Appended({{"a", "1"}, {"b", "backed up"}, {"c", "also backed up"}});
  const std::string sameSize = Appended({{"a", "1"}, {"xy", "1"}});
  struct Case {
    const char* what;
    std::string now;     // the file once the record was left for `small`
    bool oldKindRecord;  // a record of the earlier kind: old length, device, inode
  } cases[] = {
      {"a larger backup restored into the same file", backup, false},
      {"other bytes where the add began", sameSize, false},
      {"a record of the earlier kind", backup, true},
  };
  for (const auto& c : cases) {
    Spit(a.PakPath, small);
    struct stat st {};
    ASSERT_EQ(::stat(a.PakPath.c_str(), &st), 0);
    const std::string head = kSp + "new.bin" + kHe;
    Spit(UndoPath(a.PakPath),
         c.oldKindRecord ? "kv-pak-undo " + std::to_string(small.size()) + " " + std::to_string(st.st_dev) + " " +
                               std::to_string(st.st_ino) + "\n"
                         : UndoRecordFor(small.size(), st, head, small.size() + head.size() + 10));
    Spit(a.PakPath, c.now);  // written into the same file, as cp does
    log.clear();
    for (bool readOnlyCommand : {true, false}) {
      pak::PakArchive b;
      b.PakPath = a.PakPath;
      b.Log = a.Log;
      ASSERT_TRUE(pak::LoadPakIndex(b)) << c.what;
      EXPECT_FALSE(b.ReadOnly()) << c.what;
      EXPECT_EQ(File(), c.now) << c.what << (readOnlyCommand ? "" : " (second open)");
    }
    EXPECT_EQ(Names(tmp.path()), std::vector<std::string>{"game.pak"}) << c.what;
    EXPECT_NE(Log().find("left whole"), std::string::npos) << c.what << "\n" << Log();
  }
}

TEST_F(Safety, AnAddInProgressIsReadUpToWhereItStarted) {
  const std::string old = Appended({{"a", "1"}});
  Spit(a.PakPath, old);
  KilledAddLeftovers(a.PakPath, {"new.bin", "still being written", 12, false});
  int adder = ::open(a.PakPath.c_str(), O_RDONLY);
  ASSERT_EQ(::flock(adder, LOCK_EX), 0);  // the adder still lives
  ASSERT_TRUE(pak::LoadPakIndex(a));
  EXPECT_EQ(a.Parse.Problem, pak::PakProblem::AddInProgress);
  EXPECT_EQ(Live(a), std::vector<std::string>{"a=1"});
  EXPECT_EQ(File().substr(0, old.size()), old);
  EXPECT_GT(File().size(), old.size());  // not cut under the adder
  EXPECT_EQ(Names(tmp.path()), (std::vector<std::string>{".game.pak.undo", "game.pak"}));  // nor its record taken
  EXPECT_FALSE(pak::AppendEntry(a, "c", "3"));
  ::close(adder);
  ASSERT_TRUE(pak::LoadPakIndex(a));  // the adder is gone: its torn entry goes
  EXPECT_FALSE(a.ReadOnly());
  EXPECT_EQ(File(), old);
}

// A killed append leaves the old archive or the new one, never a torn entry: stopped at each
// step, and at many moments of a large write.
class AddCrash : public Safety {
 protected:
  void Build() {
    ASSERT_TRUE(pak::LoadPakIndex(a));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(pak::AppendEntry(a, "e" + std::to_string(i), std::string(1000, char('a' + i))));
    old = File();
    data.assign(24 << 20, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = char(i * 7 + (i >> 12));
    whole = old + kSp + "new.bin" + kHe + data;
  }
  pid_t AddInChild(void (*hook)(const char*)) {
    pid_t pid = ::fork();
    if (pid == 0) {
      pak::detail::AppendStageHook = hook;
      pak::AppendEntry(a, "new.bin", data);
      ::_exit(0);
    }
    return pid;
  }
  // After the kill: the next open gives the old archive or the whole new one.
  bool ExpectOldOrNew(const char* when) {
    pak::PakArchive b;
    b.PakPath = a.PakPath;
    EXPECT_TRUE(pak::LoadPakIndex(b)) << when;
    EXPECT_FALSE(b.ReadOnly()) << when;
    const std::string now = File();
    EXPECT_TRUE(now == old || now == whole) << when << ": " << now.size() << " bytes";
    EXPECT_EQ(Names(tmp.path()), std::vector<std::string>{"game.pak"}) << when;
    return now == whole;
  }
  std::string old, data, whole;
};

TEST_F(AddCrash, KilledAtEachStep) {
  Build();
  struct Case {
    void (*hook)(const char*);
    bool expectNew;
  } cases[] = {
      {[](const char* s) { if (std::string_view(s) == "undo-written") ::raise(SIGKILL); }, false},
      {[](const char* s) { if (std::string_view(s) == "data-written") ::raise(SIGKILL); }, false},
      {[](const char* s) { if (std::string_view(s) == "synced") ::raise(SIGKILL); }, false},
      {[](const char* s) { if (std::string_view(s) == "undo-removed") ::raise(SIGKILL); }, true},
  };
  for (const auto& c : cases) {
    Spit(a.PakPath, old);
    ASSERT_TRUE(pak::LoadPakIndex(a));
    int status = 0;
    ::waitpid(AddInChild(c.hook), &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(ExpectOldOrNew("stage kill"), c.expectNew);
  }
}

// Killed part way through the data, after a chosen number of its pieces (the copy's progress
// reports each one), so every kill lands inside the add: always the old archive.
TEST_F(AddCrash, KilledPartWayThroughTheData) {
  Build();
  static uint64_t killAt = 0;
  static pak::Progress progress;
  progress.Report = [](uint64_t done, uint64_t total) {
    if (done >= killAt || done == total) ::raise(SIGKILL);
  };
  const uint64_t total = data.size();
  for (uint64_t at : {uint64_t(1), total / 4, total / 2 + 1, total - 1, total}) {
    const std::string when = "killed once " + std::to_string(at) + " of " + std::to_string(total) + " bytes are written";
    Spit(a.PakPath, old);
    ASSERT_TRUE(pak::LoadPakIndex(a));
    killAt = at;
    pid_t pid = ::fork();
    if (pid == 0) {
      pak::AppendEntry(a, "new.bin", data, progress);
      ::_exit(0);  // never reached: the last piece is reported before the entry is finished
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << when;
    EXPECT_FALSE(ExpectOldOrNew(when.c_str())) << when;
  }
}

}  // namespace
