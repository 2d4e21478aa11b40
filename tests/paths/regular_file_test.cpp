// The one rule for files opened by name: regular files only, refused before any read otherwise,
// and no more bytes than the kind of file allows.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "regular_file.h"
#include "vantor_test_support.h"

namespace fs = std::filesystem;

namespace {

struct Case {
  const char* what;
  // Puts the thing to open at `path`.
  void (*make)(const std::string& path);
  bool opens;
  const char* refusal;  // in the refusal text; empty: no refusal (the file opens or is missing)
};

void Regular(const std::string& p) { std::ofstream(p) << "[a]\nk=v\n"; }
void Fifo(const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }
void Folder(const std::string& p) { fs::create_directory(p); }
void LinkToZero(const std::string& p) { fs::create_symlink("/dev/zero", p); }
void LinkToRegular(const std::string& p) {
  Regular(p + ".real");
  fs::create_symlink(p + ".real", p);
}
void Nothing(const std::string&) {}
// One byte over the text limit, sparse: no disk space spent.
void OverTextLimit(const std::string& p) {
  std::ofstream(p).close();
  fs::resize_file(p, sys::FileSizeLimit(sys::FileKind::Text) + 1);
}
void AtTextLimit(const std::string& p) {
  std::ofstream(p).close();
  fs::resize_file(p, sys::FileSizeLimit(sys::FileKind::Text));
}

const Case kCases[] = {
    {"regular file", Regular, true, ""},
    {"link to a regular file", LinkToRegular, true, ""},
    {"file at the limit", AtTextLimit, true, ""},
    {"FIFO without a writer", Fifo, false, "is a FIFO, not a regular file"},
    {"folder", Folder, false, "is a folder, not a regular file"},
    {"link to a device", LinkToZero, false, "is a character device, not a regular file"},
    {"file over the limit", OverTextLimit, false, "is too large"},
    {"missing file", Nothing, false, ""},
};

class RegularFileRule : public ::testing::TestWithParam<Case> {};

TEST_P(RegularFileRule, ReadsOnlyRegularFilesWithinTheLimit) {
  const Case& c = GetParam();
  kvtest::TempFolder dir("kv-file-rule");
  std::string path = dir.str() + "/f.ini";
  c.make(path);
  std::string bytes, refused = "left over";
  bool read = sys::ReadFileBytes(path, bytes, sys::FileKind::Text, &refused);
  EXPECT_EQ(read, c.opens);
  if (*c.refusal) {
    EXPECT_NE(refused.find(path), std::string::npos) << refused;
    EXPECT_NE(refused.find(c.refusal), std::string::npos) << refused;
  } else {
    EXPECT_EQ(refused, "");
  }
  if (!read) {
    EXPECT_EQ(bytes, "");
  }
}

TEST_P(RegularFileRule, AppendsOnlyToRegularFiles) {
  const Case& c = GetParam();
  kvtest::TempFolder dir("kv-file-rule");
  std::string path = dir.str() + "/f.log";
  c.make(path);
  std::string refused;
  int fd = sys::OpenRegularFileForAppend(path, &refused);
  // Appending has no size limit, and a missing log is created.
  bool expected = c.opens || std::string(c.refusal).find("too large") != std::string::npos || c.make == Nothing;
  EXPECT_EQ(fd >= 0, expected) << refused;
  if (fd >= 0) {
    EXPECT_EQ(write(fd, "x", 1), 1);
    close(fd);
    EXPECT_TRUE(fs::is_regular_file(path));
  } else {
    EXPECT_NE(refused.find(c.refusal), std::string::npos) << refused;
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, RegularFileRule, ::testing::ValuesIn(kCases),
                         [](const auto& info) {
                           std::string n = info.param.what;
                           for (char& ch : n)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

TEST(RegularFileRule, EachKindHasItsOwnLimit) {
  // A file over the text limit is still a picture that may be read.
  kvtest::TempFolder dir("kv-file-rule");
  std::string path = dir.str() + "/big.png";
  OverTextLimit(path);
  int fd = sys::OpenRegularFile(path, sys::FileKind::Picture);
  EXPECT_GE(fd, 0);
  if (fd >= 0) close(fd);
}

}  // namespace
