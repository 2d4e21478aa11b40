// A recording stand-in for the engine's Engine and Extra objects, and a fixture that starts each
// test from a fresh game state with a scripted random source.
//
// Every member call is recorded (name, numeric arguments, text, texture file). Keys are levels
// set by the test; GetKeyPressed is "down now and not down at the last RenderAll", as the engine
// snapshots input in RenderAll. The geometry members compute the real geometry.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine_api.h"
#include "random.h"
#include "state.h"

// A zombie's kind from a test's text ("", "ghost" or "boss"), and as a failure prints it.
inline ZombieKind KindOf(std::string_view text) {
  ZombieKind kind;
  // An unknown text marks the test as failed but lets it run on: gtest's ASSERT macros cannot be
  // used in a function that returns a value.
  EXPECT_TRUE(ZombieKind::FromText(text, kind)) << "no zombie's kind: " << text;
  return kind;
}
// gtest finds this by argument-dependent lookup, so it must stay in the namespace of ZombieKind.
// The quotes keep the empty kind visible in a failure message.
inline void PrintTo(ZombieKind kind, std::ostream* os) { *os << '"' << kind.Text() << '"'; }

namespace fake {

// One flat record for all members, so a test can compare calls of different kinds in a single
// ordered list. Numbers are widened to double without rounding: 0.1f is recorded as the float's
// value, which does not equal the literal 0.1.
struct Call {
  std::string name;
  std::vector<double> args;  // numeric arguments in call order (Draw: X, Y, W, H, rot, alpha, ...)
  std::string text;          // text, font key + "|" + text for DrawFont, file name for CreateTexture
  std::string tex;           // texture file of Draw/DrawText ("" for an empty slot)
};

// A texture object owned by the fake: never freed while the fake lives, so tests can look at it.
class FakeTexture : public IUnknown {
 public:
  explicit FakeTexture(std::string file) : file(std::move(file)) {}
  HRESULT QueryInterface(const IID& riid, void** ppv) override {
    if (riid == IID_IUnknown) { *ppv = this; AddRef(); return S_OK; }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // The counts are kept only for tests to look at.
  uint32_t AddRef() override { return static_cast<uint32_t>(++refs); }
  // Reaching 0 must not delete the object: FakeEngine::textures owns it through a unique_ptr, and
  // a delete here would free it twice.
  uint32_t Release() override { return static_cast<uint32_t>(--refs); }
  std::string file;
  // Starts at 1 for the reference that CreateTexture hands to the caller's slot.
  int refs = 1;
};

// One object plays both interfaces, so calls to either land in the same list and their order
// relative to each other can be tested. Members that return a value give a fixed answer, except
// keys, random numbers, geometry and the frame rate.
class FakeEngine : public _Engine, public _Extra {
 public:
  std::vector<Call> calls;
  // Every texture ever created, including replaced ones. The unique_ptrs keep each object at its
  // address while the vector grows, so the raw pointers in the game's slots stay valid as long as
  // the fake lives.
  std::vector<std::unique_ptr<FakeTexture>> textures;
  // Keys held now, and keys held at the last RenderAll. After Hold a key is down and pressed;
  // after RenderAll it is still down but no longer pressed; after Lift it counts as up until the
  // next RenderAll.
  std::set<int> down, prevDown;
  int32_t fps = 49;
  // Turning this off keeps key polling out of the list without changing the answers. It covers
  // GetKeyDown and GetKeyPressed; GetKeyUp is recorded regardless.
  bool recordKeys = true;
  bool recordGeometry = false;  // geometry calls are many; off unless a test wants them

  // ---- test helpers
  void Hold(int key) { down.insert(key); }
  void Lift(int key) { down.erase(key); }
  void ClearCalls() { calls.clear(); }
  // Returns copies, so the result stays usable after ClearCalls or further calls.
  std::vector<Call> Named(const std::string& n) const {
    std::vector<Call> out;
    for (auto& c : calls) if (c.name == n) out.push_back(c);
    return out;
  }
  size_t Count(const std::string& n) const { return Named(n).size(); }
  // The cast is valid only for textures made by this fake's CreateTexture. A null slot address and
  // an empty slot both give "".
  static std::string TexName(Texture* const* t) {
    if (!t || !*t) return "";
    return static_cast<FakeTexture*>(*t)->file;
  }
  // Pi is rounded to float before the division and the quotient is rounded again. get_Rad and
  // GoToAngle share this value, so a test that repeats the sum must round in the same places.
  static float RadValue() { return static_cast<float>(static_cast<double>(static_cast<float>(M_PI)) / 180.0); }

