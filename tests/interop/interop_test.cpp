// The kit's three archive tools against each other: Lodebox's routines, the lodepak program and
// the engine's Extra.PAK_ members. For every (writer, reader) pair the writer builds an archive
// (appends, a deletion in the middle that rewrites the file, then more appends), the reader must
// see it entry for entry and change it in turn, and the writer must read the reader's result.
// Every step also checks the archive's bytes, so the writers agree byte for byte as well.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QString>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "com.h"
#include "create.h"
#include "modpak.h"
#include "pak.h"
#include "system.h"
#include "vantor.h"

namespace fs = std::filesystem;

namespace {

const std::string kSplit("`*[S-P-L-I-T]*`!"), kHere("`*[H-E-R-E]*`!");

// A file that cannot be opened reads as "<missing>", not as "". The story has entries with no
// data, and for those an extraction that wrote nothing must not look like a correct empty file.
std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return "<missing>";
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Makes the parent folders first, which is how the sources folder and its subfolders come to
// exist. Empty bytes still create the file; EngineTool::Open relies on that for a new archive.
void Spit(const fs::path& p, std::string_view bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

std::string BinDir() {
  const char* bin = std::getenv("KV_BIN_DIR");
  return bin ? bin : ".";
}

// Every file under dir (relative path -> bytes).
std::map<std::string, std::string> FolderContents(const fs::path& dir) {
  std::map<std::string, std::string> r;
  std::error_code ec;
  // When dir cannot be opened the loop is skipped and the map stays empty, so a reader that
  // extracted nothing fails the comparison instead of ending the test with an exception.
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator(); ++it)
    if (it->is_regular_file()) r[fs::relative(it->path(), dir).string()] = Slurp(it->path());
  return r;
}

// ASCII letters swapped to the other case: every tool looks names up without regard to case.
std::string SwapCase(std::string s) {
  // Bytes of UTF-8 letters outside ASCII are in neither range and stay as they are: "Grüße.bin"
  // becomes "gRüßE.BIN".
  for (char& c : s) {
    if (c >= 'a' && c <= 'z')
      c = char(c - 'a' + 'A');
    else if (c >= 'A' && c <= 'Z')
      c = char(c - 'A' + 'a');
  }
  return s;
}

// ---- the process: Qt for Lodebox's routines, an engine started on a temporary folder -------

std::string g_appPath;

// Set up once before the first test and torn down after the last, so all the pairs share one
// QApplication, one engine and the log that engine writes in g_appPath.
class Environment : public testing::Environment {
 public:
  void SetUp() override {
    // QApplication keeps referring to argc and argv for as long as it lives, so they have to
    // outlast this function.
    static int argc = 1;
    static char name[] = "interop_test";
    static char* argv[] = {name, nullptr};
    // Has to come before the QApplication is made, which picks its platform then. A value from
    // outside is respected; otherwise no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    app_ = std::make_unique<QApplication>(argc, argv);

    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // string literal.
    char tmpl[] = "/tmp/kv-interop-app-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    g_appPath = tmpl;
    std::string error;
    ASSERT_EQ(com::CreateInstanceFrom(BinDir() + "/libvantor.so", CLSID_Engine, IID__Engine, engine_.put_void(), &error),
              S_OK)
        << error;
    int32_t window = 0;
    Bstr app(g_appPath);
    VARIANT_BOOL started = VARIANT_FALSE;
    ASSERT_EQ(engine_->Vantor_Start_OnlySound(&window, app.ref(), &started), S_OK);
    ASSERT_EQ(started, VARIANT_TRUE);
  }
  // The engine is unloaded and released before its application folder is removed, and Qt goes
  // last. The pointer is still null when SetUp stopped before creating the engine.
  void TearDown() override {
    if (engine_) engine_->Vantor_Unload();
    engine_.reset();
    std::error_code ec;
    fs::remove_all(g_appPath, ec);
    app_.reset();
  }

