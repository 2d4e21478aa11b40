// Calls a hostile or careless caller can make, each as a row with the answer it must get: no
// crash, no hang (a row that hangs runs into the test's time limit), no memory without bound.
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "variant_check.h"

namespace fs = std::filesystem;

namespace {

constexpr uint16_t kCall = DISPATCH_METHOD;
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// A picture of `w` x `h` opaque pixels.
void WritePicture(const fs::path& path, int w, int h) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_FillRect(s, nullptr, 0xFF3080C0u);
  SDL_SaveBMP(s, path.string().c_str());
  SDL_FreeSurface(s);
}

// An array header as a careless caller might build it: the element type before the header, as
// SafeArrayCreateVector lays it out, and fields set by hand.
struct HandMadeArray {
  // The header starts at offset 16 and the element type takes the four bytes before it, offsets 12
  // to 15. The alignment keeps the header on a 16-byte boundary.
  alignas(16) char block[16 + sizeof(SAFEARRAY)] = {};
  int32_t data[4] = {1, 2, 3, 4};
  // Points into this object's own block, so a copy would still refer to the first object, which
  // must outlive the call that uses it.
  SAFEARRAY* sa;
  // With VT_I4 and an element size of 64 the header claims 4 * 64 = 256 bytes, while data holds
  // 16. Without data the sizes can be right and only the pointer is null.
  HandMadeArray(VARTYPE vt, uint32_t elementSize, bool withData) {
    uint32_t vt32 = vt;
    std::memcpy(block + 16 - 4, &vt32, 4);
    sa = reinterpret_cast<SAFEARRAY*>(block + 16);
    sa->cDims = 1;
    sa->fFeatures = FADF_HAVEVARTYPE;
    sa->cbElements = elementSize;
    sa->rgsabound[0] = {4, 0};
    sa->pvData = withData ? data : nullptr;
  }
};

// The objects of one started engine, called by name.
struct Session {
  StartedEngine e;
  _Extra* extra = CreateVantor<_Extra>(CLSID_Extra, IID__Extra);
  _MP3Player* player = CreateVantor<_MP3Player>(CLSID_MP3Player, IID__MP3Player);
  IUnknown* texture = nullptr;  // a 64 x 64 picture, for the drawing rows
  // The body runs before the members are destroyed, so the texture and both objects are released
  // while the engine fixture still exists.
  ~Session() {
    if (texture) texture->Release();
    if (player) player->Release();
    if (extra) extra->Release();
  }
  fs::path App() const { return e.dir.path(); }
};

// The starting argErr matches no argument's position, so a refusal that doesn't set it fails the
// row's check. The result belongs to whoever receives the Outcome and has to be cleared there.
struct Outcome {
  HRESULT hr = S_OK;
  uint32_t argErr = 0xFFFFFFFF;
  VARIANT result{};
};

// `args` in the member's order; Invoke takes them last to first.
Outcome Call(IDispatch* d, const char* name, std::vector<VARIANT> args) {
  Outcome o;
  char* names[] = {const_cast<char*>(name)};
  DISPID id = 0;
  // A check that goes on after failing: the ASSERT macros return without a value and cannot be
  // used in a function that returns one.
  EXPECT_EQ(d->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK) << name;
  // The copies are shallow and share their strings with args, so only args is cleared below.
  // Position 0 is the last argument: the rect of IsPointInRect, third of three, is refused as 0,
  // and the red of AmbientColor, first of three, as 2.
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  DISPPARAMS dp{reversed.data(), nullptr, static_cast<uint32_t>(reversed.size()), 0};
  VariantInit(&o.result);
  o.hr = d->Invoke(id, IID_NULL, 0, kCall, &dp, &o.result, nullptr, &o.argErr);
  // Only the texts are ours to free: the hand-made arrays live on the caller's stack.
  for (VARIANT& v : args)
    if (v.vt == VT_BSTR) VariantClear(&v);
  return o;
}

