// Every member of _Engine, _Extra and _MP3Player, and of _Engine2 and _MP3Player2 that extend the
// first and last, called through Invoke on a started engine, the calls and their VARIANTs built from the input: every type by value and by reference, arrays
// with honest headers and with headers that lie in a way a callee can see (element size, no
// data, dimensions, no type), records, textures, NaN and infinite numbers, long and odd text and
// the names of odd files (a FIFO, a device, a folder, a link to an endless device).
//
// What a caller cannot lie about without breaking its own memory (junk pointers, a header
// claiming more elements than it holds) is not generated. Members that would leave the process
// (dialogs, the browser, downloads) or only wait (Sleep, the frame limit) are not called; paths
// stay inside a temporary application folder.
#include <SDL.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "system.h"
#include "vantor.h"
#include "variant_check.h"

namespace {

struct MemberRef {
  const char* slot;
  DISPID id;
  uint16_t kind;
};

#define KV_FUZZ_ROW(slot, kind, id, params, defaults) {#slot, static_cast<DISPID>(id), kind},
// The newer interfaces' members follow the older ones', so an input naming an older member by its
// place still names it.
const MemberRef kEngine[] = {VANTOR_ENGINE_MEMBERS(KV_FUZZ_ROW) VANTOR_ENGINE2_MEMBERS(KV_FUZZ_ROW)};
const MemberRef kExtra[] = {VANTOR_EXTRA_MEMBERS(KV_FUZZ_ROW)};
const MemberRef kPlayer[] = {VANTOR_MP3PLAYER_MEMBERS(KV_FUZZ_ROW) VANTOR_MP3PLAYER2_MEMBERS(KV_FUZZ_ROW)};
#undef KV_FUZZ_ROW

bool Skipped(std::string_view slot) {
  // The harness starts the engine; the rest leave the process or only wait.
  for (std::string_view s : {"Vantor_Start", "Vantor_Start_OnlySound", "ShowOpenDialog", "OpenWebsite", "DownloadFile",
                             "Sleep", "SetFPSLimit"})
    if (slot == s) return true;
  return false;
}

// The input, read front to back; zeros once it runs out.
struct Reader {
  const uint8_t* d;
  size_t n, i = 0;
  bool Empty() const { return i >= n; }
  uint8_t Byte() { return i < n ? d[i++] : 0; }
  uint32_t U32() {
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) v |= uint32_t{Byte()} << (8 * k);
    return v;
  }
  double Number() {
    static const double special[] = {0.0, -0.0, 1.0, -1.0, 0.5, 2.5, 255.0, 256.0, 32767.0, 32768.0, -32769.0,
                                     2147483648.0, 1e9, 1e38, 3.5e38, 1e300, -1e300, 16000.0, 1e-45,
                                     std::numeric_limits<double>::quiet_NaN(),
                                     std::numeric_limits<double>::infinity(),
                                     -std::numeric_limits<double>::infinity()};
    uint8_t k = Byte();
    if (k < 128) return special[k % (sizeof special / sizeof *special)];
    if (k < 192) return static_cast<int32_t>(U32()) / 16.0;
    float f;
    uint32_t bits = U32();
    std::memcpy(&f, &bits, 4);
    return f;
  }
};

const char* const kPaths[] = {"pic.bmp", "snd.wav", "a.ini", "pipe", "dir", "zero", "/dev/zero", "/dev/null",
                              "/dev/urandom", "missing.png", "textures\\car1.dds", "i2do.ini", "log.txt",
                              "font.ini", "hs.ini", "sub\\x.ini", "", "..", "dir/", "\\pipe", "pak.pak",
                              "noise.mp3", "huge.png", "pic.BMP"};

