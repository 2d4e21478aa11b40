// The kit's three archive writers against each other, each a program of its own: the engine
// (Extra.PAK_AddFile and PAK_DeleteFile through libvantor.so), Lodebox's routines and lodepak.
// One is held at a chosen point of its write (before its lock, before its first write, after
// its undo record or before its rename) while another runs, then both finish. Whatever each
// reports, the archive afterwards holds exactly the entries of the writes that reported success,
// each whole; a write that refused said why, and nothing is left beside the archive.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "pak.h"

namespace fs = std::filesystem;

namespace {

const std::string kSp("`*[S-P-L-I-T]*`!"), kHe("`*[H-E-R-E]*`!");

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return "<missing>";
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Spit(const fs::path& p, std::string_view bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

fs::path BinDir() {
  const char* bin = std::getenv("KV_BIN_DIR");
  return bin ? fs::path(bin) : fs::path(".");
}
// The writer for the engine and Lodebox sits beside this test program.
fs::path PakWriter() { return fs::read_symlink("/proc/self/exe").parent_path() / "pak_writer"; }

std::string DataOf(const std::string& name) { return name + "-data:" + std::string(300, name[0]); }

enum class Tool { Lodepak, Engine, Lodebox };
const char* NameOf(Tool t) { return t == Tool::Lodepak ? "lodepak" : t == Tool::Engine ? "engine" : "Lodebox"; }

// A write: add `name` (its data is DataOf(name), from a file of that name) or delete it.
struct Write {
  Tool tool;
  bool add;
  std::string name;
};

// The test's ends of the pipes of every writer still running: a new writer must not keep
// them open, or the one they belong to would never see its end.
std::vector<int> g_testEnds;

// One writer program, stopped at `stage` (KV_PAK_HOLD) until released; what it says on
// standard error lands in `err`.
class Writer {
 public:
  Writer(const fs::path& archive, const fs::path& sources, const Write& w, const char* stage, const fs::path& err)
      : err_(err) {
    int ready[2], go[2];
    if (::pipe(ready) != 0 || ::pipe(go) != 0) std::abort();
    const std::string source = (sources / w.name).string();
    Spit(source, DataOf(w.name));
    std::vector<std::string> args;
    if (w.tool == Tool::Lodepak) {
      args = {(BinDir() / "lodepak").string()};
      if (w.add) args.insert(args.end(), {"add", archive.string(), source, "--as", w.name});
      else args.insert(args.end(), {"delete", archive.string(), w.name});
    } else {
      args = {PakWriter().string(), w.tool == Tool::Engine ? "engine" : "lodebox"};
      if (w.add) args.insert(args.end(), {"add", archive.string(), source, w.name});
      else args.insert(args.end(), {"delete", archive.string(), w.name});
    }
    std::vector<char*> argv;
    for (auto& s : args) argv.push_back(s.data());
    argv.push_back(nullptr);
    const std::string hold = std::string(stage) + "," + std::to_string(ready[1]) + "," + std::to_string(go[0]);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(go[1]);
      for (int fd : g_testEnds) ::close(fd);
      ::setenv("KV_PAK_HOLD", hold.c_str(), 1);
      const int null = ::open("/dev/null", O_WRONLY);
      const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (null < 0 || e < 0) ::_exit(99);
      ::dup2(null, 1);
      ::dup2(e, 2);
      ::execv(argv[0], argv.data());
      ::_exit(98);
    }
    ::close(ready[1]);
    ::close(go[0]);
    ready_ = ready[0];
    go_ = go[1];
    g_testEnds.push_back(ready_);
    g_testEnds.push_back(go_);
  }
  ~Writer() {
    Finish();
    Close(ready_);
  }
  // Waits until the writer stands at its stage; false when it ended without getting there.
  bool Reached() {
    char c;
    return ::read(ready_, &c, 1) == 1;
  }
  // Lets it go and waits for its end: the exit code (-1: it did not exit by itself).
  int Finish() {
    Close(go_);
    if (pid_ > 0) {
      int status = 0;
      ::waitpid(pid_, &status, 0);
      rc_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      pid_ = -1;
    }
    return rc_;
  }
  std::string Said() const { return Slurp(err_); }

 private:
  static void Close(int& fd) {
    if (fd < 0) return;
    ::close(fd);
    std::erase(g_testEnds, fd);
    fd = -1;
  }
  fs::path err_;
  pid_t pid_ = -1;
  int ready_ = -1, go_ = -1, rc_ = -1;
};

// Which program is held and which one runs meanwhile.
struct Pair {
  Tool held, other;
};
void PrintTo(const Pair& p, std::ostream* os) { *os << NameOf(p.held) << " held, " << NameOf(p.other) << " runs"; }

class WritersRace : public testing::TestWithParam<Pair> {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kv-writers-race-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root = tmpl;
    archive = root / "arch" / "game.pak";
    sources = root / "src";
    fs::create_directories(archive.parent_path());
    fs::create_directories(sources);
    ASSERT_TRUE(fs::exists(PakWriter())) << PakWriter();
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root, ec);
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
  fs::path root, archive, sources;
};