 private:
  std::unique_ptr<QApplication> app_;
  ComPtr<_Engine> engine_;
};
// The initialiser registers the environment before any test runs. Googletest takes ownership and
// deletes it, so nothing here may.
[[maybe_unused]] testing::Environment* const g_env = testing::AddGlobalTestEnvironment(new Environment);

// ---- the three tools behind one face ----------------------------------------------------------

// Names given to Add are relative to the sources folder (folders with '/') or absolute; each
// tool is asked to store exactly that name. Names given to the others are lookup names.
class Tool {
 public:
  virtual ~Tool() = default;
  // More than a label for messages: StoredBy compares it with "Lodebox" to choose the expected
  // stored names, so the spelling matters.
  virtual std::string Name() const = 0;
  virtual void Open(const fs::path& archive) = 0;  // makes it the current archive, new ones empty
  virtual void Add(const std::string& name) = 0;
  virtual void Delete(const std::string& lookup) = 0;
  virtual std::optional<std::vector<std::string>> List() = 0;  // live lookup names, if it lists
  virtual int Count() = 0;
  // Hands the outcome back instead of failing the test, because ExpectReads also asks for deleted
  // entries and wants false. Open, Add and Delete check their own success.
  virtual bool Extract(const std::string& lookup, const fs::path& target) = 0;
  virtual std::optional<bool> ExtractAll(const fs::path& folder) = 0;  // none: no such command
};

// Holds no open archive, just its path: each call starts a new process that reads the file afresh.
// Open therefore touches nothing on disk, and a new archive first appears with the first add.
class LodepakTool final : public Tool {
 public:
  explicit LodepakTool(fs::path sources) : sources_(std::move(sources)) {}
  std::string Name() const override { return "lodepak"; }
  void Open(const fs::path& archive) override { archive_ = archive; }
  // Stored exactly as asked (--as): by default lodepak would store a clean relative name.
  void Add(const std::string& name) override { Expect0({"add", archive_, name, "--as", name}); }
  void Delete(const std::string& lookup) override { Expect0({"delete", archive_, lookup}); }
  std::optional<std::vector<std::string>> List() override {
    std::vector<std::string> names;
    std::string out = Expect0({"list", archive_});
    // The output is cut at each newline, so "a\nb\n" gives a and b. Text after the last newline
    // would not be taken as a name.
    for (size_t start = 0, nl; (nl = out.find('\n', start)) != std::string::npos; start = nl + 1)
      names.push_back(out.substr(start, nl - start));
    return names;
  }
  int Count() override { return std::atoi(Expect0({"count", archive_}).c_str()); }
  bool Extract(const std::string& lookup, const fs::path& target) override {
    return Run({"extract", archive_, lookup, "--to", target}).rc == 0;
  }
  std::optional<bool> ExtractAll(const fs::path& folder) override {
    return Run({"extract-all", archive_, folder}).rc == 0;
  }

 private:
  struct Result {
    // Stays -1 when the fork fails or the program is ended by a signal, so neither can pass for
    // exit code 0.
    int rc = -1;
    std::string out, err;
  };
  // The program with an argument vector (no shell), in the sources folder.
  Result Run(std::vector<std::string> args) {
    const std::string tool = BinDir() + "/lodepak";
    // The vector holds bare pointers into tool and args, which both live until the child has been
    // waited for. The closing null is what execv needs to find the end.
    std::vector<char*> argv{const_cast<char*>(tool.c_str())};
    for (auto& s : args) argv.push_back(s.data());
    argv.push_back(nullptr);
    // The captured output lies beside the sources folder, not in it, and is overwritten by the
    // next run. These strings are made before the fork so that the child has nothing to allocate.
    const std::string out = (sources_.parent_path() / ".stdout").string();
    const std::string err = (sources_.parent_path() / ".stderr").string();
    const std::string cwd = sources_.string();
    pid_t pid = ::fork();
    // The child leaves by _exit, which runs no destructors and does not flush output buffers
    // copied from the test. Exit code 99 means the set-up failed, 98 that the program could not be
    // started. Descriptors 1 and 2 made by dup2 stay open across execv, while the O_CLOEXEC
    // originals close.
    if (pid == 0) {
      int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (o < 0 || e < 0 || ::chdir(cwd.c_str()) != 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0) ::_exit(99);
      ::execv(argv[0], argv.data());
      ::_exit(98);
    }
    Result r;
    int status = 0;
    // Waiting comes before the two reads below, since the output files are complete only once the
    // program has ended.
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.rc = WEXITSTATUS(status);
    r.out = Slurp(out);
    r.err = Slurp(err);
    return r;
  }
  std::string Expect0(std::vector<std::string> args) {
    // The command line for the failure message is put together first, because args is moved into
    // Run.
    std::string line;
    for (auto& a : args) line += " " + a;
    Result r = Run(std::move(args));
    EXPECT_EQ(r.rc, 0) << "lodepak" << line << "\n" << r.err;
    return r.out;
  }