std::string Text(Reader& r) {
  switch (r.Byte() % 6) {
    case 0: return kPaths[r.Byte() % (sizeof kPaths / sizeof *kPaths)];
    case 1: {  // bytes of the input, kept inside the application folder
      std::string s;
      for (size_t len = r.Byte() % 48; len > 0 && !r.Empty(); --len) {
        char c = static_cast<char>(r.Byte());
        s.push_back(c == '/' || c == '\\' ? '_' : c);
      }
      return s;
    }
    case 2: {  // long text of words, for layout and the text cache
      std::string s;
      size_t words = (r.Byte() + 1) * (r.Byte() % 16 + 1) * 4;
      for (size_t w = 0; w < words; ++w) s.append(w % 7 == 6 ? "\r\n" : "word ").append(w % 3 ? "" : "&x");
      return s;
    }
    case 3: {  // one long word
      return std::string((r.Byte() + 1) * 256, static_cast<char>('A' + r.Byte() % 26));
    }
    case 4: {
      static const char* const odd[] = {"\xff\xfe\xc3", "a\0b", "\xe2\x82", "&&&", "1e309", "NaN", " 12 ", "-0",
                                        "True", "0x10", "\t\r\n", "[s]\nk=v"};
      const char* s = odd[r.Byte() % (sizeof odd / sizeof *odd)];
      return std::string(s, s == odd[1] ? 3 : std::strlen(s));
    }
    default: return std::to_string(static_cast<int>(r.U32() % 2000) - 1000);
  }
}

// A VARIANT and whatever it points at, kept until the call is over and then freed as the
// callee left it (a callee may replace a text or a texture behind a reference).
struct Cell {
  alignas(16) unsigned char bytes[64] = {};
};

struct Call {
  std::deque<Cell> cells;               // storage behind references and records
  std::vector<SAFEARRAY*> arrays;        // honest arrays we made, freed through the cells that hold them
  std::vector<BSTR*> texts;              // text variables behind references
  std::vector<IUnknown**> interfaces;    // interface variables behind references
  std::vector<VARIANT*> variants;        // VARIANT variables behind references that own their value
  // VARIANT variables behind references holding what they do not own (a header that lies, a
  // record or a reference into the cells), with the value they were given: cleared only if the
  // callee put a value of its own there.
  std::vector<std::pair<VARIANT*, VARIANT>> borrowed;
  std::vector<SAFEARRAY**> arraySlots;   // array variables behind references
  VARIANT* lastOwner = nullptr;          // the cell owning what the last value built holds
  void* Store() { return cells.emplace_back().bytes; }
  // `v` holds something to free (text, array, a reference counted object): a cell keeps it.
  VARIANT Own(VARIANT v) {
    lastOwner = static_cast<VARIANT*>(Store());
    *lastOwner = v;
    variants.push_back(lastOwner);
    return v;
  }
  VARIANT* Hold(const VARIANT& v) {
    auto* at = static_cast<VARIANT*>(Store());
    *at = v;
    borrowed.emplace_back(at, v);
    return at;
  }
  ~Call() {
    for (BSTR* b : texts) SysFreeString(*b);
    for (IUnknown** u : interfaces)
      if (*u) (*u)->Release();
    for (VARIANT* v : variants) VariantClear(v);
    for (auto& [at, given] : borrowed)
      if (std::memcmp(at, &given, sizeof given) != 0) VariantClear(at);
    for (SAFEARRAY** a : arraySlots) SafeArrayDestroy(*a);
  }
};

struct Objects {
  _Engine* engine = nullptr;
  _Extra* extra = nullptr;
  _MP3Player* player = nullptr;
  IUnknown* texture = nullptr;
};

