// lodepak, run as a program in a temporary folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <grp.h>
#include <termios.h>
#include <csignal>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pak.h"

namespace fs = std::filesystem;

namespace {

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Spit(const fs::path& p, std::string_view bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

struct Result {
  int rc = -1;
  std::string out, err;
};

class Lodepak : public ::testing::Test {
 protected:
  void SetUp() override {
    // The programs' folder; beside tests/bin when the environment does not say.
    const char* bin = std::getenv("KV_BIN_DIR");
    fs::path binDir = bin ? fs::path(bin) : fs::read_symlink("/proc/self/exe").parent_path().parent_path().parent_path() / "bin";
    tool = binDir / "lodepak";
    ASSERT_TRUE(fs::exists(tool)) << tool;
    char tmpl[] = "/tmp/kv-lodepak-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { fs::remove_all(dir); }

  Result Run(std::vector<std::string> args) {
    args.insert(args.begin(), tool.string());
    return RunProgram(std::move(args));
  }

  // A program with an argument vector (no shell), in the test's folder.
  Result RunProgram(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& s : args) argv.push_back(s.data());
    argv.push_back(nullptr);
    const fs::path out = dir / ".stdout", err = dir / ".stderr";
    pid_t pid = ::fork();
    if (pid == 0) {
      if (::chdir(dir.c_str()) != 0) ::_exit(99);
      int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(o, 1);
      ::dup2(e, 2);
      ::execv(argv[0], argv.data());
      ::_exit(98);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    Result r;
    r.rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = Slurp(out);
    r.err = Slurp(err);
    fs::remove(out);
    fs::remove(err);
    return r;
  }

  fs::path tool, dir;
};

int Lines(const std::string& s) { return int(std::count(s.begin(), s.end(), '\n')); }

const std::string kSp("`*[S-P-L-I-T]*`!"), kHe("`*[H-E-R-E]*`!");

std::string Appended(std::initializer_list<std::pair<std::string, std::string>> entries) {
  std::string bytes;
  for (const auto& [n, d] : entries) bytes += kSp + n + kHe + d;
  return bytes;
}

TEST_F(Lodepak, RoundTrip) {
  fs::create_directory(dir / "pics");
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes.push_back(char(b));
  Spit(dir / "pics" / "Car.bmp", bytes);
  Spit(dir / "notes.txt", "hello");

  EXPECT_EQ(Run({"add", "game.pak", "pics/Car.bmp", "notes.txt"}).rc, 0);
  EXPECT_EQ(Run({"add", "game.pak", "notes.txt", "--as", "docs\\readme.md"}).rc, 0);
  auto list = Run({"list", "game.pak"});
  EXPECT_EQ(list.rc, 0);
  EXPECT_EQ(list.out, "Car.bmp\nnotes.txt\nreadme.md\n");
  EXPECT_EQ(Run({"count", "game.pak"}).out, "3\n");

  // Stored with the format's backslashes, readable by the core as the engine reads it.
  pak::PakArchive a;
  a.PakPath = (dir / "game.pak").string();
  ASSERT_TRUE(pak::LoadPakIndex(a));
  EXPECT_EQ(a.PakIndex[0].StoredName, "pics\\Car.bmp");
  EXPECT_EQ(a.PakIndex[2].StoredName, "docs\\readme.md");

  EXPECT_EQ(Run({"extract", "game.pak", "CAR.BMP"}).rc, 0);
  EXPECT_EQ(Slurp(dir / "Car.bmp"), bytes);
  EXPECT_EQ(Run({"extract", "game.pak", "car.bmp", "--to", "copy.bin"}).rc, 0);
  EXPECT_EQ(Slurp(dir / "copy.bin"), bytes);
  fs::create_directory(dir / "into");
  EXPECT_EQ(Run({"extract", "game.pak", "readme.md", "--to", "into"}).rc, 0);
  EXPECT_EQ(Slurp(dir / "into" / "readme.md"), "hello");

  EXPECT_EQ(Run({"extract-all", "game.pak", "all"}).rc, 0);
  EXPECT_EQ(Slurp(dir / "all" / "Car.bmp"), bytes);
  EXPECT_EQ(Slurp(dir / "all" / "notes.txt"), "hello");
  EXPECT_EQ(Slurp(dir / "all" / "readme.md"), "hello");

  EXPECT_EQ(Run({"delete", "game.pak", "notes.txt", "README.MD"}).rc, 0);
  EXPECT_EQ(Run({"list", "game.pak"}).out, "Car.bmp\n");
  EXPECT_EQ(Run({"delete", "game.pak", "car.bmp"}).rc, 0);
  EXPECT_EQ(fs::file_size(dir / "game.pak"), 0u);
  EXPECT_EQ(Run({"count", "game.pak"}).out, "0\n");
}

TEST_F(Lodepak, ExitCodes) {
  Spit(dir / "a.txt", "a");
  ASSERT_EQ(Run({"add", "x.pak", "a.txt"}).rc, 0);
  Spit(dir / "marker.bin", std::string("x") + std::string(pak::HereMarker));
  struct Case {
    std::vector<std::string> args;
    int rc;
  } cases[] = {
      {{"--help"}, 0},
      {{"list", "x.pak", "--help"}, 0},
      {{}, 2},
      {{"list"}, 2},
      {{"frobnicate", "x.pak"}, 2},
      {{"list", "x.pak", "extra"}, 2},
      {{"add", "x.pak"}, 2},
      {{"add", "x.pak", "a.txt", "a.txt", "--as", "b"}, 2},
      {{"add", "x.pak", "a.txt", "--as"}, 2},
      {{"extract", "x.pak", "a.txt", "--as", "b"}, 2},
      {{"extract", "x.pak"}, 2},
      {{"delete", "x.pak"}, 2},
      {{"add", "x.pak", "a.txt", "--bogus"}, 2},
      {{"list", "missing.pak"}, 1},
      {{"count", "missing.pak"}, 1},
      {{"extract", "missing.pak", "a.txt"}, 1},
      {{"add", "x.pak", "A.TXT", "--as", "sub\\a.txt"}, 1},  // duplicate
      {{"add", "x.pak", "no-such-file"}, 1},
      {{"add", "x.pak", "marker.bin"}, 1},
      {{"extract", "x.pak", "nothing"}, 1},
      {{"delete", "x.pak", "nothing"}, 1},
      {{"add", "nofolder/x.pak", "a.txt"}, 1},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const auto& s : c.args) shown += s + " ";
    Result r = Run(c.args);
    EXPECT_EQ(r.rc, c.rc) << shown;
    if (c.rc == 1) {
      EXPECT_EQ(Lines(r.err), 1) << shown << ": " << r.err;
    }
    if (c.rc == 2) {
      EXPECT_FALSE(r.err.empty()) << shown;
    }
  }
  // None of the refusals touched the archive or made files.
  EXPECT_EQ(Run({"list", "x.pak"}).out, "a.txt\n");
  EXPECT_FALSE(fs::exists(dir / "missing.pak"));
  EXPECT_FALSE(fs::exists(dir / "no-such-file"));
}

TEST_F(Lodepak, ExtractAllRefusesNamesThatLeaveTheFolder) {
  const std::string sp("`*[S-P-L-I-T]*`!"), he("`*[H-E-R-E]*`!");
  Spit(dir / "evil.pak", sp + "..\\.." + he + "x" + sp + "ok.txt" + he + "fine");
  Result r = Run({"extract-all", "evil.pak", "out"});
  EXPECT_EQ(r.rc, 1);
  EXPECT_EQ(Slurp(dir / "out" / "ok.txt"), "fine");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "out"), fs::directory_iterator()), 1);
  EXPECT_EQ(Run({"extract", "evil.pak", ".."}).rc, 1);
}