  fs::path sources_, archive_;
};

// Unlike lodepak, the archive calls after Open name no archive: they act on the one this Extra
// object was last told to open. The constructor checks with EXPECT, as googletest's ASSERT macros
// cannot be used in a constructor.
class EngineTool final : public Tool {
 public:
  explicit EngineTool(fs::path sources) : sources_(std::move(sources)) {
    std::string error;
    EXPECT_EQ(com::CreateInstanceFrom(BinDir() + "/libvantor.so", CLSID_Extra, IID__Extra, extra_.put_void(), &error),
              S_OK)
        << error;
  }
  std::string Name() const override { return "engine"; }
  void Open(const fs::path& archive) override {
    // The engine opens only existing archives; a new one is an empty file.
    if (!fs::exists(archive)) Spit(archive, "");
    VARIANT_BOOL dialog = VARIANT_FALSE, ok = VARIANT_FALSE;
    EXPECT_EQ(extra_->PAK_OpenPAK(Bstr(archive.string()).get(), &dialog, Bstr("Open File").get(), Bstr("").get(), &ok),
              S_OK);
    EXPECT_EQ(ok, VARIANT_TRUE) << "PAK_OpenPAK " << archive;
  }
  void Add(const std::string& name) override {
    // The source by its full path, stored under the name asked for.
    const fs::path source = fs::path(name).is_absolute() ? fs::path(name) : sources_ / name;
    Bstr rename(name);
    VARIANT_BOOL box = VARIANT_TRUE, ok = VARIANT_FALSE;
    EXPECT_EQ(extra_->PAK_AddFile(Bstr(source.string()).get(), rename.ref(), &box, &ok), S_OK);
    EXPECT_EQ(ok, VARIANT_TRUE) << "PAK_AddFile " << name;
  }
  void Delete(const std::string& lookup) override {
    VARIANT_BOOL ok = VARIANT_FALSE;
    EXPECT_EQ(extra_->PAK_DeleteFile(Bstr(lookup).get(), &ok), S_OK);
    EXPECT_EQ(ok, VARIANT_TRUE) << "PAK_DeleteFile " << lookup;
  }
  std::optional<std::vector<std::string>> List() override { return std::nullopt; }
  int Count() override {
    // Starts at -1, which no expected count can equal, so a call that leaves it untouched is
    // noticed.
    int16_t n = -1;
    EXPECT_EQ(extra_->PAK_FileCount(&n), S_OK);
    return n;
  }
  bool Extract(const std::string& lookup, const fs::path& target) override {
    VARIANT_BOOL notify = VARIANT_FALSE, ok = VARIANT_FALSE;
    // The call must return S_OK even for an entry that is gone; whether anything was extracted is
    // told by ok alone.
    EXPECT_EQ(extra_->PAK_ExtractFile(Bstr(lookup).get(), Bstr(target.string()).get(), &notify, &ok), S_OK);
    return ok == VARIANT_TRUE;
  }
  std::optional<bool> ExtractAll(const fs::path& folder) override {
    VARIANT_BOOL ok = VARIANT_FALSE;
    EXPECT_EQ(extra_->PAK_ExtractAll(Bstr(folder.string()).get(), &ok), S_OK);
    return ok == VARIANT_TRUE;
  }