// The string is allocated here and freed by Call, so each value is good for one call.
VARIANT Text(const std::string& s) { return VariantFromString(s); }
VARIANT Num(float f) { return VariantFromR4(f); }

// One call and its expected answer. setup may be null, call may not. Both work on a Session made
// for that row alone, so rows share no files or objects.
struct Row {
  const char* what;
  std::function<void(Session&)> setup;  // files, objects
  std::function<Outcome(Session&)> call;
  HRESULT hr;
  int argErr;              // position (last to first) of the refused argument, -1: not checked
  const char* result;      // the result as text ("" for none, "false"/"true" for flags)
  const char* logged;      // in the log afterwards; "" for nothing checked
};

// Flags are spelled out as words to match the table. "?" marks a value that has no text form,
// which no row expects.
std::string ResultText(const VARIANT& v) {
  if (v.vt == VT_BOOL) return v.boolVal ? "true" : "false";
  if (v.vt == VT_EMPTY) return "";
  std::string s;
  return VariantToString(v, &s) ? s : "?";
}

// Opening a FIFO for reading normally waits for a writer, and none ever comes here, so code that
// simply opens the name would hang. A failed mkfifo is a fatal failure, which the test looks for
// after setup.
void Fifo(Session& s, const char* name) { ASSERT_EQ(mkfifo((s.App() / name).c_str(), 0600), 0); }

// Fills all thirteen arguments and varies only the turn (sixth) and the scale, used for both the
// tenth and eleventh. Rows about the turn alone pass a scale of 0. At 1e9 across the 64-texel
// picture, one texel would span over 15 million pixels.
Outcome DrawTurned(Session& s, float turn, float scale) {
  VARIANT tex = VariantByRef(VT_UNKNOWN, &s.texture);
  return Call(s.e.engine, "Draw",
              {tex, Num(10), Num(10), Num(64), Num(64), Num(turn), VariantFromI2(100), Num(0), Num(0), Num(scale),
               Num(scale), Num(-1), Num(-1)});
}

// Registers the font under the name "f", which DrawFont below uses, so this has to be the row's
// setup or a CreateFont call must come first.
void MakeFont(Session& s) {
  Outcome o = Call(s.e.engine, "CreateFont", {Text("f"), Text("DejaVu Sans"), VariantFromI2(12)});
  ASSERT_EQ(o.hr, S_OK);
}

Outcome DrawFont(Session& s, const std::string& text, float width) {
  return Call(s.e.engine, "DrawFont", {Text("f"), Num(0), Num(0), Num(width), Num(600), Text(text)});
}

// The texture is passed by reference, so CreateTexture stores its pointer straight in the session,
// whose destructor releases it. The colour key is left out.
void LoadTexture(Session& s) {
  WritePicture(s.App() / "pic.bmp", 64, 64);
  VARIANT tex = VariantByRef(VT_UNKNOWN, &s.texture);
  Call(s.e.engine, "CreateTexture", {tex, Text("pic.bmp")});
  ASSERT_NE(s.texture, nullptr);
}