SAFEARRAY* HonestArray(Reader& r, Objects& o) {
  static const VARTYPE types[] = {VT_I2, VT_I4, VT_R4, VT_R8, VT_BSTR, VT_VARIANT, VT_UI1, VT_BOOL};
  VARTYPE vt = types[r.Byte() % 8];
  uint32_t count = r.Byte() % 7;
  SAFEARRAY* sa = SafeArrayCreateVector(vt, static_cast<int8_t>(r.Byte()), count);
  if (!sa) return nullptr;
  for (uint32_t i = 0; i < count; ++i) {
    char* at = static_cast<char*>(sa->pvData) + size_t(i) * sa->cbElements;
    double d = r.Number();
    switch (vt) {
      case VT_I2: { int16_t v = static_cast<int16_t>(r.U32()); std::memcpy(at, &v, 2); break; }
      case VT_I4: { int32_t v = static_cast<int32_t>(r.U32()); std::memcpy(at, &v, 4); break; }
      case VT_R4: { float v = static_cast<float>(d); std::memcpy(at, &v, 4); break; }
      case VT_R8: std::memcpy(at, &d, 8); break;
      case VT_BSTR: *reinterpret_cast<BSTR*>(at) = SysAllocString(Text(r)); break;
      case VT_VARIANT: *reinterpret_cast<VARIANT*>(at) = r.Byte() & 1 ? VariantFromR8(d) : VariantFromString(Text(r)); break;
      case VT_UI1: *reinterpret_cast<uint8_t*>(at) = r.Byte(); break;
      case VT_BOOL: *reinterpret_cast<VARIANT_BOOL*>(at) = r.Byte() & 1 ? VARIANT_TRUE : VARIANT_FALSE; break;
    }
  }
  (void)o;
  return sa;
}

// A header that lies in a way a careful callee can see.
SAFEARRAY* LyingArray(Reader& r, Call& c) {
  auto* block = static_cast<unsigned char*>(c.Store());  // 16 bytes of type, then the header
  auto* data = c.Store();
  uint32_t vt = r.Byte() % 2 ? VT_I4 : (r.U32() & 0xFFFF);
  std::memcpy(block + 12, &vt, 4);
  auto* sa = reinterpret_cast<SAFEARRAY*>(block + 16);
  sa->cDims = 1;
  sa->fFeatures = FADF_HAVEVARTYPE;
  sa->cbElements = 4;
  sa->rgsabound[0] = {4, 0};
  sa->pvData = data;
  switch (r.Byte() % 5) {
    case 0: {  // never the element type's own size, or the header would tell the truth
      uint32_t size = 1u << (r.Byte() % 32);
      sa->cbElements = size == VarTypeSize(static_cast<VARTYPE>(vt)) ? size + 1 : size;
      break;
    }
    case 1: sa->pvData = nullptr; break;
    case 2: sa->cDims = static_cast<uint16_t>(r.Byte() % 2 ? 0 : 2); break;
    case 3: sa->fFeatures = 0; break;
    default: sa->rgsabound[0].lLbound = INT32_MAX - static_cast<int32_t>(r.Byte() % 3); break;
  }
  return sa;
}