 private:
  fs::path sources_;
  ComPtr<_Extra> extra_;
};

// Has no members, because the open archive and the tool folder belong to the lodebox routines and
// are shared by the whole process. That is why the fixture closes the archive and resets the
// folder around each test.
class LodeboxTool final : public Tool {
 public:
  // Relative names are taken under the tool's folder, here the sources folder.
  explicit LodeboxTool(const fs::path& sources) { lodebox::SetToolFolder(QString::fromStdString(sources.string())); }
  std::string Name() const override { return "Lodebox"; }
  void Open(const fs::path& archive) override {
    EXPECT_TRUE(lodebox::OpenPak(QString::fromStdString(archive.string()))) << "OpenPak " << archive;
  }
  void Add(const std::string& name) override {
    EXPECT_TRUE(lodebox::AddFile(QString::fromStdString(name), true)) << "AddFile " << name;
  }
  void Delete(const std::string& lookup) override { EXPECT_TRUE(lodebox::DeleteFile(lookup)) << "DeleteFile " << lookup; }
  std::optional<std::vector<std::string>> List() override {
    std::vector<std::string> names;
    // The index also holds free entries, which are passed over; the rest come in index order, and
    // ExpectReads compares that order too.
    for (const auto& e : lodebox::Pak().PakIndex)
      if (!e.IsFree()) names.push_back(e.LookupName);
    return names;
  }
  int Count() override { return pak::LiveCount(lodebox::Pak()); }
  bool Extract(const std::string& lookup, const fs::path& target) override {
    return lodebox::ExtractFile(lookup, target.string(), false);
  }
  std::optional<bool> ExtractAll(const fs::path&) override { return std::nullopt; }
};

// Answers each question with an empty string, so a routine that asks something cannot block the
// test. Messages are kept in shown, and TearDown fails if there were any.
class AnswerNothing final : public lodebox::Dialogs {
 public:
  QString OpenFile(const QString&, const QString&, bool) override { return {}; }
  QString PickFolder(const QString&, const QString&) override { return {}; }
  QString AskText(const QString&, const QString&, const QString&) override { return {}; }
  void Message(const QString& text, const QString& title) override {
    shown.push_back((title + "|" + text).toStdString());
  }
  std::vector<std::string> shown;
};

// ---- the archive's story ----------------------------------------------------------------------

struct Entry {
  // stored is the name as it stands in the archive's bytes, lookup the one the tools find it by:
  // "textures\car.bmp" is looked up as "car.bmp".
  std::string stored, lookup, data;
};

// Lodebox stores a file under its own name (relative, never the sender's folders); lodepak and
// the engine store the name they were given.
std::vector<Entry> StoredBy(const std::string& tool, std::vector<Entry> entries) {
  // For car_ this expects "car.bmp" in an archive by Lodebox and "textures\car.bmp" from the other
  // two. The list is a copy, so the fixture's entries keep both names.
  if (tool == "Lodebox")
    for (auto& e : entries) e.stored = e.lookup;
  return entries;
}

// The bytes have two forms. A rewritten entry is name, kHere, data, kSplit; an appended one is
// kSplit, name, kHere, data. With a rewritten and b appended, a's closing kSplit is followed
// directly by b's leading one, so two markers stand in a row.
std::string Layout(const std::vector<Entry>& rewritten, const std::vector<Entry>& appended) {
  std::string bytes;
  for (const auto& e : rewritten) bytes += e.stored + kHere + e.data + kSplit;
  for (const auto& e : appended) bytes += kSplit + e.stored + kHere + e.data;
  return bytes;
}

enum class Tools { Lodebox, Lodepak, Engine };
// name becomes the last part of the test's name, so it must be unique and made of letters, digits
// or underscores.
struct Pair {
  Tools writer, reader;
  const char* name;
};
// Googletest finds this by argument lookup and prints the pair's name in reports instead of the
// struct's raw bytes.
void PrintTo(const Pair& p, std::ostream* os) { *os << p.name; }

// Gives each pair its own folder with sources and an archive path, and records the message boxes
// and dialogs that appear. The entries below are both written out as source files and used to
// compute the expected archive, so the two cannot drift apart.
class Interop : public testing::TestWithParam<Pair> {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kv-interop-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    src_ = root_ / "src";
    archive_ = root_ / "arch" / "game.pak";
    fs::create_directories(archive_.parent_path());

