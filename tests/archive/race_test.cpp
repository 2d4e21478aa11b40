// Two writers at once: one is held at a chosen point of its write (before its lock, before its
// first write, before its rename or after its undo record) while the other runs, then both
// finish. Whatever each reports, the archive afterwards holds exactly the entries of the writes
// that reported success, each whole. Then several processes adding and deleting at once.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "pak_test_util.h"

using namespace paktest;

namespace {

fs::path Lodepak() {
  const char* bin = std::getenv("KV_BIN_DIR");
  return fs::path(bin ? bin : ".") / "lodepak";
}

// A write: add `name` (its data is name + "-data") or delete it.
struct Write {
  bool lodepak;  // the lodepak program, or the core's routines in a process of their own
  bool add;
  std::string name;
};

std::string DataOf(const std::string& name) { return name + "-data:" + std::string(300, name[0]); }

// The test's ends of the pipes of every writer still running: a new writer must not keep
// them open, or the one they belong to would never see its end.
std::vector<int> g_testEnds;

// The stage a held process waits at, and its two pipes (to the test, from the test).
const char* g_stage = nullptr;
int g_ready = -1, g_go = -1;
void HoldHere(const char* stage) {
  if (!g_stage || std::string_view(stage) != g_stage) return;
  char c = 'x';
  if (::write(g_ready, &c, 1) < 0) ::_exit(97);
  if (::read(g_go, &c, 1) < 0) ::_exit(96);
}

// One writer in a process of its own, stopped at `stage` until released.
class Writer {
 public:
  Writer(const fs::path& archive, const fs::path& sources, const Write& w, const char* stage) {
    int ready[2], go[2];
    if (::pipe(ready) != 0 || ::pipe(go) != 0) std::abort();
    if (w.lodepak) Spit(sources / w.name, DataOf(w.name));
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(go[1]);
      for (int fd : g_testEnds) ::close(fd);
      if (w.lodepak) {
        const std::string hold = std::string(stage) + "," + std::to_string(ready[1]) + "," + std::to_string(go[0]);
        ::setenv("KV_PAK_HOLD", hold.c_str(), 1);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        const std::string tool = Lodepak().string(), file = (sources / w.name).string();
        if (w.add)
          ::execl(tool.c_str(), "lodepak", "add", archive.c_str(), file.c_str(), "--as", w.name.c_str(), nullptr);
        else
          ::execl(tool.c_str(), "lodepak", "delete", archive.c_str(), w.name.c_str(), nullptr);
        ::_exit(98);
      }
      g_stage = stage;
      g_ready = ready[1];
      g_go = go[0];
      pak::detail::AppendStageHook = HoldHere;
      pak::detail::RewriteStageHook = HoldHere;
      pak::PakArchive a;
      a.PakPath = archive.string();
      if (!pak::LoadPakIndex(a)) ::_exit(1);
      const bool ok = w.add ? pak::AppendEntry(a, w.name, DataOf(w.name))
                            : pak::DeleteEntryAt(a, pak::FindForDelete(a, w.name));
      ::_exit(ok ? 0 : 1);
    }
    ::close(ready[1]);
    ::close(go[0]);
    ready_ = ready[0];
    go_ = go[1];
    g_testEnds.push_back(ready_);
    g_testEnds.push_back(go_);
  }
  ~Writer() {
    Release();
    Finish();
    Close(ready_);
  }
  // Waits until the writer stands at its stage; false when it ended without getting there.
  bool Reached() {
    char c;
    return ::read(ready_, &c, 1) == 1;
  }
  void Release() { Close(go_); }
  // Lets it go and waits for its end: did it report success?
  bool Finish() {
    Release();
    if (pid_ > 0) {
      int status = 0;
      ::waitpid(pid_, &status, 0);
      ok_ = WIFEXITED(status) && WEXITSTATUS(status) == 0;
      pid_ = -1;
    }
    return ok_;
  }

 private:
  static void Close(int& fd) {
    if (fd < 0) return;
    ::close(fd);
    std::erase(g_testEnds, fd);
    fd = -1;
  }
  pid_t pid_ = -1;
  int ready_ = -1, go_ = -1;
  bool ok_ = false;
};

class Race : public ::testing::Test {
 protected:
  void SetUp() override {
    archive = tmp.path() / "game.pak";
    sources = tmp.path() / "src";
    fs::create_directories(sources);
  }
  // The archive's entries (stored name -> data) as a fresh open reads them; it must be clean.
  std::map<std::string, std::string> Entries() {
    pak::PakArchive a;
    a.PakPath = archive.string();
    EXPECT_TRUE(pak::LoadPakIndex(a));
    EXPECT_FALSE(a.ReadOnly()) << pak::ProblemText(a.Parse);
    std::map<std::string, std::string> r;
    for (size_t i = 0; i < a.PakIndex.size(); ++i) {
      if (a.PakIndex[i].IsFree()) continue;
      std::string d;
      EXPECT_TRUE(pak::ReadEntryData(a, int(i), d));
      EXPECT_TRUE(r.emplace(a.PakIndex[i].StoredName, d).second) << "twice: " << a.PakIndex[i].StoredName;
    }
    return r;
  }
  TempDir tmp;
  fs::path archive, sources;
};