// ---- nothing is ever lost ---------------------------------------------------------------------

TEST_F(Lodepak, ExtractNeverReplacesTheArchiveItself) {
  const std::string bytes = kSp + "game.pak" + kHe + "entry bytes" + kSp + "b.txt" + kHe + "bee";
  Spit(dir / "game.pak", bytes);
  Result r = Run({"extract-all", "game.pak", ".", "-f"});
  EXPECT_EQ(r.rc, 1);
  EXPECT_NE(r.err.find("open archive itself"), std::string::npos) << r.err;
  EXPECT_EQ(Slurp(dir / "b.txt"), "bee");
  EXPECT_EQ(Run({"extract", "game.pak", "game.pak", "-f"}).rc, 1);
  EXPECT_EQ(Run({"extract", "game.pak", "b.txt", "--to", "./game.pak", "--force"}).rc, 1);
  EXPECT_EQ(Slurp(dir / "game.pak"), bytes);
}

TEST_F(Lodepak, AFileThatIsNotACleanArchiveIsReadOnly) {
  const std::string cases[] = {
      "A text document of fifty-eight bytes, and no archive.....",
      "junk" + kSp + "a.txt" + kHe + "1",
      kSp + "a.txt" + kHe + "1" + kSp + "no name" + kSp + "b.txt" + kHe + "2",
      kSp + "a.txt" + kHe + "1" + kHe + "cut" + kSp + "b.txt" + kHe + "2",
  };
  Spit(dir / "new.txt", "n");
  for (const auto& bytes : cases) {
    Spit(dir / "odd.pak", bytes);
    // A file without any marker is no archive at all: not even listed (as empty).
    const bool none = bytes.find(kSp) == std::string::npos;
    const std::string why = none ? "is not an archive" : "read-only";
    Result list = Run({"list", "odd.pak"});
    EXPECT_EQ(list.rc, none ? 1 : 0);
    EXPECT_NE(list.err.find(why), std::string::npos) << list.err;
    for (std::vector<std::string> args : {std::vector<std::string>{"add", "odd.pak", "new.txt"},
                                          std::vector<std::string>{"delete", "odd.pak", "a.txt"}}) {
      Result r = Run(args);
      EXPECT_EQ(r.rc, 1) << args[0];
      EXPECT_NE(r.err.find(why), std::string::npos) << r.err;
    }
    EXPECT_EQ(Slurp(dir / "odd.pak"), bytes);
  }
}