TEST_P(WritersRace, BothWritesLandOrOneRefusesSayingWhy) {
  const Pair pair = GetParam();
  struct Case {
    Write held;
    const char* stage;
    Write other;
  };
  std::vector<Case> cases;
  for (bool heldAdd : {true, false}) {
    // An add has no rename: it is held after its undo record instead, before its first data.
    const std::vector<const char*> stages =
        heldAdd ? std::vector<const char*>{"before-lock", "before-write", "undo-written"}
                : std::vector<const char*>{"before-lock", "before-write", "before-rename"};
    for (const char* stage : stages)
      for (bool otherAdd : {true, false})
        cases.push_back({{pair.held, heldAdd, heldAdd ? "held.bin" : "b.bin"}, stage,
                         {pair.other, otherAdd, otherAdd ? "other.bin" : "c.bin"}});
  }
  for (const auto& c : cases) {
    const std::string what = std::string(NameOf(c.held.tool)) + (c.held.add ? " add" : " delete") + " held at " +
                             c.stage + ", then " + NameOf(c.other.tool) + (c.other.add ? " add" : " delete");
    SCOPED_TRACE(what);
    std::map<std::string, std::string> expected;
    std::string bytes;
    for (const char* n : {"a.bin", "b.bin", "c.bin"}) {
      expected[n] = DataOf(n);
      bytes += kSp + n + kHe + DataOf(n);
    }
    Spit(archive, bytes);
    Writer held(archive, sources, c.held, c.stage, root / "held.err");
    ASSERT_TRUE(held.Reached()) << held.Finish() << " " << held.Said();
    // The other runs while the first is held; when it finds the lock taken it is held too, the
    // first one finishes, then the other.
    Writer other(archive, sources, c.other, "lock-busy", root / "other.err");
    const bool otherWaited = other.Reached();
    const int heldRc = held.Finish();
    const int otherRc = other.Finish();
    for (const auto& [w, rc, said] : {std::tuple{c.held, heldRc, held.Said()}, std::tuple{c.other, otherRc, other.Said()}}) {
      // 0: done; 1: refused, saying why. Never a crash, a hang or a bad use.
      ASSERT_TRUE(rc == 0 || rc == 1) << NameOf(w.tool) << " ended with " << rc << ": " << said;
      if (rc == 0) {
        if (w.add) expected[w.name] = DataOf(w.name);
        else expected.erase(w.name);
      } else {
        EXPECT_NE(said, "") << NameOf(w.tool) << " refused without a reason";
        // The engine refuses with a false result and a log line, as for a change it saw itself,
        // never with a failed call.
        if (w.tool == Tool::Engine) {
          EXPECT_EQ(said.find("run-time error"), std::string::npos) << said;
        }
      }
    }
    EXPECT_EQ(Entries(), expected) << (heldRc == 0 ? " (first ok)" : " (first refused)")
                                   << (otherRc == 0 ? " (second ok)" : " (second refused)")
                                   << (otherWaited ? " (second waited)" : "") << "\n"
                                   << held.Said() << other.Said();
    EXPECT_TRUE(heldRc == 0 || otherRc == 0);
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(archive.parent_path())) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"game.pak"});
  }
}

INSTANTIATE_TEST_SUITE_P(Pairs, WritersRace,
                         testing::Values(Pair{Tool::Engine, Tool::Lodepak}, Pair{Tool::Lodepak, Tool::Engine},
                                         Pair{Tool::Lodebox, Tool::Lodepak}, Pair{Tool::Lodepak, Tool::Lodebox},
                                         Pair{Tool::Engine, Tool::Lodebox}),
                         [](const testing::TestParamInfo<Pair>& info) {
                           const auto title = [](Tool t) {
                             return t == Tool::Lodepak ? "Lodepak" : t == Tool::Engine ? "Engine" : "Lodebox";
                           };
                           return std::string(title(info.param.held)) + "HeldWhile" + title(info.param.other) + "Runs";
                         });

}  // namespace