    // All 256 byte values, forwards and backwards, show up any tool that treats data as text,
    // stops at a zero byte or changes line ends.
    std::string every, backwards;
    for (int b = 0; b < 256; ++b) every += char(b);
    backwards.assign(every.rbegin(), every.rend());
    // Near-markers (the closing '!' missing) must stay data.
    const std::string car = std::string("BM\0\x36\x04\r\n", 7) + "`*[S-P-L-I-T]*`" + "`*[H-E-R-E]*`?" + every;
    const std::string boomPath = (src_ / "sounds" / "Boom.WAV").string();
    bytes_ = {"bytes.bin", "bytes.bin", every + backwards};
    notes_ = {"notes.txt", "notes.txt", "first line\r\nsecond line\n"};
    // Added as "textures/car.bmp" but expected with a backslash: the slash is turned round when
    // the name is stored.
    car_ = {"textures\\car.bmp", "car.bmp", car};
    // An entry without data inside the archive: its kHere is followed at once by the next kSplit.
    empty_ = {"empty.dat", "empty.dat", ""};
    // The stored form of a full path depends on the temporary folder's name, so it is computed.
    // The length 13 (4 + 4 + 4 + 1) keeps the zero bytes, at which a plain literal would end.
    boom_ = {pak::StoredNameOf(boomPath), "Boom.WAV", std::string("RIFF\0\0\0\0WAVE\xff", 13)};
    // Also without data, but last in the archive when the first reader opens it, so the file ends
    // right after a kHere.
    tail_ = {"tail.dat", "tail.dat", ""};
    late_ = {"more\\Grüße.bin", "Grüße.bin", backwards};
    boomName_ = boomPath;

    Spit(src_ / "bytes.bin", bytes_.data);
    Spit(src_ / "notes.txt", notes_.data);
    Spit(src_ / "textures" / "car.bmp", car_.data);
    Spit(src_ / "empty.dat", "");
    Spit(boomPath, boom_.data);
    Spit(src_ / "tail.dat", "");
    Spit(src_ / "more" / "Grüße.bin", late_.data);

