#include "engine_api.h"

#include <cstdio>
#include <cstdlib>

#include "create.h"
#include "system.h"

namespace {
_Engine* g_engine = nullptr;
_Extra* g_extra = nullptr;
bool g_testObjects = false;

template <class T>
T* CreateByClassId(const CLSID& clsid, const IID& iid, const char* name) {
  T* p = nullptr;
  std::string error;
  HRESULT hr = com::CreateInstance(clsid, iid, reinterpret_cast<void**>(&p), &error);
  if (FAILED(hr) || !p) GameFatal(std::string("cannot create ") + name + ": " + error, hr);
  return p;
}
}  // namespace

_Engine* EngineInst() {
  if (!g_engine) g_engine = CreateByClassId<_Engine>(CLSID_Engine, IID__Engine, "Vantor Engine");
  return g_engine;
}

_Extra* ExtraInst() {
  if (!g_extra) g_extra = CreateByClassId<_Extra>(CLSID_Extra, IID__Extra, "Vantor Extra");
  return g_extra;
}

void ReleaseEngineObjects() {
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
  std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
  std::string text = "Run-time error " + std::string(code) + ": " + what;
  std::fprintf(stderr, "karvola: %s\n", text.c_str());
  sys::MessageBox(text, "Karvola", sys::MB_OK);
  std::_Exit(1);
}

namespace eng {

void Draw(Texture*& tex, float X, float Y, float Width, float Height, float RotationAng, int16_t AlphaTransp, float SrcX,
          float SrcY, float scaleWidth, float scaleHeight, float centerRotationX, float centerRotationY) {
  Check(EngineInst()->Draw(&tex, X, Y, Width, Height, RotationAng, AlphaTransp, SrcX, SrcY, scaleWidth, scaleHeight,
                           centerRotationX, centerRotationY),
        "Engine.Draw");
}

void DrawText(Texture*& tex, std::string_view text, float X, float Y, float ScaleSize, float RotationAng,
              int16_t AlphaTransp, float cRed, float cGreen, float cBlue) {
  Bstr t(text);
  Check(EngineInst()->DrawText(&tex, t.ref(), &X, &Y, &ScaleSize, &RotationAng, &AlphaTransp, &cRed, &cGreen, &cBlue),
        "Engine.DrawText");
}

void DrawFont(std::string_view key, float X, float Y, float rectWidth, float rectHeight, std::string_view text,
              int32_t fntColor, int32_t txtPosition) {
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
  VARIANT_BOOL b = bold ? VARIANT_TRUE : VARIANT_FALSE, i = italic ? VARIANT_TRUE : VARIANT_FALSE;
  Check(EngineInst()->CreateFont(k.ref(), f.ref(), &size, &b, &i), "Engine.CreateFont");
}

void AmbientColor(double red, double green, double blue) {
  VARIANT r = VariantFromR8(red), g = VariantFromR8(green), b = VariantFromR8(blue);
  Check(EngineInst()->AmbientColor(&r, &g, &b), "Engine.AmbientColor");
}

void RenderAll() { Check(EngineInst()->RenderAll(), "Engine.RenderAll"); }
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
