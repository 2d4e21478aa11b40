// Files, folders, web and log helpers through the interface.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "extra/file_utils.h"
#include "extra_fixture.h"

namespace fs = std::filesystem;

namespace {

// Walks the raw element storage by count and copies the texts out, so the caller still owns the
// array. It must exist and hold BSTRs, since neither is checked here.
std::vector<std::string> Texts(SAFEARRAY* sa) {
  std::vector<std::string> out;
  for (uint32_t i = 0; i < sa->rgsabound[0].cElements; ++i) out.push_back(BstrToString(static_cast<BSTR*>(sa->pvData)[i]));
  return out;
}

// Lists a folder tree laid out under the application folder, with mixed-case and dotted names,
// nested and empty folders, a looping link and a pipe, so that the tests can state the exact list
// they expect.
class FilesTest : public ExtraTest {
 protected:
  void SetUp() override {
    ExtraTest::SetUp();
    for (const char* d : {"data", "data/sub", "data/sub/deeper", "data/sub2", "data/.hidden_dir", "data/empty", "none"})
      fs::create_directories(App(d));
    for (const char* f : {"data/b.txt", "data/A.txt", "data/.hidden", "data/sub/c.txt", "data/sub/deeper/d.txt",
                          "data/sub2/e.txt", "data/.hidden_dir/x.txt", "data/sub/Z.bin", "data/sub2/E.TXT.bak"})
      WriteAll(App(f), f);
    // The target is resolved from data/sub, so following the link would list A.txt and b.txt again
    // below sub.
    fs::create_directory_symlink("..", App("data/sub/up"));  // a loop back to data
    mkfifo(App("data/pipe").c_str(), 0600);                  // not an ordinary file
  }
  // A null folder goes through as a null BSTR, not as an empty text. The returned array is the
  // caller's to destroy, so its texts are copied first. The marker "<null>" keeps a missing array
  // apart from one with a single empty text.
  std::vector<std::string> Files(const char* folder, bool sub, bool strip) {
    SAFEARRAY* sa = nullptr;
    VARIANT_BOOL s = sub ? VARIANT_TRUE : VARIANT_FALSE, p = strip ? VARIANT_TRUE : VARIANT_FALSE;
    Bstr f(folder ? folder : "");
    // EXPECT is used because ASSERT needs a function that returns void.
    EXPECT_EQ(extra_->FilesInFolder(folder ? f.get() : nullptr, &s, &p, &sa), S_OK);
    if (!sa) return {"<null>"};
    auto out = Texts(sa);
    SafeArrayDestroy(sa);
    return out;
  }
};

using List = std::vector<std::string>;

// Letter case does not count in the order: by byte value Z.bin would come before c.txt. The dotted
// file and the pipe in data are left out, and backslashes around the folder name change nothing.
TEST_F(FilesTest, OwnFilesOnlyInNameOrder) {
  EXPECT_EQ(Files("\\data\\", false, true), (List{"A.txt", "b.txt"}));
  EXPECT_EQ(Files("data", false, false), (List{App("data/A.txt"), App("data/b.txt")}));
  // The fixture does not write log.txt itself, so this relies on the library having made it by
  // now.
  EXPECT_EQ(Files(nullptr, false, true), (List{"log.txt"}));  // no folder: the application folder
  EXPECT_EQ(Files(App("data/sub").c_str(), false, true), (List{"c.txt", "Z.bin"}));
}

// A folder's own files come first, then its sub-folders in name order, each with what lies below
// it: sub, sub/deeper, then sub2. The hidden folder and the link are not entered.
TEST_F(FilesTest, SubFoldersFollowDepthFirst) {
  EXPECT_EQ(Files("data", true, false),
            (List{App("data/A.txt"), App("data/b.txt"), App("data/sub/c.txt"), App("data/sub/Z.bin"),
                  App("data/sub/deeper/d.txt"), App("data/sub2/e.txt"), App("data/sub2/E.TXT.bak")}));
  EXPECT_EQ(Files("data\\", true, true), (List{"A.txt", "b.txt", "c.txt", "Z.bin", "d.txt", "e.txt", "E.TXT.bak"}));
}

// An empty folder, a missing one and a path that names a file give the same answer, so the list
// alone does not tell them apart.
TEST_F(FilesTest, NothingFoundIsOneEmptyElement) {
  EXPECT_EQ(Files("data\\empty", true, true), (List{""}));
  EXPECT_EQ(Files("no such folder", false, true), (List{""}));
  EXPECT_EQ(Files("data/b.txt", false, true), (List{""}));
  // Empty sub-folders add nothing to a list that has names.
  // A name that begins another, whatever its letter case, comes first.
  EXPECT_EQ(Files("data\\sub2", true, true), (List{"e.txt", "E.TXT.bak"}));
}

// The array is compared with after even when status is a failure; in those rows it equals before.
// The variants may own texts, which the test has to clear.
struct ArrayCase {
  const char* name;
  VARTYPE vt;
  std::vector<VARIANT> before;
  VARIANT value;
  HRESULT status;
  std::vector<VARIANT> after;
};

// Gives element i as a separate variant that the caller clears, so clearing it leaves the array's
// own text or variant intact.
VARIANT Element(SAFEARRAY* sa, uint32_t i) {
  VARTYPE vt = SafeArrayElementType(sa);
  const char* at = static_cast<const char*>(sa->pvData) + i * sa->cbElements;
  VARIANT v;
  VariantInit(&v);
  if (vt == VT_VARIANT) VariantCopy(&v, reinterpret_cast<const VARIANT*>(at));
  else if (vt == VT_BSTR) v = VariantFromString(BstrView(*reinterpret_cast<BSTR const*>(at)));
  else {
    v.vt = vt;
    // The value members of a variant share one start address, so copying cbElements bytes fills
    // the right one: 2 bytes for VT_I2, 8 for VT_R8.
    std::memcpy(&v.llVal, at, sa->cbElements);
  }
  return v;
}

// The type number in front keeps equal-looking values apart: the text 12 shows as 8:12, the VT_I4
// number 12 as 3:12.
std::string Show(const VARIANT& v) {
  std::string s;
  if (v.vt == VT_EMPTY) return "<empty>";
  VariantToString(v, &s);
  return std::to_string(v.vt) + ":" + s;
}

// If the first element is the empty value of its type, the result is a single element holding the
// new item, even when more elements followed: {0, 5} plus 9 gives {9}. Otherwise the item is
// converted to the element type and put at the end. A failed conversion leaves the array
// unchanged, as with 70000, which is past the VT_I2 limit of 32767.
TEST(AddItem2Array1D, GrowsOrReplacesTheEmptyStart) {
  ComPtr<_Extra> x = NewExtra();
  VARIANT empty;
  VariantInit(&empty);
  const ArrayCase cases[] = {
      {"text_only_empty", VT_BSTR, {VariantFromString("")}, VariantFromString("v"), S_OK, {VariantFromString("v")}},
      {"text_grows", VT_BSTR, {VariantFromString("a"), VariantFromString("b")}, VariantFromString("v"), S_OK,
       {VariantFromString("a"), VariantFromString("b"), VariantFromString("v")}},
      {"text_from_number", VT_BSTR, {VariantFromString("a")}, VariantFromI4(12), S_OK,
       {VariantFromString("a"), VariantFromString("12")}},
      {"i2_zero_first_cuts", VT_I2, {VariantFromI2(0), VariantFromI2(5)}, VariantFromI2(9), S_OK, {VariantFromI2(9)}},
      {"i2_grows", VT_I2, {VariantFromI2(3)}, VariantFromString("7"), S_OK, {VariantFromI2(3), VariantFromI2(7)}},
      {"i2_rounds_half_even", VT_I2, {VariantFromI2(3)}, VariantFromR8(2.5), S_OK, {VariantFromI2(3), VariantFromI2(2)}},
      {"i2_not_a_number", VT_I2, {VariantFromI2(3)}, VariantFromString("abc"), static_cast<HRESULT>(0x800A000Du),
       {VariantFromI2(3)}},
      {"i2_too_big", VT_I2, {VariantFromI2(3)}, VariantFromI4(70000), static_cast<HRESULT>(0x800A0006u),
       {VariantFromI2(3)}},
      {"double_grows", VT_R8, {VariantFromR8(1.5)}, VariantFromR4(2.5f), S_OK, {VariantFromR8(1.5), VariantFromR8(2.5)}},
      {"bool_false_first", VT_BOOL, {VariantFromBool(false)}, VariantFromBool(true), S_OK, {VariantFromBool(true)}},
      {"variant_empty_first", VT_VARIANT, {empty}, VariantFromString("x"), S_OK, {VariantFromString("x")}},
      {"variant_grows", VT_VARIANT, {VariantFromI4(1)}, VariantFromString("x"), S_OK,
       {VariantFromI4(1), VariantFromString("x")}},
      {"no_elements", VT_BSTR, {}, VariantFromString("x"), S_OK, {VariantFromString("x")}},
  };
  for (const auto& c : cases) {
    SAFEARRAY* sa = SafeArrayCreateVector(c.vt, 0, static_cast<uint32_t>(c.before.size()));
    for (size_t i = 0; i < c.before.size(); ++i) {
      char* at = static_cast<char*>(sa->pvData) + i * sa->cbElements;
      // VariantCopy clears its target first, which works because a new array starts out zeroed.
      // Texts are copied too, so the array and the table can be freed separately.
      if (c.vt == VT_VARIANT) VariantCopy(reinterpret_cast<VARIANT*>(at), &c.before[i]);
      else if (c.vt == VT_BSTR) *reinterpret_cast<BSTR*>(at) = SysAllocString(BstrView(c.before[i].bstrVal));
      else std::memcpy(at, &c.before[i].llVal, sa->cbElements);
    }
    VARIANT holder;
    VariantInit(&holder);
    holder.vt = VT_ARRAY | c.vt;
    holder.parray = sa;
    EXPECT_EQ(x->AddItem2Array1D(&holder, c.value), c.status) << c.name;
    // Read through holder, since the call may have put another array in place of sa. ASSERT stops
    // here because the loop below would read past a shorter array.
    ASSERT_EQ(holder.parray->rgsabound[0].cElements, c.after.size()) << c.name;
    for (size_t i = 0; i < c.after.size(); ++i) {
      VARIANT got = Element(holder.parray, static_cast<uint32_t>(i));
      EXPECT_EQ(Show(got), Show(c.after[i])) << c.name << " [" << i << "]";
      VariantClear(&got);
    }
    // Clearing a variant that holds an array destroys the array and its elements.
    VariantClear(&holder);
  }
  for (auto& c : cases) {  // the table owns its texts
    // The loop variable is a shallow copy that points at the table's own text, so clearing it
    // frees that text. The table must not be read afterwards.
    for (auto v : c.before) VariantClear(&v);
    for (auto v : c.after) VariantClear(&v);
    VARIANT v = c.value;
    VariantClear(&v);
  }
}

TEST(AddItem2Array1D, ReachesArraysThroughReferencesAndRefusesNonArrays) {
  ComPtr<_Extra> x = NewExtra();
  SAFEARRAY* sa = SafeArrayCreateVector(VT_BSTR, 0, 1);
  VARIANT byref;
  VariantInit(&byref);
  byref.vt = VT_ARRAY | VT_BSTR | VT_BYREF;
  // The variant holds the address of sa, so a replaced or grown array is seen through sa itself,
  // which stays the test's to destroy. The first call fills the blank starting element and the
  // second one appends.
  byref.byref = &sa;
  VARIANT a = VariantFromString("a"), b = VariantFromString("b");
  ASSERT_EQ(x->AddItem2Array1D(&byref, a), S_OK);
  ASSERT_EQ(x->AddItem2Array1D(&byref, b), S_OK);
  EXPECT_EQ(Texts(sa), (List{"a", "b"}));
  SafeArrayDestroy(sa);
  VARIANT number = VariantFromI4(3);
  EXPECT_EQ(x->AddItem2Array1D(&number, a), static_cast<HRESULT>(0x800A000Du));
  VariantClear(&a);
  VariantClear(&b);
}

TEST(FileNames, ExtensionAndShortName) {
  ComPtr<_Extra> x = NewExtra();
  // The extension is the lower-cased text after the last dot, even if that dot is in a folder
  // name, as the first row shows. No dot, or a dot at the end, gives an empty text.
  const std::pair<const char*, const char*> ext[] = {
      {"C:\\my.dir\\readme", "dir\\readme"}, {"Photo.JPG", "jpg"}, {"noext", ""}, {"a.tar.GZ", "gz"}, {"end.", ""}};
  for (const auto& [in, out] : ext) {
    Bstr r;
    ASSERT_EQ(x->GetFileExt(Bstr(in).get(), r.put()), S_OK);
    EXPECT_EQ(r.str(), out) << in;
  }
  // Both kinds of slash end a folder part, and a path that ends in one has an empty short name.
  const std::pair<const char*, const char*> shortNames[] = {
      {"C:\\x\\y.txt", "y.txt"}, {"/a/b/c", "c"}, {"plain", "plain"}, {"dir\\", ""}, {"textures\\car1.dds", "car1.dds"}};
  for (const auto& [in, out] : shortNames) {
    Bstr r;
    ASSERT_EQ(x->GetFileShortName(Bstr(in).get(), r.put()), S_OK);
    EXPECT_EQ(r.str(), out) << in;
  }
}

// ---- OpenWebsite against a stand-in opener that records its arguments.

class OpenWebsiteTest : public ExtraTest {
 protected:
  // Puts a script named xdg-open first on the PATH. It writes one argument per line into a .part
  // file and renames that at the end, so the record only appears once it is complete.
  void SetUp() override {
    ExtraTest::SetUp();
    fs::create_directory(bin_.path() + "/bin");
    std::string script = bin_.path() + "/bin/xdg-open";
    WriteAll(script,
             "#!/bin/sh\n"
             "out=\"$KV_OPEN_RECORD\"\n"
             ": > \"$out.part\"\n"
             "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$out.part\"; done\n"
             "mv \"$out.part\" \"$out\"\n");
    chmod(script.c_str(), 0755);
    const char* path = std::getenv("PATH");
    oldPath_ = path ? path : "";
    // The old PATH stays behind the new folder because the script still needs mv.
    setenv("PATH", (bin_.path() + "/bin:" + oldPath_).c_str(), 1);
    setenv("KV_OPEN_RECORD", record().c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", oldPath_.c_str(), 1);
    unsetenv("KV_OPEN_RECORD");
    ExtraTest::TearDown();
  }
  std::string record() const { return bin_.path() + "/argv.txt"; }
  // The opener runs on its own; wait (boundedly) for what it recorded.
  std::string Recorded() {
    // Waits at most 500 times 20 ms, about 10 seconds.
    for (int i = 0; i < 500 && !fs::exists(record()); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::string r = ReadAll(record());
    // Removed so that the next link waits for its own record and does not read this one.
    fs::remove(record());
    return r;
  }
  TempFolder bin_;
  std::string oldPath_;
};

// The links hold spaces and characters a shell would act on. A link that was split would give more
// than one recorded line; one that was run would delete keep or create a pwned file.
TEST_F(OpenWebsiteTest, LinkIsOneArgumentAndNoShellSeesIt) {
  const std::string links[] = {
      "https://example.org/page?a=1&b=2",
      "http://x.test/; rm -rf " + bin_.path() + "/keep ; touch " + bin_.path() + "/pwned1",
      "http://x.test/$(touch " + bin_.path() + "/pwned2)`touch " + bin_.path() + "/pwned3`",
      "http://x.test/a b|c>d",
  };
  WriteAll(bin_.path() + "/keep", "k");
  for (const auto& link : links) {
    Bstr l(link);
    VARIANT result;
    ASSERT_EQ(extra_->OpenWebsite(l.ref(), &result), S_OK);
    // result is not initialised before the call, so the method itself has to set it to empty.
    EXPECT_EQ(result.vt, VT_EMPTY);
    EXPECT_EQ(Recorded(), link + "\n");
  }
  EXPECT_TRUE(fs::exists(bin_.path() + "/keep"));
  for (const char* f : {"/pwned1", "/pwned2", "/pwned3"}) EXPECT_FALSE(fs::exists(bin_.path() + f)) << f;
}

// ---- DownloadFile against a small HTTP server on the loopback interface.

class LoopbackServer {
 public:
  // Port 0 lets the system pick a free port, which getsockname then reads back for Url. Listening
  // starts before the constructor returns, so a client may connect at once and wait in the queue.
  explicit LoopbackServer(std::map<std::string, std::string> files) : files_(std::move(files)) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    listen(fd_, 8);
    thread_ = std::thread([this] { Serve(); });
  }
  // The order matters: Serve must have ended before the socket it polls is closed.
  ~LoopbackServer() {
    stop_ = true;
    thread_.join();
    close(fd_);
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  void Serve() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      // The 50 ms limit lets an idle loop notice stop_ soon, which bounds the wait in the
      // destructor.
      if (poll(&p, 1, 50) <= 0) continue;
      int c = accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      std::string request;
      char buf[1024];
      // A request can arrive in pieces, so reading goes on until the blank line that ends the
      // headers.
      while (request.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        request.append(buf, static_cast<size_t>(n));
      }
      // Skips the four characters of "GET ". In "GET /level2.map HTTP/1.1" the next blank is at
      // 15, so 11 characters are taken: /level2.map.
      std::string path = request.substr(4, request.find(' ', 4) - 4);
      auto it = files_.find(path);
      // The 404 answer has a body as well, so a client that ignored the status would save this
      // page as the file.
      std::string body = it != files_.end() ? it->second : "<html>not here</html>";
      std::string head = std::string(it != files_.end() ? "HTTP/1.0 200 OK" : "HTTP/1.0 404 Not Found") +
                         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
      std::string all = head + body;
      // Without MSG_NOSIGNAL, a client that has already closed its end could kill the test process
      // with SIGPIPE.
      send(c, all.data(), all.size(), MSG_NOSIGNAL);
      close(c);
    }
  }
  std::map<std::string, std::string> files_;
  int fd_ = -1;
  int port_ = 0;
  // Atomic because the destructor sets it while the server thread reads it.
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// 7 is neither VARIANT_TRUE nor VARIANT_FALSE, so a flag left unwritten does not count as success.
bool Download(_Extra* x, const std::string& url, const std::string& target) {
  VARIANT_BOOL ok = 7;
  EXPECT_EQ(x->DownloadFile(Bstr(url).get(), Bstr(target).get(), &ok), S_OK);
  return ok == VARIANT_TRUE;
}

size_t Entries(const std::string& folder) {
  size_t n = 0;
  for (auto& e : fs::directory_iterator(folder)) (void)e, ++n;
  return n;
}

TEST_F(ExtraTest, DownloadWritesTheFileOnlyWhenItArrivedWhole) {
  std::string level(300000, '\0');
  // The bytes run through all 256 values, zero and line ends included, so text handling or
  // stopping at a zero would change the file.
  for (size_t i = 0; i < level.size(); ++i) level[i] = static_cast<char>(i * 7);
  LoopbackServer server({{"/level2.map", level}});
  fs::create_directory(App("maps"));

  EXPECT_TRUE(Download(extra_.get(), server.Url("/level2.map"), "maps\\level2.map"));
  EXPECT_EQ(ReadAll(App("maps/level2.map")), level);

  EXPECT_FALSE(Download(extra_.get(), server.Url("/missing.map"), "maps\\missing.map"));  // 404
  EXPECT_FALSE(fs::exists(App("maps/missing.map")));
  // A failed download leaves an existing file as it was.
  EXPECT_FALSE(Download(extra_.get(), server.Url("/missing.map"), "maps\\level2.map"));
  EXPECT_EQ(ReadAll(App("maps/level2.map")), level);
  EXPECT_EQ(Entries(App("maps")), 1u);  // no temporary files left behind

  // A missing target folder is a failure; it is not created on the way.
  EXPECT_FALSE(Download(extra_.get(), server.Url("/level2.map"), "nofolder\\level2.map"));
  EXPECT_FALSE(fs::exists(App("nofolder")));
  EXPECT_FALSE(Download(extra_.get(), "http://127.0.0.1:1/x", "maps\\refused.map"));  // nothing listens
  EXPECT_FALSE(Download(extra_.get(), "file:///etc/hostname", "maps\\local.map"));     // not a web link
  // Neither the refused nor the non-web link left even an empty target file.
  EXPECT_EQ(Entries(App("maps")), 1u);
}

// ---- log and file check

TEST_F(ExtraTest, SaveLogAppendsOneLine) {
  // An empty text and a null pointer both select log.txt in the application folder.
  Bstr text("hello"), other("logs\\game.log"), none;
  ASSERT_EQ(extra_->SaveLog(text.ref(), none.ref()), S_OK);
  ASSERT_EQ(extra_->SaveLog(text.ref(), nullptr), S_OK);
  std::string log = ReadAll(App("log.txt"));
  // Two lines of 7 bytes make 14. Only the tail is compared, since the log may already hold other
  // lines.
  EXPECT_EQ(log.substr(log.size() - 14), "hello\r\nhello\r\n");
  fs::create_directory(App("logs"));
  ASSERT_EQ(extra_->SaveLog(text.ref(), other.ref()), S_OK);
  EXPECT_EQ(ReadAll(App("logs/game.log")), "hello\r\n");
}

TEST_F(ExtraTest, FileExistsRelativeOrAsGivenAndLogsAMissingOne) {
  WriteAll(App("here.txt"), "x");
  Bstr rel("here.txt"), abs(App("here.txt")), missing("gone.txt");
  VARIANT_BOOL r = 7;
  ASSERT_EQ(extra_->FileExists(rel.ref(), &r), S_OK);
  EXPECT_EQ(r, VARIANT_TRUE);
  ASSERT_EQ(extra_->FileExists(abs.ref(), &r), S_OK);
  EXPECT_EQ(r, VARIANT_TRUE);
  ASSERT_EQ(extra_->FileExists(missing.ref(), &r), S_OK);
  EXPECT_EQ(r, VARIANT_FALSE);
  // The logged path is the full one, although the call passed a relative name.
  EXPECT_NE(ReadAll(App("log.txt")).find("File is missing : " + app_.path() + "/gone.txt\r\n"), std::string::npos);
}

// ---- connection state

TEST(DefaultRoute, OnlyUpDefaultRoutesCount) {
  // A row counts when destination and mask are both zero and bit 1 of the flags, meaning up, is
  // set. eth1 has a destination, wlan0 has flags 0002 without that bit, and eth2 has a mask.
  const std::string v4 =
      "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
      "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"
      "eth1\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"
      "wlan0\t00000000\t010200C0\t0002\t0\t0\t0\t00000000\t0\t0\t0\n"
      "eth2\t00000000\t010200C0\t0003\t0\t0\t0\t000000FF\t0\t0\t0\n"   // to 0.0.0.0/8 only: no default
      "eth0\t00000000\t020200C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n";  // a second default: named once
  EXPECT_EQ(vantor::DefaultRouteInterfaces(v4, ""), (List{"eth0"}));
  // Here the prefix length, the second column, takes the place of the mask. eth1 has a
  // destination, lo lacks the up bit, and tun0 is up but has the reject bit 0x200, which leaves
  // wlan0.
  const std::string v6 =
      "fd000000000000000000000000000000 40 00000000000000000000000000000000 00 00000000000000000000000000000000 "
      "00000100 00000001 00000000 00000001     eth1\n"
      "00000000000000000000000000000000 00 00000000000000000000000000000000 00 fd000000000000000000000000000001 "
      "00000400 00000002 00000000 00000003     wlan0\n"
      "00000000000000000000000000000000 00 00000000000000000000000000000000 00 00000000000000000000000000000000 "
      "ffffffff 00000001 00000000 00200200       lo\n"
      "00000000000000000000000000000000 00 00000000000000000000000000000000 00 00000000000000000000000000000000 "
      "00000400 00000001 00000000 00000201     tun0\n";  // rejects what it is sent
  EXPECT_EQ(vantor::DefaultRouteInterfaces("", v6), (List{"wlan0"}));
  // IPv4 names come before IPv6 names.
  EXPECT_EQ(vantor::DefaultRouteInterfaces(v4, v6), (List{"eth0", "wlan0"}));
  EXPECT_TRUE(vantor::DefaultRouteInterfaces("garbage\n\x01\x02", "x y z\n").empty());
}

// The answer depends on the machine, so only its form is checked.
TEST(IsOnline, AnswersWithAFlag) {
  ComPtr<_Extra> x = NewExtra();
  VARIANT_BOOL online = 7;
  ASSERT_EQ(x->IsOnline(&online), S_OK);
  EXPECT_TRUE(online == VARIANT_TRUE || online == VARIANT_FALSE);
}

}  // namespace
