// The INI reader and writer: lookup rules, byte-exact writes, bad files, atomic replacement.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "atomic_file.h"
#include "ini.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

// Exercises INI reading and writing first on strings in memory, then on real files. The string
// tests run tables of cases through lookup and set, then feed awkward and random bytes to the
// single and the batch write, comparing whole texts so that a stray changed byte shows. The file
// tests each work in a fresh temporary folder that is removed at scope end, fill it with Spit, and
// read it back with Slurp. The last one forks a writer, kills it repeatedly and checks that the
// file left behind is whole.
class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the six X characters in place, so it needs a writable buffer that ends in
    // them; path_ then copies the finished name.
    std::string tmpl = (fs::temp_directory_path() / "kv-ini-XXXXXX").string();
    path_ = mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    // A test may have taken permissions away from the folder, so the owner's are added back before
    // the removal. The error_code overloads keep a failed cleanup from throwing out of the
    // destructor.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

std::string Slurp(const std::string& path) {
  std::string s;
  sys::ReadFileBytes(path, s);
  return s;
}

// The stream is a temporary, so the file is flushed and closed before Spit returns and the code
// under test sees all the bytes.
void Spit(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// The write changed nothing but the bytes of one line (or added lines): what it removed from the
// old text holds no line break.
::testing::AssertionResult OnlyOneLineTouched(const std::string& before, const std::string& after) {
  size_t pre = 0;
  while (pre < before.size() && pre < after.size() && before[pre] == after[pre]) ++pre;
  // The common suffix may not reach into the common prefix. For "k=1\r\n" turned into "k=11\r\n"
  // the prefix is 3 and the suffix stops at 2, so nothing counts as removed. Without the bound the
  // suffix would be 3, the length 5 - 3 - 3 would wrap around, and the unchanged line break would
  // be reported as removed.
  size_t suf = 0;
  while (suf < before.size() - pre && suf < after.size() - pre &&
         before[before.size() - 1 - suf] == after[after.size() - 1 - suf])
    ++suf;
  std::string removed = before.substr(pre, before.size() - pre - suf);
  if (removed.find('\n') != std::string::npos)
    return ::testing::AssertionFailure() << "a line break was removed: '" << removed << "'";
  return ::testing::AssertionSuccess();
}

}  // namespace

struct LookupCase {
  const char* name;
  // A std::string, so that a case can hold NUL bytes; the names and the expected value are plain C
  // strings and cannot.
  std::string contents;
  const char* section;
  const char* key;
  const char* expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LookupCase. Failures then show the case name instead of a dump of the struct.
void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.name; }

class IniLookupTest : public ::testing::TestWithParam<LookupCase> {};

TEST_P(IniLookupTest, ReadsAsThePrivateProfileReaderDoes) {
  const auto& c = GetParam();
  EXPECT_EQ(sys::IniGet(c.contents, c.section, c.key), c.expected);
  // The one-shot lookup and the parsed document have to agree on every case, so a rule changed in
  // one must be changed in the other.
  EXPECT_EQ(sys::IniDocument(c.contents).Get(c.section, c.key), c.expected);
}