TEST_F(Lodepak, OverTheCapCountsWhatTheEngineCounts) {
  std::string bytes;
  for (int i = 0; i < 40000; ++i) bytes += kSp + "e" + std::to_string(i) + kHe;
  Spit(dir / "many.pak", bytes);
  Result r = Run({"count", "many.pak"});
  EXPECT_EQ(r.out, "32767\n");
  EXPECT_NE(r.err.find("40000 entries"), std::string::npos) << r.err;
  EXPECT_EQ(Run({"delete", "many.pak", "e1"}).rc, 1);
  EXPECT_EQ(Slurp(dir / "many.pak"), bytes);
}

TEST_F(Lodepak, OddPathsLeftoversAndDuplicateNames) {
  ASSERT_EQ(::mkfifo((dir / "pipe.pak").c_str(), 0600), 0);
  for (const char* path : {"/dev/zero", "pipe.pak", "."}) {
    Result r = Run({"list", path});
    EXPECT_EQ(r.rc, 1) << path;  // at once: neither grows nor waits
    EXPECT_FALSE(r.err.empty()) << path;
  }
  // The temporaries of a killed delete go at the next open.
  Spit(dir / "game.pak", kSp + "A.TXT" + kHe + "first" + kSp + "x\\a.txt" + kHe + "second");
  Spit(dir / ".game.pak.tmp-Qw3Er4", std::string(4096, 'z'));
  EXPECT_EQ(Run({"count", "game.pak"}).out, "2\n");
  EXPECT_FALSE(fs::exists(dir / ".game.pak.tmp-Qw3Er4"));
  // Two entries of one name: the first is written, the other named as skipped.
  Result r = Run({"extract-all", "game.pak", "out"});
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(Slurp(dir / "out" / "A.TXT"), "first");
  EXPECT_FALSE(fs::exists(dir / "out" / "a.txt"));
  EXPECT_NE(r.err.find("skipped x\\a.txt"), std::string::npos) << r.err;
}