// After the two functions, the columns are the HRESULT, the refused position, the result text and
// the piece of log to look for. Many refusals here still answer S_OK: the failure shows in the log
// or in a "false" result, while malformed arguments give an error code.
const Row kRows[] = {
    // ---- names that are no regular file: refused at once, named in the log
    {"CreateTexture of a FIFO", [](Session& s) { Fifo(s, "p.bmp"); },
     [](Session& s) {
       VARIANT tex = VariantByRef(VT_UNKNOWN, &s.texture);
       return Call(s.e.engine, "CreateTexture", {tex, Text("p.bmp")});
     },
     S_OK, -1, "", "p.bmp is a FIFO, not a regular file"},
    {"CreateTexture with a FIFO for the size table", [](Session& s) {
       // The picture itself is good; only the table beside it would block, and that must not stop
       // the load.
       Fifo(s, "i2do.ini");
       WritePicture(s.App() / "pic.bmp", 8, 8);
     },
     [](Session& s) {
       VARIANT tex = VariantByRef(VT_UNKNOWN, &s.texture);
       Outcome o = Call(s.e.engine, "CreateTexture", {tex, Text("pic.bmp")});
       EXPECT_NE(s.texture, nullptr);  // the picture loads at its own size
       return o;
     },
     S_OK, -1, "", "i2do.ini is a FIFO, not a regular file"},
    {"INIRead of a FIFO", [](Session& s) { Fifo(s, "p.ini"); },
     [](Session& s) { return Call(s.extra, "INIRead", {Text("a"), Text("k"), Text("p.ini")}); }, S_OK, -1, "",
     "p.ini is a FIFO, not a regular file"},
    {"INIWrite to a FIFO", [](Session& s) { Fifo(s, "p.ini"); },
     [](Session& s) { return Call(s.extra, "INIWrite", {Text("a"), Text("k"), Text("v"), Text("p.ini")}); }, S_OK,
     -1, "0", "p.ini is a FIFO, not a regular file"},
    {"INIRead of a device", nullptr,
     [](Session& s) { return Call(s.extra, "INIRead", {Text("a"), Text("k"), Text("/dev/zero")}); }, S_OK, -1, "",
     "/dev/zero is a character device, not a regular file"},
    {"SaveLog to a FIFO", [](Session& s) { Fifo(s, "p.log"); },
     [](Session& s) { return Call(s.extra, "SaveLog", {Text("line"), Text("p.log")}); }, S_OK, -1, "", ""},
    {"HighScore_Create on a FIFO", [](Session& s) { Fifo(s, "hs.ini"); },
     [](Session& s) { return Call(s.extra, "HighScore_Create", {Text("hs.ini")}); }, S_OK, -1, "false",
     "hs.ini is a FIFO, not a regular file"},
    {"CreateSound of a FIFO", [](Session& s) { Fifo(s, "p.wav"); },
     [](Session& s) { return Call(s.e.engine, "CreateSound", {Text("s"), Text("p.wav")}); }, S_OK, -1, "",
     "p.wav is a FIFO, not a regular file"},
    {"LoadMP3 of a FIFO", [](Session& s) { Fifo(s, "p.mp3"); },
     [](Session& s) { return Call(s.player, "LoadMP3", {Text("p.mp3")}); }, S_OK, -1, "false", "p.mp3 is a FIFO"},
    {"LoadMP3 of an endless device", nullptr,
     [](Session& s) { return Call(s.player, "LoadMP3", {Text("/dev/zero")}); }, S_OK, -1, "false",
     "/dev/zero is a character device"},
    {"LoadMP3 of a link to an endless device", [](Session& s) { fs::create_symlink("/dev/urandom", s.App() / "r.mp3"); },
     [](Session& s) { return Call(s.player, "LoadMP3", {Text("r.mp3")}); }, S_OK, -1, "false",
     "r.mp3 is a character device"},

    {"LoadMP3 of a file that is no sound", [](Session& s) {
       // 1 MiB in a regular file, so unlike the rows above it cannot be refused for its kind, only
       // for its content.
       std::ofstream(s.App() / "noise.mp3", std::ios::binary) << std::string(1 << 20, '\x5a');
     },
     [](Session& s) { return Call(s.player, "LoadMP3", {Text("noise.mp3")}); }, S_OK, -1, "false",
     "Error loading MP3 file"},

    // ---- text: cost follows what shows
    {"DrawFont of 20,000 words in a wide box", MakeFont,
     [](Session& s) {
       // 20,000 times five characters is 100,000, in a box so wide that its width is no help in
       // limiting the work.
       std::string words;
       for (int i = 0; i < 20000; ++i) words += "word ";
       return DrawFont(s, words, 1e9f);
     },
     S_OK, -1, "", ""},
    {"DrawFont of one line of 300,000 letters", MakeFont,
     [](Session& s) { return DrawFont(s, std::string(300000, 'W'), 1e9f); }, S_OK, -1, "", ""},
    {"DrawFont of many long texts", MakeFont,
     [](Session& s) {
       Outcome o;
       // Twelve texts, each of another letter from 'a' to 'l', so nothing kept from one can serve
       // the next. The loop stops at the first failure, and that answer is the one checked.
       for (int i = 0; i < 12 && o.hr == S_OK; ++i) o = DrawFont(s, std::string(100000, static_cast<char>('a' + i)), 800);
       return o;
     },
     S_OK, -1, "", ""},
    {"CreateFont of the largest size", nullptr,
     [](Session& s) {
       // 32767 is the largest value the 16-bit argument can hold. The letter is drawn only if the
       // font was accepted; either way the log must mention the size.
       Outcome o = Call(s.e.engine, "CreateFont", {Text("f"), Text("DejaVu Sans"), VariantFromI2(32767)});
       if (o.hr == S_OK) o = DrawFont(s, "W", 800);
       return o;
     },
     S_OK, -1, "", "larger than a screen can show"},

    // ---- NaN and infinite numbers: nothing drawn, nothing logged
    {"Draw turned by NaN", LoadTexture, [](Session& s) { return DrawTurned(s, kNaN, 0); }, S_OK, -1, "", ""},
    {"Draw turned by infinity", LoadTexture, [](Session& s) { return DrawTurned(s, -kInf, 0); }, S_OK, -1, "", ""},
    {"Draw scaled by NaN", LoadTexture, [](Session& s) { return DrawTurned(s, 30, kNaN); }, S_OK, -1, "", ""},
    {"Draw scaled to 16,000 pixels and turned", LoadTexture, [](Session& s) { return DrawTurned(s, 33, 16000); }, S_OK,
     -1, "", ""},
    // One texel wider than any screen: nothing may make a turned copy of it.
    {"Draw with texels scaled past any screen and turned", LoadTexture,
     [](Session& s) { return DrawTurned(s, 33, 1e9f); }, S_OK, -1, "", ""},
    {"DrawText turned by NaN", LoadTexture,
     [](Session& s) {
       VARIANT tex = VariantByRef(VT_UNKNOWN, &s.texture);
       return Call(s.e.engine, "DrawText", {tex, Text("Hello"), Num(5), Num(5), Num(1), Num(kNaN)});
     },
     S_OK, -1, "", ""},
    {"DrawText at an infinite place and scale", LoadTexture,
     [](Session& s) {
       VARIANT tex = VariantByRef(VT_UNKNOWN, &s.texture);
       return Call(s.e.engine, "DrawText", {tex, Text("Hello"), Num(kInf), Num(5), Num(kInf), Num(1)});
     },
     S_OK, -1, "", ""},

    // ---- array headers and VARIANTs that lie: refused with the argument's position
    {"IsPointInRect with elements larger than their type", nullptr,
     [](Session& s) {
       // The array sits on this lambda's stack and lives until Call returns. Call frees only
       // strings, so it never touches this header.
       HandMadeArray a(VT_I4, 64, true);
       VARIANT rect{};
       rect.vt = VT_ARRAY | VT_I4;
       rect.parray = a.sa;
       return Call(s.extra, "IsPointInRect", {Num(1), Num(1), rect});
     },
     E_INVALIDARG, 0, "", ""},
    {"IsPointInRect with no data behind the header", nullptr,
     [](Session& s) {
       // Here the element size is right, 4 bytes for VT_I4, so the null data pointer is the only
       // thing to refuse.
       HandMadeArray a(VT_I4, 4, false);
       VARIANT rect{};
       rect.vt = VT_ARRAY | VT_I4;
       rect.parray = a.sa;
       return Call(s.extra, "IsPointInRect", {Num(1), Num(1), rect});
     },
     E_INVALIDARG, 0, "", ""},
    {"AmbientColor with an array whose elements lie", nullptr,
     [](Session& s) {
       HandMadeArray a(VT_I4, 64, true);
       VARIANT red{};
       red.vt = VT_ARRAY | VT_I4;
       red.parray = a.sa;
       return Call(s.e.engine, "AmbientColor", {red, Num(0), Num(0)});
     },
     E_INVALIDARG, 2, "", ""},
    {"AddItem2Array1D through a null array reference", nullptr,
     [](Session& s) {
       // The type promises a pointer to an array pointer, and that outer pointer is null. Position
       // 1 is the first of the two arguments.
       VARIANT list{};
       list.vt = VT_ARRAY | VT_VARIANT | VT_BYREF;
       list.pparray = nullptr;
       return Call(s.extra, "AddItem2Array1D", {list, Num(1)});
     },
     E_INVALIDARG, 1, "", ""},
    {"AddItem2Array1D of a junk type", nullptr,
     [](Session& s) {
       // 0x7FFF sets the VT_BYREF (0x4000) and VT_ARRAY (0x2000) bits over a base type of 0xFFF,
       // with no pointer behind them. The next row adds the top bit, 0x8000.
       VARIANT junk{};
       junk.vt = 0x7FFF;
       return Call(s.extra, "AddItem2Array1D", {junk, Num(1)});
     },
     DISP_E_BADVARTYPE, 1, "", ""},
    {"AddItem2Array1D with a type of all ones", nullptr,
     [](Session& s) {
       VARIANT junk{};
       junk.vt = 0xFFFF;
       return Call(s.extra, "AddItem2Array1D", {junk, Num(1)});
     },
     DISP_E_BADVARTYPE, 1, "", ""},
    // ---- an in-out value the member changed that the caller's variable cannot take: the call
    // fails on that argument and hands back no result
    {"HighScore_Create with the file name in a number variable", nullptr,
     [](Session& s) {
       int32_t number = 5;
       Outcome o = Call(s.extra, "HighScore_Create", {VariantByRef(VT_I4, &number), VariantFromI2(-1)});
       // The variable must be untouched when the new value cannot be written back to it.
       EXPECT_EQ(number, 5);
       return o;
     },
     DISP_E_TYPEMISMATCH, 1, "", ""},
    {"AddItem2Array1D resizing a header whose elements lie", nullptr,
     [](Session& s) {
       HandMadeArray a(VT_I4, 64, true);
       // A second pointer is needed because the argument is by reference: the callee gets the
       // address of this variable, not of the header.
       SAFEARRAY* sa = a.sa;
       VARIANT list = VariantByRef(VT_ARRAY | VT_I4, &sa);
       return Call(s.extra, "AddItem2Array1D", {list, Num(1)});
     },
     E_INVALIDARG, 1, "", ""},
};