VARIANT Arg(Reader& r, Call& c, Objects& o, int depth) {
  VARIANT v;
  VariantInit(&v);
  const uint8_t kind = r.Byte() % 20;
  switch (kind) {
    case 0: break;
    case 1: v.vt = VT_NULL; break;
    case 2: v = VariantFromI2(static_cast<int16_t>(r.U32())); break;
    case 3: v = VariantFromI4(static_cast<int32_t>(r.U32())); break;
    case 4: v = VariantFromR4(static_cast<float>(r.Number())); break;
    case 5: v = VariantFromR8(r.Number()); break;
    case 6: v = c.Own(VariantFromString(Text(r))); break;
    case 7: v = VariantFromBool(r.Byte() & 1); break;
    case 8: v.vt = VT_UI1; v.bVal = r.Byte(); break;
    case 9: v.vt = r.Byte() % 2 ? VT_CY : VT_I8; v.llVal = static_cast<int64_t>(r.U32()) << (r.Byte() % 33); break;
    case 10: v.vt = VT_ERROR; v.scode = DISP_E_PARAMNOTFOUND; break;  // left out
    case 11: {  // a scalar variable by reference
      static const VARTYPE types[] = {VT_I2, VT_I4, VT_R4, VT_R8, VT_BSTR, VT_BOOL, VT_UI1};
      VARTYPE vt = types[r.Byte() % 7];
      void* at = c.Store();
      double d = r.Number();
      if (vt == VT_BSTR) {
        *static_cast<BSTR*>(at) = SysAllocString(Text(r));
        c.texts.push_back(static_cast<BSTR*>(at));
      } else if (vt == VT_R8) {
        std::memcpy(at, &d, 8);
      } else if (vt == VT_R4) {
        float f = static_cast<float>(d);
        std::memcpy(at, &f, 4);
      } else {
        uint32_t bits = r.U32();
        std::memcpy(at, &bits, 4);
      }
      v = VariantByRef(vt, at);
      if (r.Byte() % 16 == 0) v.byref = nullptr;  // a reference to nothing
      break;
    }
    case 12: {  // a VARIANT variable by reference
      c.lastOwner = nullptr;
      VARIANT value = depth < 2 ? Arg(r, c, o, depth + 1) : VariantFromI4(1);
      // The variable is the cell that owns the value (the callee may replace what it holds), or
      // one that only holds it: a header that lies or storage in the cells is no caller's to free.
      VARIANT* inner = c.lastOwner && std::memcmp(c.lastOwner, &value, sizeof value) == 0 ? c.lastOwner : nullptr;
      if (!inner) inner = c.Hold(value);
      c.lastOwner = nullptr;
      v = VariantByRef(VT_VARIANT, inner);
      if (r.Byte() % 16 == 0) v.pvarVal = nullptr;
      break;
    }
    case 13: {  // an honest array by value
      SAFEARRAY* sa = HonestArray(r, o);
      if (!sa) break;
      v.vt = static_cast<VARTYPE>(VT_ARRAY | SafeArrayElementType(sa));
      v.parray = sa;
      v = c.Own(v);
      break;
    }
    case 14: {  // an array variable by reference (it may be empty, or be replaced by the callee)
      auto** slot = static_cast<SAFEARRAY**>(c.Store());
      *slot = r.Byte() % 4 ? HonestArray(r, o) : nullptr;
      c.arraySlots.push_back(slot);
      v = VariantByRef(static_cast<VARTYPE>(VT_ARRAY | (*slot ? SafeArrayElementType(*slot) : VT_VARIANT)), slot);
      break;
    }
    case 15: {  // a header that lies
      SAFEARRAY* sa = LyingArray(r, c);
      if (r.Byte() & 1) {
        v.vt = VT_ARRAY | VT_I4;
        v.parray = sa;
      } else {
        auto** slot = static_cast<SAFEARRAY**>(c.Store());
        *slot = sa;
        v = VariantByRef(VT_ARRAY | VT_I4, slot);
      }
      break;
    }
    case 16: {  // a record (RECT, Mouse) or a record with no storage
      v.vt = VT_RECORD;
      v.pvRecord = r.Byte() % 8 ? c.Store() : nullptr;
      if (v.pvRecord) {
        auto* ints = static_cast<int32_t*>(v.pvRecord);
        for (int i = 0; i < 4; ++i) ints[i] = static_cast<int32_t>(r.U32() % 4000) - 1000;
      }
      if (r.Byte() & 1) v.vt |= VT_BYREF;
      break;
    }
    case 17: {  // a texture or none, by value or through a variable
      if (r.Byte() & 1) {
        v.vt = VT_UNKNOWN;
        v.punkVal = r.Byte() & 1 ? o.texture : nullptr;
        if (v.punkVal) v.punkVal->AddRef();
        v = c.Own(v);
      } else {
        auto** slot = static_cast<IUnknown**>(c.Store());
        *slot = r.Byte() & 1 ? o.texture : nullptr;
        if (*slot) (*slot)->AddRef();
        c.interfaces.push_back(slot);
        v = VariantByRef(VT_UNKNOWN, slot);
      }
      break;
    }
    case 18: {  // an object that is no texture
      v.vt = VT_DISPATCH;
      v.pdispVal = r.Byte() & 1 ? static_cast<IDispatch*>(o.extra) : nullptr;
      if (v.pdispVal) v.pdispVal->AddRef();
      v = c.Own(v);
      break;
    }
    default: v.vt = static_cast<VARTYPE>(r.U32()); v.llVal = 0; break;  // a type that is none
  }
  return v;
}