// `lodepak add` killed at many moments of a large write: the next command sees the old
// archive or the new one, never a torn entry, and the name can be added again.
// lodepak killed while it stands at each step of an add (held there through KV_PAK_HOLD, so
// every kill lands where it is meant to): the next command finds the old archive or the whole
// new one, and nothing beside it.
TEST_F(Lodepak, AKilledAddLeavesTheOldArchiveOrTheNew) {
  std::string data(4 << 20, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = char((i * 131) >> 3);
  Spit(dir / "big.bin", data);
  Spit(dir / "a.txt", "a");
  ASSERT_EQ(Run({"add", "game.pak", "a.txt"}).rc, 0);
  const std::string old = Slurp(dir / "game.pak");
  const std::string whole = old + kSp + "big.bin" + kHe + data;
  const struct {
    const char* stage;
    bool done;  // the add is whole and kept
  } cases[] = {
      {"before-lock", false}, {"before-write", false}, {"undo-written", false},
      {"data-written", false}, {"synced", false},      {"undo-removed", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stage);
    Spit(dir / "game.pak", old);
    int ready[2], go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    const std::string hold = std::string(c.stage) + "," + std::to_string(ready[1]) + "," + std::to_string(go[0]);
    pid_t pid = ::fork();
    if (pid == 0) {
      ::close(ready[0]);
      ::close(go[1]);
      if (::chdir(dir.c_str()) != 0) ::_exit(99);
      int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 2);
      ::setenv("KV_PAK_HOLD", hold.c_str(), 1);
      ::execl(tool.c_str(), tool.c_str(), "add", "game.pak", "big.bin", static_cast<char*>(nullptr));
      ::_exit(98);
    }
    ::close(ready[1]);
    ::close(go[0]);
    char byte;
    const bool reached = ::read(ready[0], &byte, 1) == 1;
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(ready[0]);
    ::close(go[1]);
    ASSERT_TRUE(reached);
    ASSERT_TRUE(WIFSIGNALED(status));  // killed there, not finished

    Result list = Run({"list", "game.pak"});
    EXPECT_EQ(list.rc, 0);
    EXPECT_EQ(list.out, c.done ? "a.txt\nbig.bin\n" : "a.txt\n");
    EXPECT_EQ(Slurp(dir / "game.pak"), c.done ? whole : old);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "big.bin", "game.pak"}));
    // The name is free again (or taken by the whole entry).
    EXPECT_EQ(Run({"add", "game.pak", "big.bin"}).rc, c.done ? 1 : 0);
    EXPECT_EQ(Slurp(dir / "game.pak"), whole);
  }
}

// ---- everyday use --------------------------------------------------------------------------------