// Cases with NUL bytes need the s suffix, since a plain literal would end at the first NUL. Two
// cases pin down repeated sections together: the first match wins when a key occurs twice, but a
// key absent from the first [a] is still found in a later [A].
INSTANTIATE_TEST_SUITE_P(
    Cases, IniLookupTest,
    ::testing::Values(
        LookupCase{"plain", "[setup]\r\nTopX=10\r\n", "setup", "TopX", "10"},
        LookupCase{"case_of_names", "[SeTuP]\r\ntopx=10\r\n", "SETUP", "TOPX", "10"},
        LookupCase{"blanks_around", "  [ setup ]  \r\n  TopX \t=  10 \t\r\n", " setup", "TopX ", "10"},
        LookupCase{"lf_only", "[a]\nk=v\n[b]\nk=w\n", "b", "k", "w"},
        LookupCase{"no_final_break", "[a]\r\nk=v", "a", "k", "v"},
        LookupCase{"value_with_equals", "[a]\r\nk=x=y\r\n", "a", "k", "x=y"},
        LookupCase{"missing_key", "[a]\r\nk=v\r\n", "a", "other", ""},
        LookupCase{"missing_section", "[a]\r\nk=v\r\n", "b", "k", ""},
        LookupCase{"key_of_other_section", "[a]\r\nk=v\r\n[b]\r\nj=w\r\n", "b", "k", ""},
        LookupCase{"before_any_section", "k=v\r\n[a]\r\n", "a", "k", ""},
        LookupCase{"comment_is_no_key", "[a]\r\n;k=v\r\n", "a", ";k", ""},
        LookupCase{"first_of_duplicates", "[a]\r\nk=1\r\nk=2\r\n[A]\r\nk=3\r\n", "a", "k", "1"},
        LookupCase{"second_section_same_name", "[a]\r\nx=1\r\n[b]\r\n[A]\r\nk=3\r\n", "a", "k", "3"},
        LookupCase{"missing_bracket_is_no_section", "[a\r\nk=v\r\n", "a", "k", ""},
        LookupCase{"missing_bracket_keeps_previous", "[a]\r\n[b\r\nk=v\r\n", "a", "k", "v"},
        LookupCase{"byte_order_mark", "\xEF\xBB\xBF[a]\r\nk=v\r\n", "a", "k", "v"},
        LookupCase{"empty_value", "[a]\r\nk=\r\n", "a", "k", ""},
        LookupCase{"nul_cuts_value", "[a]\r\nk=ab\0cd\r\n"s, "a", "k", "ab"},
        LookupCase{"binary_noise", "\x01\xff[\x80]\r\n\x00\x00=\x7f\r\n"s, "a", "k", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IniLookup, ValueReadBackIsCutTo254Bytes) {
  std::string longValue(300, 'x');
  // Index 253 holds the 254th byte, the last one IniGet returns; index 254 holds the first one cut
  // off. The two marks catch a limit that is off by one in either direction.
  longValue[253] = 'A';
  longValue[254] = 'B';
  std::string contents = "[a]\r\nk=" + longValue + "\r\n";
  std::string got = sys::IniGet(contents, "a", "k");
  EXPECT_EQ(got.size(), 254u);
  EXPECT_EQ(got.back(), 'A');
  std::string full;
  // The cut belongs to IniGet alone: IniLookup hands out all 300 bytes of the same value.
  ASSERT_TRUE(sys::IniLookup(contents, "a", "k", &full));
  EXPECT_EQ(full, longValue);
}

struct SetCase {
  const char* name;
  std::string before;
  const char* section;
  const char* key;
  const char* value;
  std::string after;
};

void PrintTo(const SetCase& c, std::ostream* os) { *os << c.name; }

class IniSetTest : public ::testing::TestWithParam<SetCase> {};

// Compares the whole text, not just the value, then reads the key back through IniGet to show that
// writer and reader follow the same rules.
TEST_P(IniSetTest, ChangesOnlyTheKeyWritten) {
  const auto& c = GetParam();
  std::string s = c.before;
  ASSERT_TRUE(sys::IniSet(s, c.section, c.key, c.value));
  EXPECT_EQ(s, c.after);
  EXPECT_EQ(sys::IniGet(s, c.section, c.key), c.value);
}

// A new key goes after the last non-blank line of the first section with that name, so the blank
// line before the next section stays where it was. Added lines end in CR LF, while existing LF
// lines keep their ending. A lone CR is no line break, which is why "k=1\r" gains a full CR LF
// before the new key.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniSetTest,
    ::testing::Values(
        SetCase{"new_file", "", "setup", "TopX", "10", "[setup]\r\nTopX=10\r\n"},
        SetCase{"replace_value_keeps_spacing_and_case", "; top\r\n[Setup]\r\n  topx = 5  \r\nb=2\r\n", "setup", "TopX",
                "10", "; top\r\n[Setup]\r\n  topx = 10  \r\nb=2\r\n"},
        SetCase{"replace_keeps_lf_lines", "[a]\nk=1\n[b]\nk=2\n", "b", "k", "x", "[a]\nk=1\n[b]\nk=x\n"},
        SetCase{"add_key_after_last_line_of_section", "[a]\r\nk=1\r\n; note\r\n\r\n[b]\r\nz=0\r\n", "a", "j", "2",
                "[a]\r\nk=1\r\n; note\r\nj=2\r\n\r\n[b]\r\nz=0\r\n"},
        SetCase{"add_key_to_first_of_duplicate_sections", "[a]\r\n[b]\r\n[a]\r\n", "A", "k", "v",
                "[a]\r\nk=v\r\n[b]\r\n[a]\r\n"},
        SetCase{"add_key_after_first_of_duplicate_sections_with_keys", "[a]\r\nk=1\r\n[b]\r\n[a]\r\nm=2\r\n", "a", "j",
                "v", "[a]\r\nk=1\r\nj=v\r\n[b]\r\n[a]\r\nm=2\r\n"},
        SetCase{"add_key_at_end_without_break", "[a]\r\nk=1", "a", "j", "2", "[a]\r\nk=1\r\nj=2\r\n"},
        SetCase{"add_key_after_line_ending_in_cr_only", "[a]\r\nk=1\r", "a", "j", "2", "[a]\r\nk=1\r\r\nj=2\r\n"},
        SetCase{"add_section_after_text_without_break", "x=1", "s", "k", "v", "x=1\r\n[s]\r\nk=v\r\n"},
        SetCase{"trimmed_names", "", " s ", " k ", "v", "[s]\r\nk=v\r\n"},
        SetCase{"empty_value_replaced", "[a]\r\nk=\r\n", "a", "k", "v", "[a]\r\nk=v\r\n"},
        SetCase{"unclosed_bracket_left_alone", "[a\r\nk=1\r\n", "a", "k", "2", "[a\r\nk=1\r\n[a]\r\nk=2\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Each of these would come back as something else: a line break in a value starts a new line,
// perhaps a section header; a NUL cuts the value; key "k=j" with value "1" would read as key "k"
// with value "j=1"; a key starting with "[" or ";" would read as a header or a comment.
TEST(IniSet, RefusesWhatCouldNotBeReadBack) {
  const std::string original = "[a]\r\nk=1\r\n";
  struct Bad {
    const char *section, *key;
    std::string value;
  } bad[] = {
      {"a", "k", "x\r\n[b]"}, {"a", "k", "x\ny"}, {"a", "k", "x\0y"s}, {"a", "k=j", "1"}, {"a", "", "1"},
      {" ", "k", "1"},        {"a\nb", "k", "1"}, {"a", "[k", "1"},    {"a", ";k", "1"},
  };
  for (const auto& b : bad) {
    std::string s = original;
    EXPECT_FALSE(sys::IniSet(s, b.section, b.key, b.value)) << b.section << "/" << b.key;
    // A refusal must leave the caller's text untouched, not half edited.
    EXPECT_EQ(s, original);
  }
}

TEST(IniSet, BadFilesKeepEveryOtherByte) {
  // The fixed seed gives the same noise on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  std::vector<std::string> files = {
      "not an ini file at all\r\njust text",
      std::string(1 << 20, 'L') + "\r\n[a]\r\nk=1\r\n" + std::string(70000, '='),
      "[a\r\n[[a]]\r\n]a[\r\n=\r\n==\r\n[a]k=3\r\n",
      "\r\r\r\n\n\n",
  };
  std::string noise(4096, '\0');
  for (char& c : noise) c = static_cast<char>(rng());
  files.push_back(noise);
  for (const auto& before : files) {
    // In the file with the very long line, "k" exists and has its value replaced, while "new" has
    // to be inserted, so both ways of writing meet it.
    for (const char* key : {"k", "new"}) {
      std::string after = before;
      ASSERT_TRUE(sys::IniSet(after, "a", key, "value"));
      EXPECT_EQ(sys::IniGet(after, "a", key), "value");
      EXPECT_TRUE(OnlyOneLineTouched(before, after));
    }
  }
}

TEST(IniSetAll, SameAsOneWriteAfterAnother) {
  const std::string files[] = {
      "",
      "[a]\r\nk=1\r\n\r\n[B]\nz=0",
      "; c\r\n[a]\r\nk=1\r\n[b]\r\n[A]\r\nj=2\r\nk=3",
      "x=1\r\n[b\r\n",
  };
  std::mt19937 rng(11);
  // Names that differ only in case are there on purpose. One batch can then update the same key
  // twice, or add a key to a section that an earlier update of the batch created.
  const char* sections[] = {"a", "A", "b", "new", "NEW", "c"};
  const char* keys[] = {"k", "j", "K", "z", "q"};
  for (const auto& file : files) {
    for (int round = 0; round < 50; ++round) {
      std::vector<sys::IniUpdate> updates;
      int n = 1 + static_cast<int>(rng() % 6);
      // Braced initialisers are evaluated left to right, so section, key and value draw from the
      // generator in a fixed order and a reported round can be reproduced.
      for (int i = 0; i < n; ++i)
        updates.push_back({sections[rng() % 6], keys[rng() % 5], "v" + std::to_string(rng() % 100)});
      std::string oneByOne = file;
      for (const auto& u : updates) ASSERT_TRUE(sys::IniSet(oneByOne, u.section, u.key, u.value));
      std::string together = file;
      ASSERT_TRUE(sys::IniSetAll(together, updates));
      ASSERT_EQ(together, oneByOne) << "round " << round;
    }
  }
}

// ---- files

TEST(IniFile, MissingFileReadsEmptyAndFirstWriteCreatesIt) {
  TempDir dir;
  std::string f = dir / "hs.ini";
  EXPECT_EQ(sys::ReadIniValue("setup", "TopX", f), "");
  ASSERT_TRUE(sys::WriteIniValue("setup", "TopX", "10", f));
  ASSERT_TRUE(sys::WriteIniValue("setup", "additionalValues", "0", f));
  EXPECT_EQ(Slurp(f), "[setup]\r\nTopX=10\r\nadditionalValues=0\r\n");
  EXPECT_EQ(sys::ReadIniValue("SETUP", "topx", f), "10");
}

TEST(IniFile, UnwritableTargetsFailAndLeaveNothing) {
  TempDir dir;
  Spit(dir / "plainfile", "x");
  fs::create_directory(dir / "folder");
  // In order: a parent that is a regular file, a parent that does not exist, and a target that is
  // itself a folder, followed by the empty path.
  for (const std::string& target : {dir / "plainfile/a.ini", dir / "missing/a.ini", dir / "folder", ""s}) {
    EXPECT_FALSE(sys::WriteIniValue("a", "k", "v", target)) << target;
  }
  EXPECT_EQ(Slurp(dir / "plainfile"), "x");
  EXPECT_TRUE(fs::is_directory(dir / "folder"));
  // Also shows that no temporary file was left inside the folder.
  EXPECT_TRUE(fs::is_empty(dir / "folder"));
}

TEST(IniFile, RefusedValueLeavesFileUnchanged) {
  TempDir dir;
  std::string f = dir / "a.ini";
  Spit(f, "[a]\r\nk=1\r\n");
  EXPECT_FALSE(sys::WriteIniValue("a", "k", "1\r\n[b]", f));
  EXPECT_EQ(Slurp(f), "[a]\r\nk=1\r\n");
}

TEST(IniFile, ReplacementKeepsPermissionsAndLinksAndLeavesNoTemporaryFiles) {
  TempDir dir;
  std::string f = dir / "real.ini";
  Spit(f, "[a]\r\nk=1\r\n");
  // chmod is not subject to the umask, so the mode is exactly 0640 and a replacement made with
  // default permissions would stand out.
  chmod(f.c_str(), 0640);
  fs::create_symlink(f, dir / "link.ini");
  ASSERT_TRUE(sys::WriteIniValue("a", "k", "2", dir / "link.ini"));
  // Replacing the name that was passed in would turn the link into a regular file; the write has
  // to land on the file it points to.
  EXPECT_TRUE(fs::is_symlink(dir / "link.ini"));
  EXPECT_EQ(Slurp(f), "[a]\r\nk=2\r\n");
  struct stat st;
  ASSERT_EQ(stat(f.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  int entries = 0;
  for (auto& e : fs::directory_iterator(dir.path())) {
    (void)e;
    ++entries;
  }
  // Just real.ini and link.ini; a forgotten temporary file would be a third entry.
  EXPECT_EQ(entries, 2);
}

TEST(IniFile, SeveralKeysInOneReplacement) {
  TempDir dir;
  std::string f = dir / "a.ini";
  ASSERT_TRUE(sys::WriteIniValues({{"s", "1_score", "5"}, {"s", "1_name", "ann"}}, f));
  EXPECT_EQ(Slurp(f), "[s]\r\n1_score=5\r\n1_name=ann\r\n");
  // One bad update refuses the whole batch.
  EXPECT_FALSE(sys::WriteIniValues({{"s", "1_score", "6"}, {"s", "1_name", "a\nb"}}, f));
  EXPECT_EQ(Slurp(f), "[s]\r\n1_score=5\r\n1_name=ann\r\n");
}

// A writer killed at any moment leaves either the old file or the new one, whole.
TEST(IniFile, WriterKilledHalfwayLeavesAWholeVersion) {
  TempDir dir;
  std::string f = dir / "big.ini";
  std::string filler;
  // Brings the file to nearly 800,000 bytes, so that a write lasts long enough for a kill to land
  // inside it.
  for (int i = 0; i < 20000; ++i) filler += "[s" + std::to_string(i) + "]\r\nkey=some text of the section\r\n";
  const std::string original = "[counter]\r\nvalue=start\r\n" + filler;
  Spit(f, original);

  // Rounds go on until two kills have landed while a replacement was being written (kills that
  // all land between two writes would prove nothing), at least five, at most sixty.
  int interrupted = 0;
  for (int round = 0; round < 60 && (round < 5 || interrupted < 2); ++round) {
    std::string before = Slurp(f);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child never leaves this loop, so it cannot return into the test framework and run the
      // remaining tests a second time.
      for (long i = 0;; ++i) sys::WriteIniValue("counter", "value", "v" + std::to_string(i), f);
    }
    // Odd rounds kill as soon as a replacement is seen being written, even rounds after a
    // while; a loaded machine may give the writer little time, so both aim at a busy writer.
    auto writing = [&] {
      for (auto& e : fs::directory_iterator(dir.path()))
        if (e.path().filename() != "big.ini") return true;
      return false;
    };
    // Waits for the first sign of a write, for at least ten seconds (200000 times 50 microseconds)
    // before giving up.
    for (int i = 0; i < 200000 && !writing(); ++i) usleep(50);
    // Even rounds wait 0 to 6 milliseconds more, for example 0 in round 0 and 1 in round 8, which
    // spreads the kills over different moments of the write.
    if (round % 2 == 0) usleep(1000 * (round % 7));
    kill(child, SIGKILL);
    int status = 0;
    // Reaps the child, and guarantees it is gone before the file is read.
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));

    std::string after = Slurp(f);
    std::string value = sys::IniGet(after, "counter", "value");
    ASSERT_FALSE(value.empty());
    EXPECT_TRUE(value == "start" || value[0] == 'v') << value;
    // Everything but the counter's value is byte for byte the original.
    std::string expected = original;
    // Puts the value found into the original text, so the comparison holds whichever write was the
    // last to finish.
    ASSERT_TRUE(sys::IniSet(expected, "counter", "value", value));
    EXPECT_EQ(after, expected);
    // A killed writer may leave its temporary file; it never stands in for the real one.
    bool leftover = false;
    for (auto& e : fs::directory_iterator(dir.path()))
      if (e.path().filename() != "big.ini") {
        // Has to go before the next round, or writing() would take the old leftover for a write in
        // progress.
        fs::remove(e.path());
        leftover = true;
      }
    interrupted += leftover;
  }
  EXPECT_GE(interrupted, 2) << "too few kills landed in the middle of a write";
}