// What is allocated between these is not reported as leaked (builds with the leak checker only).
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KV_FUZZ_LEAK_CHECK 1
#endif
#elif defined(__SANITIZE_ADDRESS__)
#define KV_FUZZ_LEAK_CHECK 1
#endif
#ifdef KV_FUZZ_LEAK_CHECK
extern "C" void __lsan_disable();
extern "C" void __lsan_enable();
void LeakCheckOff() { __lsan_disable(); }
void LeakCheckOn() { __lsan_enable(); }
#else
void LeakCheckOff() {}
void LeakCheckOn() {}
#endif

// ---- the started engine, made again every so often so state cannot pile up without end

struct Harness {
  std::string app;
  int32_t window = 0;
  Objects o;
  int inputs = 0;
  bool fontsLoaded = false;

  template <class T>
  static T* Create(const CLSID& clsid, const IID& iid) {
    IClassFactory* f = nullptr;
    if (DllGetClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&f)) != S_OK || !f) std::abort();
    void* p = nullptr;
    f->CreateInstance(nullptr, iid, &p);
    f->Release();
    if (!p) std::abort();
    return static_cast<T*>(p);
  }

  void Files() {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::remove_all(app, ec);
    fs::create_directories(app + "/dir", ec);
    fs::create_directories(app + "/textures", ec);
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 40, 40, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_FillRect(s, nullptr, 0xFF20A040u);
    SDL_SaveBMP(s, (app + "/pic.bmp").c_str());
    SDL_FreeSurface(s);
    // A PNG header naming 8192 x 8192 pixels with nothing behind it.
    const unsigned char huge[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                  0, 0, 0x20, 0, 0, 0, 0x20, 0, 8, 6, 0, 0, 0, 0, 0, 0, 0};
    std::ofstream(app + "/huge.png", std::ios::binary).write(reinterpret_cast<const char*>(huge), sizeof huge);
    // A short wave: 16-bit mono, 800 samples of a square wave.
    std::string wav = "RIFF....WAVEfmt ";
    auto le = [&](uint32_t v, int n) { for (int i = 0; i < n; ++i) wav.push_back(static_cast<char>(v >> (8 * i))); };
    le(16, 4); le(1, 2); le(1, 2); le(22050, 4); le(44100, 4); le(2, 2); le(16, 2);
    wav += "data";
    le(1600, 4);
    for (int i = 0; i < 800; ++i) le(i / 20 % 2 ? 8000 : static_cast<uint32_t>(-8000), 2);
    uint32_t riff = static_cast<uint32_t>(wav.size() - 8);
    std::memcpy(&wav[4], &riff, 4);
    std::ofstream(app + "/snd.wav", std::ios::binary) << wav;
    std::ofstream(app + "/noise.mp3", std::ios::binary) << std::string(4096, '\x5a');
    std::ofstream(app + "/a.ini") << "[a]\r\nk=v\r\n";
    std::ofstream(app + "/i2do.ini") << "[file_texture_sizes]\r\npic.bmp=64x32\r\nhuge.png=99999x99999\r\n";
    mkfifo((app + "/pipe").c_str(), 0600);
    fs::create_symlink("/dev/zero", app + "/zero", ec);
  }

  void Start() {
    Files();
    window = sys::CreateAppWindow("fuzz", 320, 240, SDL_WINDOW_HIDDEN);
    o.engine = Create<_Engine>(CLSID_Engine, IID__Engine);
    o.extra = Create<_Extra>(CLSID_Extra, IID__Extra);
    o.player = Create<_MP3Player>(CLSID_MP3Player, IID__MP3Player);
    Bstr path(app);
    float w = 160, h = 120, sw = 0, sh = 0;
    VARIANT_BOOL fs = VARIANT_FALSE, top = VARIANT_FALSE, ok = VARIANT_FALSE;
    o.engine->Vantor_Start(&window, path.ref(), &w, &h, &fs, &sw, &sh, &top, &ok);
    if (!ok) std::abort();
    Bstr pic("pic.bmp");
    int32_t key = 0;
    o.engine->CreateTexture(&o.texture, pic.ref(), &key);
    if (!fontsLoaded) {
      // The first font looked up loads the system's font configuration once for the process, and
      // fontconfig drops a little of what it parsed: not a leak of any input's.
      LeakCheckOff();
      Bstr name("fuzz"), face("Sans");
      int16_t size = 10;
      VARIANT_BOOL no = VARIANT_FALSE;
      o.engine->CreateFont(name.ref(), face.ref(), &size, &no, &no);
      LeakCheckOn();
      fontsLoaded = true;
    }
  }

  void Stop() {
    if (o.texture) o.texture->Release();
    if (o.player) o.player->Release();
    if (o.extra) o.extra->Release();
    if (o.engine) {
      o.engine->Vantor_Unload();
      o.engine->Release();
    }
    o = Objects{};
    sys::DestroyAppWindow(window);
    window = 0;
  }

  void Next() {
    if (inputs++ % 256 == 0) {
      Stop();
      Start();
    }
  }
};