// A shell user's session: one table of command lines in order, each with its exit code, what it
// prints and the files it leaves. Names with spaces, newlines and odd bytes go through every
// command alike.
TEST_F(Lodepak, EverydayCommands) {
  fs::create_directories(dir / "pics" / "sub");
  Spit(dir / "pics" / "car.bmp", "CAR");
  Spit(dir / "pics" / "sub" / "tree.bmp", "TREE");
  const std::string notes = "my notes.txt", odd = "odd\xff\x01.bin", nl = "two\nlines.txt";
  Spit(dir / notes, "notes");
  Spit(dir / odd, "odd");
  Spit(dir / nl, "nl");
  Spit(dir / "-dash.txt", "dash");
  Spit(dir / "up.txt", "up");
  const std::string base = dir.filename().string();
  const std::string hint = "Try 'lodepak --help' for more information.\n";

  struct Row {
    std::vector<std::string> args;
    int rc;
    std::string out;     // exactly, unless `outHas`
    std::string errHas;  // stderr holds this (empty: stderr is empty)
    std::vector<std::pair<std::string, std::string>> files = {};  // path -> bytes ("<missing>": none)
    bool outHas = false;
  };
  const std::vector<Row> rows = {
      {{"--version"}, 0, "lodepak 1.0.0\n", ""},
      {{"--help"}, 0, "Exit status:\n  0  success\n", "", {}, true},
      {{"add", "game.pak", "-r", "pics"}, 0, "", ""},
      {{"add", "game.pak", notes, odd, nl, "../" + base + "/up.txt"}, 0, "", ""},
      {{"add", "game.pak", "--", "-dash.txt"}, 0, "", ""},
      {{"add", "game.pak", "pics/car.bmp"}, 1, "", "lodepak: skipped pics/car.bmp : file already exists : car.bmp (as pics\\car.bmp)\n"},
      // A folder added again: every file it skips, by its path.
      {{"add", "game.pak", "-r", "pics"}, 1, "",
       "lodepak: skipped pics/car.bmp : file already exists : car.bmp (as pics\\car.bmp)\n"
       "lodepak: skipped pics/sub/tree.bmp : file already exists : tree.bmp (as pics\\sub\\tree.bmp)\n"},
      {{"add", "game.pak", "pics"}, 1, "", "pics is a folder; use -r"},
      {{"add", "game.pak", "up.txt", "--as", "docs\\readme.md"}, 0, "", ""},
      {{"list", "game.pak"}, 0, "car.bmp\ntree.bmp\n" + notes + "\n" + odd + "\n" + nl + "\nup.txt\n-dash.txt\nreadme.md\n", ""},
      {{"list", "-0", "game.pak"}, 0,
       std::string("car.bmp\0tree.bmp\0", 17) + notes + '\0' + odd + '\0' + nl + '\0' + "up.txt" + '\0' + "-dash.txt" + '\0' +
           "readme.md" + '\0',
       ""},
      {{"list", "game.pak", "-l"}, 0,
       "           3  pics\\car.bmp\n           4  pics\\sub\\tree.bmp\n           5  " + notes + "\n           3  " + odd +
           "\n           2  " + nl + "\n           2  " + base + "\\up.txt\n           4  -dash.txt\n           2  docs\\readme.md\n",
       ""},
      {{"count", "game.pak"}, 0, "8\n", ""},
      {{"extract", "game.pak", notes}, 1, "", notes + " exists; use -f to replace it", {{notes, "notes"}}},
      {{"extract", "game.pak", "MY NOTES.TXT", "--to", "out.txt"}, 0, "", "", {{"out.txt", "notes"}}},
      {{"extract", "game.pak", "car.bmp", "--to", "out.txt"}, 1, "", "out.txt exists; use -f", {{"out.txt", "notes"}}},
      {{"extract", "game.pak", "car.bmp", "--to", "out.txt", "-f"}, 0, "", "", {{"out.txt", "CAR"}}},
      {{"extract", "game.pak", nl, "--to", "-"}, 0, "nl", ""},
      {{"extract", "game.pak", odd, "--to", "-"}, 0, "odd", ""},
      {{"extract", "game.pak", "/any/where/Tree.BMP"}, 0, "", "", {{"tree.bmp", "TREE"}}},
      {{"extract-all", "game.pak", "all"}, 0, "", "",
       {{"all/car.bmp", "CAR"}, {"all/" + notes, "notes"}, {"all/" + nl, "nl"}, {"all/readme.md", "up"}}},
      {{"extract-all", "game.pak", "all"}, 1, "", "exists; use -f to replace it"},
      {{"extract-all", "game.pak", "all", "--force"}, 0, "", ""},
      {{"delete", "game.pak", notes, nl, odd, "--", "-dash.txt"}, 0, "", ""},
      {{"delete", "game.pak", notes}, 1, "", "lodepak: no file " + notes + " in the archive\n"},
      {{"list", "game.pak"}, 0, "car.bmp\ntree.bmp\nup.txt\nreadme.md\n", ""},
      // Usage errors: one line and a hint, never the whole help.
      {{}, 2, "", "lodepak: no command given\n" + hint},
      {{"frob", "game.pak"}, 2, "", "lodepak: unknown command 'frob'\n" + hint},
      {{"list"}, 2, "", "lodepak: list needs an archive\n" + hint},
      {{"list", "game.pak", "-x"}, 2, "", "lodepak: unknown option -x\n" + hint},
      {{"list", "game.pak", "--long"}, 2, "", "lodepak: unknown option --long\n" + hint},
      {{"extract", "game.pak", "car.bmp", "-r"}, 2, "", "lodepak: -r belongs to add\n" + hint},
      {{"extract", "game.pak", "car.bmp", "--to"}, 2, "", "lodepak: --to needs a value\n" + hint},
      {{"add", "game.pak", "up.txt", "--as", "x", "-r"}, 2, "", "lodepak: --as and -r do not go together\n" + hint},
      {{"list", "missing.pak"}, 1, "", "lodepak: no archive missing.pak\n"},
  };
  for (const Row& row : rows) {
    std::string shown;
    for (const auto& s : row.args) shown += "'" + s + "' ";
    SCOPED_TRACE(shown);
    Result r = Run(row.args);
    EXPECT_EQ(r.rc, row.rc);
    if (row.outHas) {
      EXPECT_NE(r.out.find(row.out), std::string::npos) << r.out;
    } else {
      EXPECT_EQ(r.out, row.out);
    }
    if (row.errHas.empty()) {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_NE(r.err.find(row.errHas), std::string::npos) << r.err;
    }
    // One prefix on every message, nothing of the core's own.
    for (size_t at = 0; at < r.err.size();) {
      const size_t nl = r.err.find('\n', at);
      const std::string line = r.err.substr(at, nl - at);
      EXPECT_TRUE(line.rfind("lodepak: ", 0) == 0 || line + "\n" == hint) << line;
      EXPECT_EQ(line.find("PAK - "), std::string::npos) << line;
      at = nl == std::string::npos ? r.err.size() : nl + 1;
    }
    for (const auto& [path, bytes] : row.files) EXPECT_EQ(Slurp(dir / path), bytes) << path;
  }
}