class HostileCall : public ::testing::TestWithParam<Row> {};

// Runs one row from start to finish: fresh session, setup, call, then the code, position, result
// and log, and last a frame to show that the engine still works.
TEST_P(HostileCall, GetsItsAnswer) {
  const Row& row = GetParam();
  Session s;
  ASSERT_EQ(s.e.started, VARIANT_TRUE);
  ASSERT_TRUE(s.extra && s.player);
  if (row.setup) row.setup(s);
  // An ASSERT inside setup returns only from setup, so the test has to stop here itself rather
  // than make the call without its files or objects.
  if (HasFatalFailure()) return;
  Outcome o = row.call(s);
  EXPECT_EQ(o.hr, row.hr) << std::hex << o.hr;
  if (row.argErr >= 0) {
    EXPECT_EQ(o.argErr, static_cast<uint32_t>(row.argErr));
  }
  if (SUCCEEDED(o.hr)) {
    EXPECT_EQ(ResultText(o.result), row.result);
  } else {
    EXPECT_EQ(o.result.vt, VT_EMPTY) << "a failed call hands back no result";
  }
  // The result may own a string, so it is cleared whether the call succeeded or not; clearing an
  // empty one does nothing.
  VariantClear(&o.result);
  if (*row.logged) {
    EXPECT_NE(s.e.Log().find(row.logged), std::string::npos) << s.e.Log();
  }
  // The engine still draws and presents afterwards.
  EXPECT_EQ(s.e.engine->RenderAll(), S_OK);
}

