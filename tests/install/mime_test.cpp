// The archive type Lodebox opens: a desktop sees Lodepak archives by name and by their markers,
// tells other programs' .pak files apart, and Lodebox's desktop entry asks for both types.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <QCoreApplication>
#include <QMimeDatabase>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

#include "vantor_test_support.h"

namespace {
namespace fs = std::filesystem;

const std::string kSplit = "`*[S-P-L-I-T]*`!", kHere = "`*[H-E-R-E]*`!";

std::string Source(const std::string& path) { return std::string(std::getenv("KV_SOURCE_DIR")) + "/" + path; }

// The system's definition of `type`, cut out of the freedesktop.org database.
std::string SystemType(const std::string& all, const std::string& type) {
  size_t from = all.find("<mime-type type=\"" + type + "\">");
  size_t to = all.find("</mime-type>", from);
  if (from == std::string::npos || to == std::string::npos) return {};
  return all.substr(from, to + 12 - from);
}

// The MIME database as a desktop has it once the package is installed: the kit's type compiled by
// update-mime-database together with the system's types it meets (other programs' .pak archives,
// plain text; only these, so the database builds in a moment).
class ArchiveType : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static kvtest::TempFolder data("kv-mime");
    const fs::path packages = data.path() / "mime/packages";
    fs::create_directories(packages);
    const std::string all = kvtest::ReadFile("/usr/share/mime/packages/freedesktop.org.xml");
    std::ofstream(packages / "system.xml")
        << "<?xml version=\"1.0\"?>\n<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
        << SystemType(all, "application/x-pak") << "\n" << SystemType(all, "text/plain") << "\n</mime-info>\n";
    fs::copy_file(Source("packaging/lodepak-archive.xml"), packages / "lodepak-archive.xml");
    std::string folder = (data.path() / "mime").string();
    char tool[] = "update-mime-database";
    char* args[] = {tool, folder.data(), nullptr};
    pid_t pid = 0;
    int status = -1;
    ASSERT_EQ(posix_spawnp(&pid, tool, nullptr, nullptr, args, environ), 0);
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_EQ(status, 0) << "update-mime-database failed";
    setenv("XDG_DATA_HOME", (data.path() / "none").c_str(), 1);
    setenv("XDG_DATA_DIRS", data.str().c_str(), 1);
    static int argc = 1;
    static char name[] = "mime_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
  }

  std::string TypeOf(const std::string& name, const std::string& bytes) {
    fs::path p = files.path() / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return QMimeDatabase().mimeTypeForFile(QString::fromStdString(p.string())).name().toStdString();
  }

  kvtest::TempFolder files{"kv-mime-files"};
};

TEST_F(ArchiveType, FoundByNameAndByMarkers) {
  const std::string appended = kSplit + "car.bmp" + kHere + "BM...." + kSplit + "a\\b.txt" + kHere + "hello";
  const std::string rewritten = "levels\\one.ini" + kHere + "[x]\r\n" + kSplit;
  struct Case {
    const char* name;
    std::string bytes;
    const char* type;
  } cases[] = {
      {"data.pak", appended, "application/x-lodepak"},
      {"data.bin", appended, "application/x-lodepak"},    // the leading marker alone
      {"level.dat", rewritten, "application/x-lodepak"},  // a rewritten archive starts with a name
      {"empty.pak", "", "application/x-lodepak"},         // what Lodebox creates for a new archive
      {"pak0.pak", std::string("PACK\x0c\0\0\0\0\0\0\0", 12), "application/x-pak"},  // a Quake archive
      {"notes.bin", "plain words, no markers at all\n", "text/plain"},
  };
  for (const Case& c : cases) EXPECT_EQ(TypeOf(c.name, c.bytes), c.type) << c.name;
}

// Also the system's own .pak type: where a desktop decides by the name alone, a .pak is that
// type, and Lodebox opens its archives read-only when they are another program's.
TEST_F(ArchiveType, LodeboxOpensItsTypeAndTheSystemsPakType) {
  std::string entry = kvtest::ReadFile(Source("explorer/lodebox.desktop"));
  std::smatch m;
  ASSERT_TRUE(std::regex_search(entry, m, std::regex("\nMimeType=([^\n]*)\n"))) << entry;
  EXPECT_EQ(m[1].str(), "application/x-lodepak;application/x-pak;");
  EXPECT_TRUE(QMimeDatabase().mimeTypeForName("application/x-lodepak").isValid());
}

}  // namespace