// Progress goes to standard error only on a terminal, and only once the work has taken a while.
TEST_F(Lodepak, ProgressOnlyOnATerminal) {
  Spit(dir / "big.bin", std::string(3 << 20, 'b'));
  // On a terminal, with the wait set to nothing: progress lines, cleared at the end.
  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string slave = ::ptsname(master);
  pid_t pid = ::fork();
  if (pid == 0) {
    int s = ::open(slave.c_str(), O_RDWR);
    if (s < 0 || ::chdir(dir.c_str()) != 0) ::_exit(99);
    ::dup2(s, 2);
    ::setenv("KV_LODEPAK_PROGRESS_AFTER_MS", "0", 1);
    ::execl(tool.c_str(), tool.c_str(), "add", "game.pak", "big.bin", static_cast<char*>(nullptr));
    ::_exit(98);
  }
  std::string seen;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(master, buf, sizeof buf);
    if (n <= 0) break;
    seen.append(buf, size_t(n));
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(master);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_NE(seen.find("\rlodepak: adding big.bin "), std::string::npos) << seen;
  EXPECT_NE(seen.find("% (3 of 3 MiB)"), std::string::npos) << seen;
  EXPECT_NE(seen.find("\r\033[K"), std::string::npos);
  // Into a file or a pipe: quiet, whatever the wait.
  ::setenv("KV_LODEPAK_PROGRESS_AFTER_MS", "0", 1);
  Result r = Run({"extract", "game.pak", "big.bin", "--to", "copy.bin"});
  ::unsetenv("KV_LODEPAK_PROGRESS_AFTER_MS");
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(r.err, "");
}

// The bash completion installed with the tool: commands, options per command, and the names in
// the archive for extract and delete.
TEST_F(Lodepak, BashCompletion) {
  const char* src = std::getenv("KV_SOURCE_DIR");
  ASSERT_NE(src, nullptr);
  const fs::path script = fs::path(src) / "archive" / "tool" / "lodepak.bash";
  ASSERT_TRUE(fs::exists(script));
  Spit(dir / "a b.txt", "1");
  Spit(dir / "car.bmp", "2");
  ASSERT_EQ(Run({"add", "game.pak", "a b.txt", "car.bmp"}).rc, 0);
  struct Case {
    std::string line;  // the words typed so far, the last one being completed
    std::string want;  // the candidates, one a line, sorted
  } cases[] = {
      {"lodepak ex", "extract\nextract-all\n"},
      {"lodepak list game.pak -", "-0\n-l\n"},
      {"lodepak extract game.pak --", "--force\n--to\n"},
      {"lodepak extract game.pak ", "a b.txt\ncar.bmp\n"},
      {"lodepak delete -- game.pak c", "car.bmp\n"},
      {"lodepak extract game.pak car.bmp --to g", "game.pak\n"},
  };
  const std::string bin = tool.parent_path().string();
  for (const auto& c : cases) {
    // The typed words reach bash through the environment, never as part of its program.
    ::setenv("KV_LINE", c.line.c_str(), 1);
    ::setenv("KV_SCRIPT", script.c_str(), 1);
    ::setenv("KV_PATH", (bin + ":" + std::getenv("PATH")).c_str(), 1);
    std::vector<std::string> argv = {
        "/bin/bash", "--norc", "--noprofile", "-c",
        "PATH=$KV_PATH; source \"$KV_SCRIPT\"; read -ra COMP_WORDS <<< \"$KV_LINE\"; "
        "[[ $KV_LINE == *' ' ]] && COMP_WORDS+=(''); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); "
        "_lodepak; printf '%s\\n' \"${COMPREPLY[@]}\" | LC_ALL=C sort"};
    Result b = RunProgram(argv);
    EXPECT_EQ(b.rc, 0) << c.line << b.err;
    EXPECT_EQ(b.out, c.want) << c.line;
  }
  ::unsetenv("KV_LINE");
  ::unsetenv("KV_SCRIPT");
  ::unsetenv("KV_PATH");
}

