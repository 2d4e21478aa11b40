/*
 * Wraps the two engine objects in plain functions and records each frame's drawing so that it can
 * be shown again. EngineInst and ExtraInst create the objects on first use, and calls wrapped in
 * Check end the game through GameFatal when they fail. Draw, DrawText, DrawFont and AmbientColor
 * store their arguments through Keep before calling the engine; RenderAll turns that list into the
 * last frame, which DrawLastFrame plays back with scaled colours. The flags in g_keep decide
 * whether calls are stored, or made at all. Calls on the optional second interface do nothing when
 * Engine2 returns null.
 */
#include "engine_api.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <variant>
#include <vector>

#include "controls.h"
#include "create.h"
#include "system.h"

namespace {
_Engine* g_engine = nullptr;
_Extra* g_extra = nullptr;
// True while the pointers are borrowed from a test, which then keeps the duty to free them.
bool g_testObjects = false;

// One drawing call of a frame, kept for showing the frame again.
struct DrawCall {
  // Points at the caller's texture variable, not at the texture. The variable must outlive the
  // kept frame, and playback uses whatever texture it holds by then.
  Texture** tex;
  // Draw's arguments after the texture, in order; a[5] is the alpha, turned back into int16_t on
  // playback.
  float a[12];
};
struct TextCall {
  Texture** tex;
  // A copy, because the caller's string_view may be gone when the frame is shown again.
  std::string text;
  float x, y, scale, rot;
  int16_t alpha;
  float r, g, b;
};
struct FontCall {
  std::string key, text;
  float x, y, w, h;
  int32_t color, position;
};
struct TintCall {
  double r, g, b;
};
using KeptCall = std::variant<DrawCall, TextCall, FontCall, TintCall>;

// The list being built and the last complete frame are separate, so playback does not see a
// half-drawn frame. The tint outlives a frame, so the one each frame began in is kept beside its
// calls.
struct FrameKeeper {
  bool keeping = true;
  bool drawing = true;
  TintCall tintAtStart{255, 255, 255}, tint{255, 255, 255};
  std::vector<KeptCall> building, last;
  TintCall lastStart{255, 255, 255};  // the tint the last frame started in
  bool haveLast = false;             // a frame was kept
};
FrameKeeper g_keep;

template <class Call>
void Keep(Call&& c) {
  if (g_keep.keeping) g_keep.building.emplace_back(std::forward<Call>(c));
}

template <class T>
T* CreateByClassId(const CLSID& clsid, const IID& iid, const char* name) {
  T* p = nullptr;
  std::string error;
  HRESULT hr = com::CreateInstance(clsid, iid, reinterpret_cast<void**>(&p), &error);
  // A null pointer counts as failure even with a success code, so callers can use the result
  // unchecked. They own the reference it carries.
  if (FAILED(hr) || !p) GameFatal(std::string("cannot create ") + name + ": " + error, hr);
  return p;
}
}  // namespace

_Engine* EngineInst() {
  // After ReleaseEngineObjects the pointer is null again, so a later engine call would create a
  // new object.
  if (!g_engine) g_engine = CreateByClassId<_Engine>(CLSID_Engine, IID__Engine, "Vantor Engine");
  return g_engine;
}

_Extra* ExtraInst() {
  if (!g_extra) g_extra = CreateByClassId<_Extra>(CLSID_Extra, IID__Extra, "Vantor Extra");
  return g_extra;
}

void ReleaseEngineObjects() {
  // A test's objects are only forgotten, not released, as no reference to them was taken.
  if (!g_testObjects) {
    if (g_engine) g_engine->Release();
    if (g_extra) g_extra->Release();
  }
  g_engine = nullptr;
  g_extra = nullptr;
}

void SetEngineObjectsForTest(_Engine* engine, _Extra* extra) {
  g_engine = engine;
  g_extra = extra;
  g_testObjects = engine || extra;
}