Harness& TheHarness() {
  static Harness* h = [] {
    // Nothing the engine starts may reach a dialog or a browser; boxes answer at once.
    setenv("PATH", "/nonexistent", 1);
    setenv("VANTOR_NO_DIALOGS", "1", 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_RENDER_DRIVER", "software", 0);
    // The software renderer's window shown through a texture would bring in the GL drivers,
    // whose leaks at every new window would stop the leak check of a coverage-guided run.
    setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    auto* made = new Harness;
    char tmpl[] = "/tmp/kv-invoke-fuzz-XXXXXX";
    if (!mkdtemp(tmpl)) std::abort();
    made->app = tmpl;
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(TheHarness().app, ec);
    });
    return made;
  }();
  return *h;
}

void OneCall(Reader& r, Objects& o) {
  const uint8_t which = r.Byte() % 3;
  IDispatch* target = which == 0 ? static_cast<IDispatch*>(o.engine)
                      : which == 1 ? static_cast<IDispatch*>(o.extra)
                                   : static_cast<IDispatch*>(o.player);
  const MemberRef* table = which == 0 ? kEngine : which == 1 ? kExtra : kPlayer;
  const size_t size = which == 0 ? std::size(kEngine) : which == 1 ? std::size(kExtra) : std::size(kPlayer);
  const MemberRef& m = table[r.Byte() % size];
  if (Skipped(m.slot)) return;

  Call c;
  std::vector<VARIANT> args(r.Byte() % 15);
  for (VARIANT& a : args) a = Arg(r, c, o, 0);
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS dp{args.data(), nullptr, static_cast<uint32_t>(args.size()), 0};
  if (m.kind == VANTOR_PROPPUT && !args.empty()) {
    dp.rgdispidNamedArgs = &put;
    dp.cNamedArgs = 1;
  }
  VARIANT result;
  VariantInit(&result);
  uint32_t argErr = 0;
  HRESULT hr = target->Invoke(m.id, IID_NULL, 0, m.kind, &dp, r.Byte() % 8 ? &result : nullptr, nullptr, &argErr);
  // Whatever came back must be a VARIANT a caller can read and free.
  if (SUCCEEDED(hr) && FAILED(VariantValid(&result))) __builtin_trap();
  if (FAILED(hr) && result.vt != VT_EMPTY) __builtin_trap();
  VariantClear(&result);  // the arguments' contents belong to the cells of `c`
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Harness& h = TheHarness();
  h.Next();
  Reader r{data, size};
  for (int calls = 0; calls < 12 && !r.Empty(); ++calls) OneCall(r, h.o);
  return 0;
}