// An add that is refused leaves no archive behind that it would have made.
// On a terminal a name can neither break its line nor drive the terminal: control bytes are
// shown escaped, one line per entry. With -0, and into a pipe, the names go out as they are.
TEST_F(Lodepak, ListEscapesControlBytesOnlyOnATerminal) {
  const std::vector<std::string> names = {"bell\a.wav", "esc\x1b]0;title\a\x1b[31mred.txt", "two\nlines.txt",
                                          "tab\there.txt", "plain.txt"};
  std::string bytes;
  for (const auto& n : names) bytes += kSp + n + kHe + "x";
  Spit(dir / "game.pak", bytes);
  std::string raw, rawNul;
  for (const auto& n : names) {
    raw += n + "\n";
    rawNul += n + '\0';
  }
  const std::string escaped =
      "bell\\x07.wav\n"
      "esc\\x1b]0;title\\x07\\x1b[31mred.txt\n"
      "two\\nlines.txt\n"
      "tab\\there.txt\n"
      "plain.txt\n";
  // Standard output on a terminal (the terminal's own output processing off, so the bytes seen
  // are the program's) or on a pipe.
  const auto listTo = [&](bool terminal, std::vector<std::string> args) {
    int master = -1, in = -1, out = -1;
    if (terminal) {
      master = ::posix_openpt(O_RDWR | O_NOCTTY);
      EXPECT_GE(master, 0);
      EXPECT_EQ(::grantpt(master), 0);
      EXPECT_EQ(::unlockpt(master), 0);
      out = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
      EXPECT_GE(out, 0);
      struct termios t {};
      EXPECT_EQ(::tcgetattr(out, &t), 0);
      t.c_oflag &= ~tcflag_t(OPOST);
      EXPECT_EQ(::tcsetattr(out, TCSANOW, &t), 0);
      in = master;
    } else {
      int p[2];
      EXPECT_EQ(::pipe(p), 0);
      in = p[0];
      out = p[1];
    }
    args.insert(args.begin(), tool.string());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
      if (::chdir(dir.c_str()) != 0) ::_exit(99);
      ::close(in);
      ::dup2(out, 1);
      ::execv(argv[0], argv.data());
      ::_exit(98);
    }
    ::close(out);
    std::string seen;
    char buf[4096];
    for (ssize_t n; (n = ::read(in, buf, sizeof buf)) > 0;) seen.append(buf, size_t(n));  // EIO once the terminal is gone
    ::close(in);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return seen;
  };
  EXPECT_EQ(listTo(true, {"list", "game.pak"}), escaped);
  EXPECT_EQ(listTo(true, {"list", "game.pak", "-0"}), rawNul);
  EXPECT_EQ(listTo(false, {"list", "game.pak"}), raw);
  EXPECT_EQ(listTo(false, {"list", "game.pak", "-0"}), rawNul);
  // The long form escapes the same names behind their sizes.
  const std::string longList = listTo(true, {"list", "game.pak", "-l"});
  EXPECT_EQ(Lines(longList), int(names.size())) << longList;
  EXPECT_NE(longList.find("           1  two\\nlines.txt\n"), std::string::npos) << longList;
}

