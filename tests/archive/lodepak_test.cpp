// lodepak, run as a program in a temporary folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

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
    std::vector<char*> argv{const_cast<char*>(tool.c_str())};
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
  const std::string sp(pak::SplitMarker), he(pak::HereMarker);
  Spit(dir / "evil.pak", sp + "..\\.." + he + "x" + sp + "ok.txt" + he + "fine");
  Result r = Run({"extract-all", "evil.pak", "out"});
  EXPECT_EQ(r.rc, 1);
  EXPECT_EQ(Slurp(dir / "out" / "ok.txt"), "fine");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "out"), fs::directory_iterator()), 1);
  EXPECT_EQ(Run({"extract", "evil.pak", ".."}).rc, 1);
}

}  // namespace