void GameFatal(const std::string& what, HRESULT hr) {
  char code[16];
  // The text needs 11 characters with its end mark, such as 0x80004005, so 16 are enough.
  std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
  std::string text = "Run-time error " + std::string(code) + ": " + what;
  std::fprintf(stderr, "karvola: %s\n", text.c_str());
  sys::MessageBox(text, "Karvola", sys::MB_OK);
  // Leaves without running destructors or exit handlers, so no clean-up code calls into the engine
  // after the failure.
  std::_Exit(1);
}

namespace eng {

void Draw(Texture*& tex, float X, float Y, float Width, float Height, float RotationAng, int16_t AlphaTransp, float SrcX,
          float SrcY, float scaleWidth, float scaleHeight, float centerRotationX, float centerRotationY) {
  if (!g_keep.drawing) return;
  Keep(DrawCall{&tex, {X, Y, Width, Height, RotationAng, static_cast<float>(AlphaTransp), SrcX, SrcY, scaleWidth,
                       scaleHeight, centerRotationX, centerRotationY}});
  Check(EngineInst()->Draw(&tex, X, Y, Width, Height, RotationAng, AlphaTransp, SrcX, SrcY, scaleWidth, scaleHeight,
                           centerRotationX, centerRotationY),
        "Engine.Draw");
}

void DrawText(Texture*& tex, std::string_view text, float X, float Y, float ScaleSize, float RotationAng,
              int16_t AlphaTransp, float cRed, float cGreen, float cBlue) {
  if (!g_keep.drawing) return;
  Keep(TextCall{&tex, std::string(text), X, Y, ScaleSize, RotationAng, AlphaTransp, cRed, cGreen, cBlue});
  // The engine takes the address of the string, so it needs a named object that lives until the
  // call returns.
  Bstr t(text);
  Check(EngineInst()->DrawText(&tex, t.ref(), &X, &Y, &ScaleSize, &RotationAng, &AlphaTransp, &cRed, &cGreen, &cBlue),
        "Engine.DrawText");
}

void DrawFont(std::string_view key, float X, float Y, float rectWidth, float rectHeight, std::string_view text,
              int32_t fntColor, int32_t txtPosition) {
  if (!g_keep.drawing) return;
  Keep(FontCall{std::string(key), std::string(text), X, Y, rectWidth, rectHeight, fntColor, txtPosition});
  Bstr k(key), t(text);
  Check(EngineInst()->DrawFont(k.get(), X, Y, rectWidth, rectHeight, t.get(), &fntColor, &txtPosition),
        "Engine.DrawFont");
}

void CreateTexture(Texture*& tex, std::string_view fileName, int32_t transpColor) {
  Bstr f(fileName);
  Check(EngineInst()->CreateTexture(&tex, f.ref(), &transpColor), "Engine.CreateTexture");
}

void CreateFont(std::string_view key, std::string_view fontName, int16_t size, bool bold, bool italic) {
  Bstr k(key), f(fontName);
  // VARIANT_TRUE is -1, not 1, so a bool has to be mapped rather than cast.
  VARIANT_BOOL b = bold ? VARIANT_TRUE : VARIANT_FALSE, i = italic ? VARIANT_TRUE : VARIANT_FALSE;
  Check(EngineInst()->CreateFont(k.ref(), f.ref(), &size, &b, &i), "Engine.CreateFont");
}

void AmbientColor(double red, double green, double blue) {
  if (!g_keep.drawing) return;
  // Noted even while keeping is off; RenderAll hands it on as the next frame's starting tint when
  // it keeps a frame.
  g_keep.tint = {red, green, blue};
  Keep(TintCall{red, green, blue});
  VARIANT r = VariantFromR8(red), g = VariantFromR8(green), b = VariantFromR8(blue);
  Check(EngineInst()->AmbientColor(&r, &g, &b), "Engine.AmbientColor");
}

void RenderAll() {
  if (!g_keep.drawing) return;
  if (g_keep.keeping) {
    // After the swap, building holds the older frame, so it must be cleared before new calls
    // arrive. Swapping also lets both vectors reuse their memory from frame to frame.
    std::swap(g_keep.last, g_keep.building);
    g_keep.building.clear();
    // Must be read before tintAtStart is overwritten below. If a frame starts white and ends red,
    // lastStart becomes white and the next frame's start becomes red.
    g_keep.lastStart = g_keep.tintAtStart;
    g_keep.haveLast = true;
    // The next frame starts in the tint this one left.
    g_keep.tintAtStart = g_keep.tint;
  }
  Check(EngineInst()->RenderAll(), "Engine.RenderAll");
}
void SaveScreenshot() { Check(EngineInst()->SaveScreenshot(), "Engine.SaveScreenshot"); }

bool GetKeyDown(int32_t key) {
  VARIANT_BOOL r = VARIANT_FALSE;
  Check(EngineInst()->GetKeyDown(&key, &r), "Engine.GetKeyDown");
  return r != 0;
}

bool GetKeyPressed(int32_t key) {
  VARIANT_BOOL r = VARIANT_FALSE;
  Check(EngineInst()->GetKeyPressed(&key, &r), "Engine.GetKeyPressed");
  return r != 0;
}

void SetMousePos(int32_t x, int32_t y) { Check(EngineInst()->SetMousePos(&x, &y), "Engine.SetMousePos"); }

void SetMouseHide(bool hide) {
  VARIANT_BOOL v = hide ? VARIANT_TRUE : VARIANT_FALSE;
  Check(EngineInst()->SetMouseHide(&v), "Engine.SetMouseHide");
}

bool VantorStart(int32_t window, const std::string& appPath, bool fullScreen) {
  Bstr path(appPath);
  float w = 800, h = 600, sw = 0, sh = 0;
  VARIANT_BOOL fs = fullScreen ? VARIANT_TRUE : VARIANT_FALSE, onTop = VARIANT_TRUE, result = VARIANT_FALSE;
  Check(EngineInst()->Vantor_Start(&window, path.ref(), &w, &h, &fs, &sw, &sh, &onTop, &result), "Engine.Vantor_Start");
  return result != 0;
}

void VantorUnload() { Check(EngineInst()->Vantor_Unload(), "Engine.Vantor_Unload"); }

void SetFPSLimit(int16_t fps) { Check(ExtraInst()->SetFPSLimit(&fps), "Extra.SetFPSLimit"); }

int32_t GetFps() {
  VARIANT v;
  // The variant has to be valid before the engine fills it, and is cleared after the conversion
  // because it may own memory. The result is cut, not rounded: 59.9 gives 59.
  VariantInit(&v);
  Check(ExtraInst()->get_GetFps(&v), "Extra.GetFps");
  double d = 0;
  VariantToDouble(v, &d);
  VariantClear(&v);
  return static_cast<int32_t>(d);
}

float Rad() {
  float r = 0;
  Check(ExtraInst()->get_Rad(&r), "Extra.Rad");
  return r;
}

float GetDistance(float X1, float Y1, float X2, float Y2) {
  float r = 0;
  Check(ExtraInst()->GetDistance(X1, Y1, X2, Y2, &r), "Extra.GetDistance");
  return r;
}

float GetAngle(float X1, float Y1, float X2, float Y2) {
  float r = 0;
  Check(ExtraInst()->GetAngle(X1, Y1, X2, Y2, &r), "Extra.GetAngle");
  return r;
}

void GoToAngle(float& X, float& Y, float Angle, float Speed) {
  Check(ExtraInst()->GoToAngle(&X, &Y, Angle, Speed), "Extra.GoToAngle");
}

}  // namespace eng