    lodebox::SetDialogs(&dialogs_);
    // An archive left open by an earlier test would still be Lodebox's current one.
    lodebox::ClosePak();
    // The hook captures this fixture, so TearDown has to remove it before the fixture is
    // destroyed. Answering IDOK lets the caller go on without a real box.
    sys::SetMessageBoxHook([this](const std::string& text, const std::string& title, int) {
      boxes_.push_back(title + "|" + text);
      return sys::IDOK;
    });
  }
  void TearDown() override {
    // The text after << is evaluated only on failure, so front() is not called on an empty list.
    EXPECT_TRUE(dialogs_.shown.empty()) << dialogs_.shown.front();
    EXPECT_TRUE(boxes_.empty()) << boxes_.front();
    // The engine logs every refused or failed archive step.
    EXPECT_EQ(Slurp(fs::path(g_appPath) / "log.txt").find("PAK - "), std::string::npos);
    sys::SetMessageBoxHook(nullptr);
    lodebox::ClosePak();
    lodebox::SetDialogs(nullptr);
    lodebox::SetToolFolder(QString());
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  std::unique_ptr<Tool> Make(Tools t) {
    switch (t) {
      case Tools::Lodebox: return std::make_unique<LodeboxTool>(src_);
      case Tools::Lodepak: return std::make_unique<LodepakTool>(src_);
      case Tools::Engine: return std::make_unique<EngineTool>(src_);
    }
    return nullptr;
  }

  // What a reader must see: the live entries in archive order, and none of the gone ones.
  void ExpectReads(Tool& reader, const std::vector<Entry>& live, const std::vector<std::string>& gone,
                   const std::string& phase) {
    // phase names both the trace and the output folder, so the second reading cannot find files
    // left by the first.
    SCOPED_TRACE(reader.Name() + " reading, " + phase);
    const fs::path out = root_ / phase;
    fs::create_directories(out);
    // Opened anew for each reading, since the other tool may have changed the file after this one
    // last read it.
    reader.Open(archive_);
    EXPECT_EQ(reader.Count(), int(live.size()));
    std::vector<std::string> names;
    std::map<std::string, std::string> files;
    for (const auto& e : live) {
      names.push_back(e.lookup);
      // Keyed by lookup name, which therefore has to be unique among the live entries. The
      // comparison with ExtractAll also expects the files directly in the folder, without
      // "textures" or "more".
      files[e.lookup] = e.data;
    }
    if (auto listed = reader.List()) {
      EXPECT_EQ(*listed, names);
    }
    int n = 0;
    for (const auto& e : live) {
      // Numbered targets (one0, one1 and so on) keep the output path independent of the entry's
      // name.
      const fs::path target = out / ("one" + std::to_string(n++));
      EXPECT_TRUE(reader.Extract(SwapCase(e.lookup), target)) << e.lookup;
      EXPECT_EQ(Slurp(target), e.data) << e.lookup;
    }
    // A refused extraction must also leave nothing behind, so the target is checked afterwards.
    for (const auto& g : gone) EXPECT_FALSE(reader.Extract(g, out / "gone")) << g;
    EXPECT_FALSE(fs::exists(out / "gone"));
    // Skipped for Lodebox, which returns no value here; for the others false is a failure.
    if (auto all = reader.ExtractAll(out / "all")) {
      EXPECT_TRUE(*all);
      EXPECT_EQ(FolderContents(out / "all"), files);
    }
  }

  fs::path root_, src_, archive_;
  Entry bytes_, notes_, car_, empty_, boom_, tail_, late_;
  std::string boomName_;
  AnswerNothing dialogs_;
  std::vector<std::string> boxes_;
};

TEST_P(Interop, ReaderSeesTheWritersArchiveAndTheWriterTheReaders) {
  const auto writer = Make(GetParam().writer);
  const auto reader = Make(GetParam().reader);

  {
    SCOPED_TRACE(writer->Name() + " writing");
    writer->Open(archive_);
    for (const char* name : {"bytes.bin", "notes.txt", "textures/car.bmp", "empty.dat"}) writer->Add(name);
    writer->Delete("notes.txt");  // the middle one: the rest is rewritten as one block
    writer->Add(boomName_);       // a full path, as Lodebox stores a dropped file
    writer->Add("tail.dat");
  }
  const std::string w = writer->Name(), r = reader->Name();
  // The deletion put bytes_, car_ and empty_ into the rewritten form; boom_ and tail_ came later
  // and are in the appended one.
  EXPECT_EQ(Slurp(archive_), Layout(StoredBy(w, {bytes_, car_, empty_}), StoredBy(w, {boom_, tail_})));
  ExpectReads(*reader, {bytes_, car_, empty_, boom_, tail_}, {"notes.txt"}, "first");

  {
    SCOPED_TRACE(reader->Name() + " writing");
    reader->Open(archive_);
    // Written in capitals to show that deleting ignores case as well, here on an entry that
    // another tool stored.
    reader->Delete("CAR.BMP");
    reader->Add("more/Grüße.bin");
  }
  // This deletion rewrites boom_ and tail_ too, so they move to the first list. Rewriting keeps
  // the names the writer stored, hence w, while the new entry is named in the reader's way, hence
  // r.
  EXPECT_EQ(Slurp(archive_), Layout(StoredBy(w, {bytes_, empty_, boom_, tail_}), StoredBy(r, {late_})));
  ExpectReads(*writer, {bytes_, empty_, boom_, tail_, late_}, {"notes.txt", "car.bmp"}, "second");
}

// The six ordered pairs of two different tools, so each tool is writer twice and reader twice. The
// lambda uses the pair's name in place of a running number.
INSTANTIATE_TEST_SUITE_P(Pairs, Interop,
                         testing::Values(Pair{Tools::Lodebox, Tools::Lodepak, "LodeboxThenLodepak"},
                                         Pair{Tools::Lodebox, Tools::Engine, "LodeboxThenEngine"},
                                         Pair{Tools::Lodepak, Tools::Lodebox, "LodepakThenLodebox"},
                                         Pair{Tools::Lodepak, Tools::Engine, "LodepakThenEngine"},
                                         Pair{Tools::Engine, Tools::Lodebox, "EngineThenLodebox"},
                                         Pair{Tools::Engine, Tools::Lodepak, "EngineThenLodepak"}),
                         [](const testing::TestParamInfo<Pair>& info) { return std::string(info.param.name); });

}  // namespace