  // ---- IUnknown / IDispatch (shared by both interfaces)
  HRESULT QueryInterface(const IID& riid, void** ppv) override {
    // The two bases sit at different addresses inside the object, so each interface needs its own
    // cast before the pointer becomes a void*. No reference is added, in keeping with the constant
    // counts below.
    if (riid == IID__Engine) { *ppv = static_cast<_Engine*>(this); return S_OK; }
    if (riid == IID__Extra) { *ppv = static_cast<_Extra*>(this); return S_OK; }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // The fixture owns the fake as a plain member, so its lifetime does not depend on references and
  // releasing it has no effect.
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }
  HRESULT GetTypeInfoCount(uint32_t* n) override { *n = 0; return S_OK; }
  // Late binding is not supported: callers must use the interface members directly.
  HRESULT GetTypeInfo(uint32_t, uint32_t, void**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(const IID&, char**, uint32_t, uint32_t, int32_t*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, const IID&, uint32_t, uint16_t, DISPPARAMS*, VARIANT*, void*, uint32_t*) override {
    return E_NOTIMPL;
  }

  // ---- _Engine
  HRESULT get_DebugMode(VARIANT_BOOL* r) override { Rec("get_DebugMode"); *r = VARIANT_FALSE; return S_OK; }
  HRESULT put_DebugMode(VARIANT_BOOL v) override { Rec("put_DebugMode", {double(v)}); return S_OK; }
  HRESULT Vantor_Start(int32_t* hWnd, BSTR*, float* w, float* h, VARIANT_BOOL* fs, float*, float*, VARIANT_BOOL*,
                       VARIANT_BOOL* r) override {
    // Only the window handle, size and full-screen flag are recorded; the other arguments are
    // ignored. Starting always succeeds.
    Rec("Vantor_Start", {double(*hWnd), *w, *h, double(*fs)});
    *r = VARIANT_TRUE;
    return S_OK;
  }
  HRESULT Vantor_Start_OnlySound(int32_t*, BSTR*, VARIANT_BOOL* r) override {
    Rec("Vantor_Start_OnlySound"); *r = VARIANT_TRUE; return S_OK;
  }
  HRESULT GetKeyDown(int32_t* key, VARIANT_BOOL* r) override {
    if (recordKeys) Rec("GetKeyDown", {double(*key)});
    *r = down.count(*key) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT GetKeyUp(int32_t* key, VARIANT_BOOL* r) override {
    Rec("GetKeyUp", {double(*key)});
    *r = (!down.count(*key) && prevDown.count(*key)) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT GetKeyPressed(int32_t* key, VARIANT_BOOL* r) override {
    if (recordKeys) Rec("GetKeyPressed", {double(*key)});
    *r = (down.count(*key) && !prevDown.count(*key)) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT GetMouseState(Mouse* m, VARIANT_BOOL* r) override {
    Rec("GetMouseState"); *m = Mouse{}; *r = VARIANT_TRUE; return S_OK;
  }
  HRESULT SetMousePos(int32_t* x, int32_t* y) override { Rec("SetMousePos", {double(*x), double(*y)}); return S_OK; }
  HRESULT CreateSound(BSTR*, BSTR*) override { Rec("CreateSound"); return S_OK; }
  HRESULT SoundPlay(BSTR*, VARIANT_BOOL*, int32_t*, int32_t*, int32_t*) override { Rec("SoundPlay"); return S_OK; }
  HRESULT SoundVolume(BSTR*, int32_t*) override { Rec("SoundVolume"); return S_OK; }
  HRESULT SoundFrequency(BSTR*, int32_t*) override { Rec("SoundFrequency"); return S_OK; }
  HRESULT SoundStop(BSTR*, VARIANT_BOOL*) override { Rec("SoundStop"); return S_OK; }
  HRESULT CreateTexture(Texture** t, BSTR* file, int32_t* transp) override {
    std::string f = BstrToString(*file);
    calls.push_back({"CreateTexture", {double(*transp)}, f, ""});
    // The slot is in-out, so it must hold null or a live texture on entry. The old texture loses
    // one reference but stays readable in textures.
    if (*t) (*t)->Release();
    textures.push_back(std::make_unique<FakeTexture>(f));
    *t = textures.back().get();
    return S_OK;
  }
  HRESULT Draw(Texture** t, float X, float Y, float W, float H, float rot, int16_t alpha, float sx, float sy,
               float scw, float sch, float cx, float cy) override {
    calls.push_back({"Draw", {X, Y, W, H, rot, double(alpha), sx, sy, scw, sch, cx, cy}, "", TexName(t)});
    return S_OK;
  }
  HRESULT DrawText(Texture** t, BSTR* text, float* X, float* Y, float* s, float* rot, int16_t* a, float* r, float* g,
                   float* b) override {
    calls.push_back({"DrawText", {*X, *Y, *s, *rot, double(*a), *r, *g, *b}, BstrToString(*text), TexName(t)});
    return S_OK;
  }
  HRESULT ClearScreen(int16_t* r, int16_t* g, int16_t* b) override {
    Rec("ClearScreen", {double(*r), double(*g), double(*b)}); return S_OK;
  }
  HRESULT AmbientColor(VARIANT* r, VARIANT* g, VARIANT* b) override {
    // The results of the conversions are not checked, so the numbers need a defined starting
    // value.
    double x = 0, y = 0, z = 0;
    VariantToDouble(*r, &x); VariantToDouble(*g, &y); VariantToDouble(*b, &z);
    Rec("AmbientColor", {x, y, z});
    return S_OK;
  }
  HRESULT SaveScreenshot() override { Rec("SaveScreenshot"); return S_OK; }
  HRESULT RenderAll() override {
    Rec("RenderAll");
    // The snapshot is what moves key edges on: without a RenderAll between two polls,
    // GetKeyPressed keeps answering true for a held key.
    prevDown = down;
    return S_OK;
  }
  HRESULT CreateFont(BSTR* key, BSTR* name, int16_t* size, VARIANT_BOOL* bold, VARIANT_BOOL* italic) override {
    // Font key and font name are joined with "|" to fit the one text field, as DrawFont does with
    // key and text.
    calls.push_back({"CreateFont", {double(*size), double(*bold), double(*italic)},
                     BstrToString(*key) + "|" + BstrToString(*name), ""});
    return S_OK;
  }
  HRESULT DrawFont(BSTR key, float X, float Y, float w, float h, BSTR text, int32_t* color, int32_t* pos) override {
    calls.push_back({"DrawFont", {X, Y, w, h, double(*color), double(*pos)},
                     BstrToString(key) + "|" + BstrToString(text), ""});
    return S_OK;
  }
  HRESULT SetMouseHide(VARIANT_BOOL* v) override { Rec("SetMouseHide", {double(*v)}); return S_OK; }
  HRESULT get_Version(VARIANT* r) override { VariantInit(r); Rec("get_Version"); return S_OK; }
  HRESULT SetDebugMode(VARIANT_BOOL v) override { Rec("SetDebugMode", {double(v)}); return S_OK; }
  HRESULT Vantor_Unload() override { Rec("Vantor_Unload"); return S_OK; }

  // ---- _Extra
  HRESULT HighScore_Create(BSTR*, int16_t*, int16_t*, VARIANT_BOOL* r) override { Rec("HighScore_Create"); *r = 0; return S_OK; }
  // The high-score members keep no table: they answer 0, null or empty, as if nothing had been
  // entered.
  HRESULT HighScore_NewScore(float*, BSTR*, SAFEARRAY**, int16_t* r) override { Rec("HighScore_NewScore"); *r = 0; return S_OK; }
  HRESULT HighScore_CheckPos(float*, int16_t* r) override { Rec("HighScore_CheckPos"); *r = 0; return S_OK; }
  HRESULT HighScore_GetScore(int16_t*, float* r) override { Rec("HighScore_GetScore"); *r = 0; return S_OK; }
  // A null BSTR is by COM convention the same as an empty string, so nothing is allocated that the
  // caller would have to free.
  HRESULT HighScore_GetName(int16_t*, BSTR* r) override { Rec("HighScore_GetName"); *r = nullptr; return S_OK; }
  HRESULT HighScore_GetValue(int16_t*, int16_t*, VARIANT* r) override { Rec("HighScore_GetValue"); VariantInit(r); return S_OK; }
  HRESULT PAK_OpenPAK(BSTR, VARIANT_BOOL*, BSTR, BSTR, VARIANT_BOOL* r) override { Rec("PAK_OpenPAK"); *r = 0; return S_OK; }
  HRESULT ShowOpenDialog(BSTR, BSTR*, BSTR* r) override { Rec("ShowOpenDialog"); *r = nullptr; return S_OK; }
  HRESULT PAK_AddFile(BSTR, BSTR*, VARIANT_BOOL*, VARIANT_BOOL* r) override { Rec("PAK_AddFile"); *r = 0; return S_OK; }
  HRESULT PAK_ExtractFile(BSTR, BSTR, VARIANT_BOOL*, VARIANT_BOOL* r) override { Rec("PAK_ExtractFile"); *r = 0; return S_OK; }
  HRESULT PAK_ExtractAll(BSTR, VARIANT_BOOL* r) override { Rec("PAK_ExtractAll"); *r = 0; return S_OK; }
  HRESULT PAK_DeleteFile(BSTR, VARIANT_BOOL* r) override { Rec("PAK_DeleteFile"); *r = 0; return S_OK; }
  HRESULT PAK_FileCount(int16_t* r) override { Rec("PAK_FileCount"); *r = 0; return S_OK; }
  HRESULT FilesInFolder(BSTR, VARIANT_BOOL*, VARIANT_BOOL*, SAFEARRAY** r) override { Rec("FilesInFolder"); *r = nullptr; return S_OK; }
  HRESULT AddItem2Array1D(VARIANT*, VARIANT) override { Rec("AddItem2Array1D"); return S_OK; }
  HRESULT GetFileExt(BSTR, BSTR* r) override { Rec("GetFileExt"); *r = nullptr; return S_OK; }
  HRESULT GetFileShortName(BSTR, BSTR* r) override { Rec("GetFileShortName"); *r = nullptr; return S_OK; }
  HRESULT OpenWebsite(BSTR*, VARIANT* r) override { Rec("OpenWebsite"); VariantInit(r); return S_OK; }
  HRESULT DownloadFile(BSTR, BSTR, VARIANT_BOOL* r) override { Rec("DownloadFile"); *r = 0; return S_OK; }
  HRESULT IsOnline(VARIANT_BOOL* r) override { Rec("IsOnline"); *r = 0; return S_OK; }
  // Always 1, whatever fps holds. This name and that of get_GetFps are recorded without the "get_"
  // prefix, so tests must look for "GetFpsTooMuch" and "GetFps".
  HRESULT get_GetFpsTooMuch(VARIANT* r) override { Rec("GetFpsTooMuch"); *r = VariantFromI4(1); return S_OK; }
  HRESULT get_GetFps(VARIANT* r) override { Rec("GetFps"); *r = VariantFromI4(fps); return S_OK; }
  HRESULT SetFPSLimit(int16_t* f) override { Rec("SetFPSLimit", {double(*f)}); return S_OK; }
  // Returns at once, so tests see the requested delay without waiting for it.
  HRESULT Sleep(int32_t* ms) override { Rec("Sleep", {double(*ms)}); return S_OK; }
  HRESULT INIRead(BSTR, BSTR, BSTR, VARIANT_BOOL*, BSTR* r) override { Rec("INIRead"); *r = nullptr; return S_OK; }
  HRESULT INIWrite(BSTR, BSTR, BSTR, VARIANT, VARIANT_BOOL*, int16_t* r) override { Rec("INIWrite"); *r = 0; return S_OK; }
  HRESULT SaveLog(BSTR*, BSTR*) override { Rec("SaveLog"); return S_OK; }
  HRESULT get_Pi(float* r) override { *r = static_cast<float>(M_PI); return S_OK; }
  HRESULT get_Rad(float* r) override {
    if (recordGeometry) Rec("Rad");
    *r = RadValue();
    return S_OK;
  }
  HRESULT FileExists(BSTR*, VARIANT_BOOL* r) override { Rec("FileExists"); *r = 0; return S_OK; }
  HRESULT RndNum(float lo, float hi, float* r) override {
    // The bounds are recorded, not the number drawn. The result is lo plus the fraction Rnd() of
    // the span: for 10 and 20, a draw of 0.5 gives 15. A draw is used even when both bounds are
    // equal, which matters when counting scripted draws.
    Rec("RndNum", {lo, hi});
    *r = static_cast<float>(lo + Rnd() * (static_cast<double>(hi) - lo));
    return S_OK;
  }
  HRESULT IsRectInRect(RECT*, RECT*, VARIANT_BOOL* r) override { Rec("IsRectInRect"); *r = 0; return S_OK; }
  HRESULT IsPointInRect(VARIANT*, VARIANT*, RECT*, VARIANT_BOOL* r) override { Rec("IsPointInRect"); *r = 0; return S_OK; }
  HRESULT IsMouseOverArea(float, float, float, float, VARIANT_BOOL* r) override { Rec("IsMouseOverArea"); *r = 0; return S_OK; }
  HRESULT WrapAngle(float* a) override {
    Rec("WrapAngle", {*a});
    double v = *a;
    // The order of these two steps matters. 359.5 is above 359 and becomes -0.5, and the next line
    // brings it back to 359.5. At most one turn is taken off, so 725 becomes 365.
    if (v > 359) v -= 360;
    if (v < 0) v += 360;
    *a = static_cast<float>(v);
    return S_OK;
  }
  // The text comes back unscrambled in a new string that the caller owns.
  HRESULT EnDeCode(BSTR s, uint8_t, BSTR* r) override { Rec("EnDeCode"); *r = SysAllocString(BstrView(s)); return S_OK; }
  HRESULT GetDistance(float x1, float y1, float x2, float y2, float* r) override {
    if (recordGeometry) Rec("GetDistance", {x1, y1, x2, y2});
    // Widening before the subtraction keeps the difference from being rounded to float.
    double dx = double(x1) - x2, dy = double(y1) - y2;
    *r = static_cast<float>(std::sqrt(dx * dx + dy * dy));
    return S_OK;
  }
  HRESULT GetAngle(float x1, float y1, float x2, float y2, float* r) override {
    if (recordGeometry) Rec("GetAngle", {x1, y1, x2, y2});
    double dx = double(x2) - x1, dy = double(y2) - y1;
    // Two equal points have no direction. The error is returned with *r left unwritten, so the
    // caller must not read it.
    if (dx == 0 && dy == 0) return CTL_E_OVERFLOW;
    double a = std::atan2(dy, dx) * 180.0 / (4.0 * std::atan(1.0));
    // atan2 gives -180 to 180, and this moves the lower half up: from (0,0) to (0,-1) is -90 and
    // becomes 270.
    if (a < 0) a += 360;
    // A tiny negative angle plus 360 can round to exactly 360, which has to read as 0.
    if (a >= 360) a -= 360;
    *r = static_cast<float>(a);
    return S_OK;
  }
  HRESULT GoToAngle(float* X, float* Y, float angle, float speed) override {
    // Recorded before the move, so the list holds the starting point. X and Y are then advanced in
    // place.
    if (recordGeometry) Rec("GoToAngle", {*X, *Y, angle, speed});
    // The angle is in degrees: angle 0 with speed 2 adds 2 to X and leaves Y alone.
    double rad = RadValue();
    *X = static_cast<float>(*X + speed * std::cos(angle * rad));
    *Y = static_cast<float>(*Y + speed * std::sin(angle * rad));
    return S_OK;
  }

 private:
  // For members without text or a texture; those that have either push a full Call themselves.
  void Rec(const char* n, std::vector<double> a = {}) { calls.push_back({n, std::move(a), "", ""}); }
};

// Scripted random draws: the queued values first, then `fallback` for ever.
struct ScriptedRandom {
  std::deque<float> queue;
  float fallback = 0.5f;
  // Counts every draw, queued or fallback, so a test can check how many numbers the code used.
  int draws = 0;
  float Next() {
    ++draws;
    // An exhausted queue is not an error. With 0.1 and 0.9 queued, the draws are 0.1, 0.9, 0.5,
    // 0.5 and so on.
    if (queue.empty()) return fallback;
    float v = queue.front();
    queue.pop_front();
    return v;
  }
};

}  // namespace fake

// Fresh game state, the fake engine installed, scripted random numbers.
class GameTest : public ::testing::Test {
 protected:
  // gtest builds a new fixture for each test, so the call list, the held keys and the random queue
  // start empty without being cleared in SetUp.
  fake::FakeEngine eng_;
  fake::ScriptedRandom rnd_;

  void SetUp() override {
    ResetGameState();
    Tex = TextureSlots{};
    // The same object is passed twice and converts to a different base each time, once as the
    // engine and once as the extras.
    SetEngineObjectsForTest(&eng_, &eng_);
    // The lambda holds a pointer to this fixture, so it must be removed before the fixture is
    // destroyed, which TearDown does.
    SetRandomSourceForTest([this] { return rnd_.Next(); });
  }
  void TearDown() override {
    SetRandomSourceForTest({});
    SetEngineObjectsForTest(nullptr, nullptr);
    // The slots may point at textures owned by eng_, which dies with the fixture. Emptying them
    // here keeps dangling pointers from reaching the next test.
    Tex = TextureSlots{};
    ResetGameState();
  }
};