// Permissions hold for a user who is not root (the tests may run as root, who passes every
// mode check: these cases then run as nobody). A write-protected archive in a writable folder
// is never replaced by a delete's rewrite, and a folder where no undo record or temporary file
// can be made refuses an add or a delete, saying so, with the archive untouched.
TEST_F(Lodepak, PermissionsRefuseWritesForAUserWhoIsNotRoot) {
  const bool root = ::geteuid() == 0;
  const uid_t user = root ? 65534 : ::geteuid();
  const gid_t group = root ? 65534 : ::getegid();
  ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
  // The build folder may lie where only its owner can reach (a private temporary checkout): the
  // other user runs a copy of the tool from the test's own folder.
  const fs::path runnable = root ? dir / "lodepak" : tool;
  if (root) {
    fs::copy_file(tool, runnable);
    ASSERT_EQ(::chmod(runnable.c_str(), 0755), 0);
  }
  Spit(dir / "new.bin", "new");
  ASSERT_EQ(::chmod((dir / "new.bin").c_str(), 0644), 0);
  const std::string old = Appended({{"a.txt", "1"}, {"b.txt", "2"}});
  const struct {
    const char* what;
    mode_t folderMode;  // the user's own folder with this mode
    mode_t archiveMode; // the user's own archive with this mode
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {"delete from a write-protected archive", 0755, 0444, {"delete", "f/game.pak", "a.txt"},
       "cannot be written : Permission denied"},
      {"add to a write-protected archive", 0755, 0444, {"add", "f/game.pak", "new.bin"},
       "cannot be written : Permission denied"},
      {"add where no undo record can be made", 0555, 0644, {"add", "f/game.pak", "new.bin"},
       "cannot make its undo record in the folder " + (dir / "f").string() + " : Permission denied"},
      {"delete where no temporary file can be made", 0555, 0644, {"delete", "f/game.pak", "a.txt"},
       "cannot make a temporary file in the folder " + (dir / "f").string() + " : Permission denied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path folder = dir / "f", archive = folder / "game.pak";
    fs::create_directories(folder);
    ::chmod(folder.c_str(), 0755);
    Spit(archive, old);
    if (root) {
      ASSERT_EQ(::chown(folder.c_str(), user, group), 0);
      ASSERT_EQ(::chown(archive.c_str(), user, group), 0);
    }
    ASSERT_EQ(::chmod(archive.c_str(), c.archiveMode), 0);
    ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);

    std::vector<std::string> args{runnable.string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const fs::path err = dir / ".stderr";
    pid_t pid = ::fork();
    if (pid == 0) {
      const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (e < 0 || ::dup2(e, 2) < 0) ::_exit(99);
      if (root && (::setgroups(0, nullptr) != 0 || ::setresgid(group, group, group) != 0 ||
                   ::setresuid(user, user, user) != 0))
        ::_exit(97);
      if (::chdir(dir.c_str()) != 0) ::_exit(99);
      ::execv(argv[0], argv.data());
      ::_exit(98);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 97) GTEST_SKIP() << "cannot become an unprivileged user (uid " << user << ") here";
    const std::string said = Slurp(err);
    EXPECT_EQ(WEXITSTATUS(status), 1) << said;
    EXPECT_EQ(Lines(said), 1) << said;
    EXPECT_NE(said.find(c.says), std::string::npos) << said;
    EXPECT_EQ(said.rfind("lodepak: ", 0), 0u) << said;
    ::chmod(folder.c_str(), 0755);
    EXPECT_EQ(Slurp(archive), old);
    struct stat st {};
    ASSERT_EQ(::stat(archive.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.archiveMode);
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(folder)) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"game.pak"});
    fs::remove_all(folder);
  }
}

TEST_F(Lodepak, ARefusedAddMakesNoArchive) {
  Spit(dir / "marker.txt", std::string(pak::SplitMarker));
  for (const char* source : {"missing.txt", "marker.txt"}) {
    EXPECT_EQ(Run({"add", "new.pak", source}).rc, 1) << source;
    EXPECT_FALSE(fs::exists(dir / "new.pak")) << source;
  }
  Spit(dir / "old.pak", "");
  EXPECT_EQ(Run({"add", "old.pak", "missing.txt"}).rc, 1);
  EXPECT_TRUE(fs::exists(dir / "old.pak"));  // not its to remove
}

}  // namespace