namespace eng {

namespace {
#ifdef VANTOR_ENGINE2_MEMBERS
// The game numbers pad controls as the engine does (SDL's game-controller numbering).
constexpr bool Same(int32_t game, int32_t engine) { return game == engine; }
// ReadPads hands the game's numbers to the engine unconverted, so a difference has to stop the
// build.
static_assert(Same(GAMEPAD_A, PAD_A) && Same(GAMEPAD_B, PAD_B) && Same(GAMEPAD_X, PAD_X) && Same(GAMEPAD_Y, PAD_Y) &&
              Same(GAMEPAD_BACK, PAD_BACK) && Same(GAMEPAD_START, PAD_START) &&
              Same(GAMEPAD_LEFTSHOULDER, PAD_LEFTSHOULDER) && Same(GAMEPAD_DPAD_UP, PAD_DPAD_UP) &&
              Same(GAMEPAD_DPAD_RIGHT, PAD_DPAD_RIGHT));
static_assert(Same(GAMEPAD_AXIS_LEFTX, PAD_AXIS_LEFTX) && Same(GAMEPAD_AXIS_LEFTY, PAD_AXIS_LEFTY) &&
              Same(GAMEPAD_AXIS_TRIGGERLEFT, PAD_AXIS_TRIGGERLEFT) &&
              Same(GAMEPAD_AXIS_TRIGGERRIGHT, PAD_AXIS_TRIGGERRIGHT));

_Engine2* Engine2() {
  // Asked once: an engine without the second interface stays without it.
  static _Engine* askedOf = nullptr;
  static _Engine2* e2 = nullptr;
  // The answer belongs to one engine object, so a new pointer from EngineInst, such as a test's,
  // is asked again. A null answer is remembered as well.
  if (askedOf != EngineInst()) {
    askedOf = EngineInst();
    e2 = nullptr;
    void* p = nullptr;
    if (SUCCEEDED(askedOf->QueryInterface(IID__Engine2, &p)) && p) {
      e2 = static_cast<_Engine2*>(p);
      e2->Release();  // the engine object holds it; our reference is EngineInst's
    }
  }
  return e2;
}
#else
// An engine header without the second interface: no pads, no window switch.
struct NoEngine2 {
  HRESULT GetPadCount(int32_t*) { return E_NOTIMPL; }
  HRESULT GetPadAxis(int32_t, int32_t, float*) { return E_NOTIMPL; }
  HRESULT GetPadButton(int32_t, int32_t, VARIANT_BOOL*) { return E_NOTIMPL; }
  HRESULT SetFullScreen(VARIANT_BOOL, VARIANT_BOOL*) { return E_NOTIMPL; }
  HRESULT IsFullScreen(VARIANT_BOOL*) { return E_NOTIMPL; }
  HRESULT DrawRect(float, float, float, float, int32_t, VARIANT_BOOL) { return E_NOTIMPL; }
};
// Always null, so the callers below compile unchanged and take their no-interface path; the
// methods above exist only for that.
NoEngine2* Engine2() { return nullptr; }
using _Engine2 = NoEngine2;
#endif
}  // namespace

bool HasEngine2() { return Engine2() != nullptr; }

void ReadPads(PadFrame& p) {
  // Cleared first, so each early return leaves a frame with no pad connected.
  p = PadFrame{};
  _Engine2* e = Engine2();
  if (!e) return;
  int32_t count = 0;
  if (FAILED(e->GetPadCount(&count))) return;
  for (int32_t i = 0; i < count; ++i) {
    p.connected = true;
    // The axis calls are not checked; an axis left unwritten reads as zero, that is, centred or
    // released.
    float lx = 0, ly = 0, lt = 0, rt = 0;
    e->GetPadAxis(i, GAMEPAD_AXIS_LEFTX, &lx);
    e->GetPadAxis(i, GAMEPAD_AXIS_LEFTY, &ly);
    e->GetPadAxis(i, GAMEPAD_AXIS_TRIGGERLEFT, &lt);
    e->GetPadAxis(i, GAMEPAD_AXIS_TRIGGERRIGHT, &rt);
    // The stick pushed furthest steers; any pad's button counts.
    if (std::fabs(lx) > std::fabs(p.leftX)) p.leftX = lx;
    // Compares size but keeps the sign: -0.8 on one pad beats 0.5 on another. On a tie the earlier
    // pad stays.
    if (std::fabs(ly) > std::fabs(p.leftY)) p.leftY = ly;
    p.leftTrigger = std::max(p.leftTrigger, lt);
    p.rightTrigger = std::max(p.rightTrigger, rt);
    for (int32_t b = GAMEPAD_A; b <= GAMEPAD_DPAD_RIGHT; ++b) {
      VARIANT_BOOL down = VARIANT_FALSE;
      // Buttons of several pads are merged by OR; bit b stands for button b, so the numbers must
      // stay below 32.
      if (SUCCEEDED(e->GetPadButton(i, b, &down)) && down) p.buttons |= 1u << b;
    }
  }
}

bool SetFullScreen(bool on) {
  _Engine2* e = Engine2();
  VARIANT_BOOL r = VARIANT_FALSE;
  // True only when the interface exists, the call succeeds and the engine itself reports true.
  return e && SUCCEEDED(e->SetFullScreen(on ? VARIANT_TRUE : VARIANT_FALSE, &r)) && r;
}

bool IsFullScreen() {
  _Engine2* e = Engine2();
  VARIANT_BOOL r = VARIANT_FALSE;
  return e && SUCCEEDED(e->IsFullScreen(&r)) && r;
}

void DrawRect(float x, float y, float width, float height, int32_t argb) {
  // The rectangle does not go through Keep, so DrawLastFrame will not show it again, and a failed
  // call is ignored.
  if (_Engine2* e = Engine2()) e->DrawRect(x, y, width, height, argb, VARIANT_TRUE);
}

void DrawLastFrame(float light) {
  const bool keeping = g_keep.keeping;
  // Playback uses the ordinary drawing functions, which would otherwise store the dimmed calls as
  // part of a new frame. The old setting is put back at the end; presenting the result is left to
  // the caller.
  g_keep.keeping = false;
  auto scale = [&](double c) { return c * light; };
  // Sprites carry no colour of their own and are dimmed through the tint, so those drawn before
  // the frame's first AmbientColor call need this one.
  if (g_keep.haveLast) AmbientColor(scale(g_keep.lastStart.r), scale(g_keep.lastStart.g), scale(g_keep.lastStart.b));
  for (const KeptCall& c : g_keep.last) {
    if (auto* d = std::get_if<DrawCall>(&c)) {
      const float* a = d->a;
      Draw(*d->tex, a[0], a[1], a[2], a[3], a[4], static_cast<int16_t>(a[5]), a[6], a[7], a[8], a[9], a[10], a[11]);
    } else if (auto* t = std::get_if<TextCall>(&c)) {
      DrawText(*t->tex, t->text, t->x, t->y, t->scale, t->rot, t->alpha, static_cast<float>(scale(t->r)),
               static_cast<float>(scale(t->g)), static_cast<float>(scale(t->b)));
    } else if (auto* f = std::get_if<FontCall>(&c)) {
      // Unsigned, so the shift for alpha brings down no sign bits. The default colour -1 is 255 in
      // each part; at light 0.5 it keeps alpha 255 and gets 127 for red, green and blue. Above 1
      // light would wrap: 255 * 1.5 = 382 leaves 126 in ColorARGB.
      const uint32_t argb = static_cast<uint32_t>(f->color);
      DrawFont(f->key, f->x, f->y, f->w, f->h, f->text,
               ColorARGB(static_cast<int>(argb >> 24), static_cast<int>(scale((argb >> 16) & 255)),
                         static_cast<int>(scale((argb >> 8) & 255)), static_cast<int>(scale(argb & 255))),
               f->position);
    } else if (auto* n = std::get_if<TintCall>(&c)) {
      AmbientColor(scale(n->r), scale(n->g), scale(n->b));
    }
  }
  g_keep.keeping = keeping;
}

// The flag is tested before Keep, so skipped calls are not stored either and the last kept frame
// stays as it was.
void SetDrawing(bool on) { g_keep.drawing = on; }
void SetFrameKeeping(bool on) {
  g_keep.keeping = on;
  // Drops calls stored before the switch, so they cannot mix into the next kept frame; the last
  // complete frame remains for DrawLastFrame.
  g_keep.building.clear();
}

}  // namespace eng