// Test names may hold only letters, digits and underscores, so "INIRead of a device" becomes
// INIRead_of_a_device. Names must also stay unique, so two rows may not differ in punctuation
// alone.
INSTANTIATE_TEST_SUITE_P(Rows, HostileCall, ::testing::ValuesIn(kRows), [](const auto& info) {
  std::string n = info.param.what;
  for (char& c : n)
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  return n;
});

TEST(HostileCall, ScreenshotFolderWithANulIsRefusedAtOnce) {
  Session s;
  // The application folder as the caller passed it: the folder, then a NUL and more.
  std::string withNul = s.App().string() + std::string("\0x", 2);
  Bstr path(withNul);
  int32_t window = s.e.window;
  float w = 800, h = 600, sw = 0, sh = 0;
  VARIANT_BOOL fs = VARIANT_FALSE, top = VARIANT_FALSE, ok = VARIANT_FALSE;
  s.e.engine->Vantor_Start(&window, path.ref(), &w, &h, &fs, &sw, &sh, &top, &ok);
  EXPECT_EQ(s.e.engine->RenderAll(), S_OK);
  EXPECT_EQ(s.e.engine->SaveScreenshot(), S_OK);
  // A path cut at the NUL would name the real folder and the picture would appear there. The local
  // flag fs doesn't get in the way, as lookup before "::" ignores variables.
  EXPECT_FALSE(fs::exists(s.App() / "screenshot001.bmp"));
}