TEST_F(Race, TwoWritersLoseNothingWhereverOneIsHeld) {
  struct Case {
    Write held;
    const char* stage;
    Write other;
  };
  std::vector<Case> cases;
  for (bool heldTool : {true, false})
    for (bool otherTool : {true, false})
      for (bool heldAdd : {true, false}) {
        const std::vector<const char*> stages =
            heldAdd ? std::vector<const char*>{"before-lock", "before-write", "undo-written"}
                    : std::vector<const char*>{"before-lock", "before-write", "before-rename"};
        for (const char* stage : stages)
          for (bool otherAdd : {true, false})
            cases.push_back({{heldTool, heldAdd, heldAdd ? "held.bin" : "b.bin"}, stage,
                             {otherTool, otherAdd, otherAdd ? "other.bin" : "c.bin"}});
      }
  for (const auto& c : cases) {
    const std::string what = std::string(c.held.lodepak ? "lodepak " : "core ") + (c.held.add ? "add" : "delete") +
                             " held at " + c.stage + ", then " + (c.other.lodepak ? "lodepak " : "core ") +
                             (c.other.add ? "add" : "delete");
    std::map<std::string, std::string> expected;
    std::string bytes;
    for (const char* n : {"a.bin", "b.bin", "c.bin"}) {
      expected[n] = DataOf(n);
      bytes += kSp + n + kHe + DataOf(n);
    }
    Spit(archive, bytes);
    Writer held(archive, sources, c.held, c.stage);
    ASSERT_TRUE(held.Reached()) << what;
    // The other runs while the first is held; when it finds the lock taken it is held too, the
    // first one finishes, then the other.
    Writer other(archive, sources, c.other, "lock-busy");
    const bool otherWaits = other.Reached();
    const bool heldOk = held.Finish();
    const bool otherOk = other.Finish();
    for (const auto& [w, ok] : {std::pair{c.held, heldOk}, std::pair{c.other, otherOk}}) {
      if (!ok) continue;
      if (w.add) expected[w.name] = DataOf(w.name);
      else expected.erase(w.name);
    }
    EXPECT_EQ(Entries(), expected) << what << (heldOk ? " (first ok)" : " (first refused)")
                                   << (otherOk ? " (second ok)" : " (second refused)")
                                   << (otherWaits ? " (second waited)" : "");
    EXPECT_TRUE(heldOk || otherOk) << what;
    EXPECT_EQ(Names(tmp.path()), (std::vector<std::string>{"game.pak", "src"})) << what;
  }
}

// Several lodepak processes adding and deleting in one archive on a memory file system: every
// add a process reported is there and whole at the end, unless its delete was reported too.
TEST_F(Race, ManyProcessesAtOnceKeepEveryReportedEntry) {
  const fs::path shm("/dev/shm");
  std::error_code ec;
  if (!fs::is_directory(shm, ec)) GTEST_SKIP() << "no /dev/shm";
  char tmpl[] = "/dev/shm/kv-pak-race-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const fs::path dir(tmpl);
  archive = dir / "game.pak";
  constexpr int kProcs = 4, kRounds = 12;
  for (int p = 0; p < kProcs; ++p)
    for (int r = 0; r < kRounds; ++r) Spit(dir / ("p" + std::to_string(p) + "-" + std::to_string(r)), DataOf("p" + std::to_string(p) + "-" + std::to_string(r)));
  std::vector<pid_t> kids;
  for (int p = 0; p < kProcs; ++p) {
    pid_t pid = ::fork();
    if (pid == 0) {
      // Each process writes one line per write it reported: "+name" or "-name".
      std::string done;
      const std::string tool = Lodepak().string();
      auto run = [&](std::vector<std::string> args) {
        pid_t k = ::fork();
        if (k == 0) {
          const int null = ::open("/dev/null", O_WRONLY);
          ::dup2(null, 1);
          ::dup2(null, 2);
          std::vector<char*> argv{const_cast<char*>(tool.c_str())};
          for (auto& s : args) argv.push_back(s.data());
          argv.push_back(nullptr);
          ::execv(argv[0], argv.data());
          ::_exit(98);
        }
        int status = 0;
        ::waitpid(k, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
      };
      for (int r = 0; r < kRounds; ++r) {
        const std::string name = "p" + std::to_string(p) + "-" + std::to_string(r);
        if (run({"add", archive.string(), (dir / name).string(), "--as", name})) done += "+" + name + "\n";
        if (r % 3 == 2) {
          const std::string gone = "p" + std::to_string(p) + "-" + std::to_string(r - 1);
          if (run({"delete", archive.string(), gone})) done += "-" + gone + "\n";
        }
      }
      Spit(dir / ("done" + std::to_string(p)), done);
      ::_exit(0);
    }
    kids.push_back(pid);
  }
  for (pid_t k : kids) ::waitpid(k, nullptr, 0);
  std::map<std::string, std::string> expected;
  int reported = 0;
  for (int p = 0; p < kProcs; ++p) {
    const std::string done = Slurp(dir / ("done" + std::to_string(p)));
    for (size_t at = 0, nl; (nl = done.find('\n', at)) != std::string::npos; at = nl + 1) {
      const std::string name = done.substr(at + 1, nl - at - 1);
      ++reported;
      if (done[at] == '+') expected[name] = DataOf(name);
      else expected.erase(name);
    }
  }
  EXPECT_EQ(Entries(), expected);
  EXPECT_GT(reported, 0);
  fs::remove_all(dir, ec);
}

}  // namespace