TEST(HostileCall, QueryInterfaceWithNullArgumentsAnswersPointerError) {
  Session s;
  // Starts as a non-null value, so finding null afterwards proves that the call wrote it.
  void* out = reinterpret_cast<void*>(1);
  // As a C caller reaches the first slot: the interface id by address, here a null one.
  using QueryInterfaceSlot = HRESULT (*)(IUnknown*, const IID*, void**);
  IUnknown* objects[] = {s.e.engine, s.extra, s.player};
  for (IUnknown* o : objects) {
    // Reads the object's table of functions and takes its first entry, QueryInterface. The call
    // then passes the object as an ordinary first argument and a null address where C++ would need
    // a reference.
    auto slot = reinterpret_cast<QueryInterfaceSlot>((*reinterpret_cast<void***>(o))[0]);
    EXPECT_EQ(slot(o, nullptr, &out), E_POINTER);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(o->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
  }
}

// Three frames are drawn without a window. Draw and RenderAll still answer S_OK, ClearScreen
// answers E_FAIL, and the log gets its line once rather than once a frame.
TEST(HostileCall, DrawingAfterTheWindowWentDoesNothingAndSaysSoOnce) {
  Session s;
  ASSERT_EQ(s.e.started, VARIANT_TRUE);
  LoadTexture(s);
  sys::DestroyAppWindow(s.e.window);
  for (int frame = 0; frame < 3; ++frame) {
    EXPECT_EQ(DrawTurned(s, 10, 0).hr, S_OK);
    EXPECT_EQ(s.e.engine->ClearScreen(nullptr, nullptr, nullptr), E_FAIL);
    EXPECT_EQ(s.e.engine->RenderAll(), S_OK);
  }
  std::string log = s.e.Log();
  const std::string line = "the window was destroyed";
  size_t first = log.find(line);
  EXPECT_NE(first, std::string::npos) << log;
  // Searches on from just past the first match. If there was none, npos + 1 wraps to 0 and the
  // search simply fails again, leaving the check above to report it.
  EXPECT_EQ(log.find(line, first + 1), std::string::npos) << log;
  EXPECT_EQ(s.e.engine->Vantor_Unload(), S_OK);
}

}  // namespace
