// Vantor for C++: a header-only layer over the engine's interfaces (vantor.h).
//
//   vantor::Engine engine;                    // creates the class; released with the object
//   engine.Vantor_Start(window, "/my/game");  // optional arguments take their defaults
//   vantor::Texture car = engine.CreateTexture("car.png");
//   engine.Draw(car, x, y, 32, 32);
//
// Members keep the interfaces' names and argument order, so the reference (docs/reference.md)
// serves both. What changes: text is std::string in and out, results are return values, textures
// and interfaces are reference-counted handles, optional arguments have default values
// (vantor_call.h), and a failed status throws vantor::Error.
//
// Why exceptions: a member's failed status means the call itself was wrong (no engine started,
// an interface missing, memory exhausted); the engine reports the everyday failures (a missing
// picture, a bad key) through results and its log, as the interfaces always have. Failed
// statuses are rare and seldom handled at the call, so an exception carries them to one place
// while the common path costs nothing, and results stay plain return values. A constructor that
// cannot create its class can only say so by throwing.
//
// Link with libvantor (pkg-config vantor, or find_package(Vantor) and Vantor::vantor).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vantor.h"
#include "vantor_call.h"
#include "vantor_keys.h"

namespace vantor {

// A member's failed status.
class Error : public std::runtime_error {
 public:
  // Describe runs before the members are set, which is why it is static and takes its arguments.
  // `member` is kept as a pointer, not copied: pass a string literal, or text that outlives the
  // exception.
  Error(HRESULT code, const char* member) : std::runtime_error(Describe(code, member)), code_(code), member_(member) {}
  HRESULT code() const noexcept { return code_; }
  const char* member() const noexcept { return member_; }

 private:
  static std::string Describe(HRESULT code, const char* member) {
    // "0x", eight digits and the closing zero take 11 characters. The cast gives %X the unsigned
    // value it expects, so a negative status prints as its bits, such as 0x80004002.
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(code));
    return std::string(member) + " failed with status " + hex;
  }
  HRESULT code_;
  const char* member_;
};

// A status counts as failed when its top bit is set, so S_OK and other success codes such as
// S_FALSE return quietly. The result variable must therefore hold a sensible value before the
// call.
inline void Check(HRESULT hr, const char* member) {
  if (FAILED(hr)) [[unlikely]] throw Error(hr, member);
}

// Automation's true is -1 (all bits set), not 1, so a bool cannot simply be cast. The way back is
// `!= 0`, which takes any nonzero value as true.
inline VARIANT_BOOL VBool(bool b) { return b ? VARIANT_TRUE : VARIANT_FALSE; }

// Creates a class of the library (as CoCreateInstance would) and asks it for `iid`.
template <class I>
ComPtr<I> CreateInstance(const CLSID& clsid, const IID& iid) {
  // `iid` has to be the id of I: the pointer comes back untyped, so the compiler cannot notice a
  // mismatch. The factory is released on return; the object lives on by its own reference.
  ComPtr<IClassFactory> factory;
  Check(DllGetClassObject(clsid, IID_IClassFactory, factory.put_void()), "DllGetClassObject");
  ComPtr<I> object;
  Check(factory->CreateInstance(nullptr, iid, object.put_void()), "CreateInstance");
  return object;
}

// A texture: an engine object shared by reference count. Empty when a picture did not load.
class Texture {
 public:
  Texture() = default;
  // CreateTexture hands over the reference it received and releases nothing itself, so this handle
  // is what ends it.
  explicit Texture(IUnknown* owned) : p_(owned) {}
  // Borrowed: do not Release it, and keep a Texture handle alive while it is used.
  IUnknown* get() const { return p_.get(); }
  // Explicit, so a texture can be tested in an `if` but does not turn silently into a number. Test
  // it after CreateTexture, which does not throw merely because the result is null.
  explicit operator bool() const { return static_cast<bool>(p_); }

 private:
  ComPtr<IUnknown> p_;
};

// The mouse as GetMouseState reads it, with plain flags. Button 1 is the left, 2 the right,
// 3 the middle button; X and Y are screen pixels, Wheel the turns since the last read.
struct MouseState {
  // GetMouseState fills this by position, not by name: a field moved or inserted here needs the
  // same change in its initialiser list.
  int32_t X = 0, Y = 0, Wheel = 0;
  bool B1Down = false, B1Up = false, B1Clicked = false;
  bool B2Down = false, B2Up = false, B2Clicked = false;
  bool B3Down = false, B3Up = false, B3Clicked = false;
};

// Key codes of GetKeyDown, GetKeyUp and GetKeyPressed (DIK_LEFT, DIK_SPACE, ...).
using Key = VantorKey;
using enum ::VantorKey;  // vantor::DIK_LEFT as well as DIK_LEFT
using enum ::VantorPadButton;
using enum ::VantorPadAxis;

namespace detail {
// Ends the life of a text result: the characters are copied out first, then the BSTR is freed and
// nulled so that the caller's variable no longer points to freed memory.
inline std::string TakeBstr(BSTR& b) {
  std::string s = BstrToString(b);
  SysFreeString(b);
  b = nullptr;
  return s;
}
// The same for results that arrive as a VARIANT. Whether the conversion worked is not reported;
// VariantClear then frees what the VARIANT held and leaves it empty.
inline std::string TakeVariantText(VARIANT& v) {
  std::string s;
  VariantToString(v, &s);
  VariantClear(&v);
  return s;
}
}  // namespace detail

// ---------------------------------------------------------------- Engine
class Engine {
 public:
  // Throws when the class cannot be created, so an Engine made this way has an interface behind it
  // and the members call through p_ without a check.
  Engine() : p_(CreateInstance<_Engine>(CLSID_Engine, IID__Engine)) {}
  // Wraps an interface the caller already has. It must not be empty, because the members use it
  // unchecked.
  explicit Engine(ComPtr<_Engine> p) : p_(std::move(p)) {}
  // Borrowed, for calls that need the plain interface; it lasts as long as this object holds it.
  _Engine* raw() const { return p_.get(); }

  bool DebugMode() const {
    VARIANT_BOOL r = VARIANT_FALSE;
    Check(p_->get_DebugMode(&r), "DebugMode");
    return r != 0;
  }
  void DebugMode(bool on) { Check(p_->put_DebugMode(VBool(on)), "DebugMode"); }

  bool Vantor_Start(int32_t hWnd, std::string_view pAppPath, float oResWidth = defaults::Vantor_Start::oResWidth,
                    float oResHeight = defaults::Vantor_Start::oResHeight,
                    bool oFullScreen = defaults::Vantor_Start::oFullScreen != 0,
                    float oScrWidth = defaults::Vantor_Start::oScrWidth,
                    float oScrHeight = defaults::Vantor_Start::oScrHeight,
                    bool WinOnTop = defaults::Vantor_Start::WinOnTop != 0) {
    Bstr path(pAppPath);
    // The interface takes these arguments by address, so the converted flags need variables of
    // their own. The numbers are this function's parameters, copies as well: whatever the engine
    // writes into them does not reach the caller.
    VARIANT_BOOL fs = VBool(oFullScreen), top = VBool(WinOnTop), r = VARIANT_FALSE;
    Check(p_->Vantor_Start(&hWnd, path.ref(), &oResWidth, &oResHeight, &fs, &oScrWidth, &oScrHeight, &top, &r),
          "Vantor_Start");
    return r != 0;
  }
  bool Vantor_Start_OnlySound(int32_t hWnd, std::string_view pAppPath) {
    Bstr path(pAppPath);
    VARIANT_BOOL r = VARIANT_FALSE;
    Check(p_->Vantor_Start_OnlySound(&hWnd, path.ref(), &r), "Vantor_Start_OnlySound");
    return r != 0;
  }

  // GetKeyDown, GetKeyUp and GetKeyPressed share one signature, so KeyCall makes the call and the
  // name is passed along for the error text.
  bool GetKeyDown(int32_t Key) { return KeyCall(&_Engine::GetKeyDown, Key, "GetKeyDown"); }
  bool GetKeyUp(int32_t Key) { return KeyCall(&_Engine::GetKeyUp, Key, "GetKeyUp"); }
  bool GetKeyPressed(int32_t Key) { return KeyCall(&_Engine::GetKeyPressed, Key, "GetKeyPressed"); }

  MouseState GetMouseState() {
    ::Mouse m{};
    VARIANT_BOOL r = VARIANT_FALSE;  // always false: the record is the answer
    Check(p_->GetMouseState(&m, &r), "GetMouseState");
    // Positional: the values have to stand in the order of MouseState's fields. The `!= 0` is
    // needed inside the braces, where a VARIANT_BOOL may not narrow to bool.
    return MouseState{m.X,        m.Y,        m.Wheel,       m.B1Down != 0, m.B1Up != 0, m.B1Clicked != 0,
                      m.B2Down != 0, m.B2Up != 0, m.B2Clicked != 0, m.B3Down != 0, m.B3Up != 0, m.B3Clicked != 0};
  }
  void SetMousePos(int32_t posX, int32_t posY) { Check(p_->SetMousePos(&posX, &posY), "SetMousePos"); }

  void CreateSound(std::string_view sndName, std::string_view pFilename) {
    Bstr name(sndName), file(pFilename);
    Check(p_->CreateSound(name.ref(), file.ref()), "CreateSound");
  }
  void SoundPlay(std::string_view sndName, bool sndLoop = defaults::SoundPlay::sndLoop != 0,
                 int32_t sndVolume = defaults::SoundPlay::sndVolume, int32_t sndPan = defaults::SoundPlay::sndPan,
                 int32_t sndFrequency = defaults::SoundPlay::sndFrequency) {
    Bstr name(sndName);
    VARIANT_BOOL loop = VBool(sndLoop);
    Check(p_->SoundPlay(name.ref(), &loop, &sndVolume, &sndPan, &sndFrequency), "SoundPlay");
  }
  void SoundVolume(std::string_view sndName, int32_t sndVolume = defaults::SoundVolume::sndVolume) {
    Bstr name(sndName);
    Check(p_->SoundVolume(name.ref(), &sndVolume), "SoundVolume");
  }
  void SoundFrequency(std::string_view sndName, int32_t sndFrequency = defaults::SoundFrequency::sndFrequency) {
    Bstr name(sndName);
    Check(p_->SoundFrequency(name.ref(), &sndFrequency), "SoundFrequency");
  }
  void SoundStop(std::string_view sndName = defaults::SoundStop::sndName,
                 bool sndPause = defaults::SoundStop::sndPause != 0) {
    Bstr name(sndName);
    VARIANT_BOOL pause = VBool(sndPause);
    Check(p_->SoundStop(name.ref(), &pause), "SoundStop");
  }

  Texture CreateTexture(std::string_view FileName, int32_t transpColor = defaults::CreateTexture::transpColor) {
    Bstr file(FileName);
    ::Texture* t = nullptr;
    // `t` starts null and stays so when the engine succeeds without delivering a texture; the
    // caller then gets an empty Texture instead of an exception.
    Check(p_->CreateTexture(&t, file.ref(), &transpColor), "CreateTexture");
    return Texture(t);
  }
  // Width and Height are the size of the picture's region (from SrcX, SrcY); scaleWidth and
  // scaleHeight, when not 0, the size it is drawn at.
  void Draw(const Texture& DXTexture, float X, float Y, float Width, float Height,
            float RotationAng = defaults::Draw::RotationAng, int16_t AlphaTransp = defaults::Draw::AlphaTransp,
            float SrcX = defaults::Draw::SrcX, float SrcY = defaults::Draw::SrcY,
            float scaleWidth = defaults::Draw::scaleWidth, float scaleHeight = defaults::Draw::scaleHeight,
            float centerRotationX = defaults::Draw::centerRotationX,
            float centerRotationY = defaults::Draw::centerRotationY) {
    ::Texture* t = DXTexture.get();
    // The texture goes as a pointer to a local pointer, so the handle in DXTexture is untouched
    // whatever the engine does with `t`; an empty handle sends null. The numbers go by value here,
    // while DrawText wants addresses.
    Check(p_->Draw(&t, X, Y, Width, Height, RotationAng, AlphaTransp, SrcX, SrcY, scaleWidth, scaleHeight,
                   centerRotationX, centerRotationY),
          "Draw");
  }
  void DrawText(const Texture& DXTexture, std::string_view varText, float X, float Y,
                float ScaleSize = defaults::DrawText::ScaleSize, float RotationAng = defaults::DrawText::RotationAng,
                int16_t AlphaTransp = defaults::DrawText::AlphaTransp, float cRed = defaults::DrawText::cRed,
                float cGreen = defaults::DrawText::cGreen, float cBlue = defaults::DrawText::cBlue) {
    ::Texture* t = DXTexture.get();
    Bstr text(varText);
    Check(p_->DrawText(&t, text.ref(), &X, &Y, &ScaleSize, &RotationAng, &AlphaTransp, &cRed, &cGreen, &cBlue),
          "DrawText");
  }
  void ClearScreen(int16_t vRed = defaults::ClearScreen::vRed, int16_t vGreen = defaults::ClearScreen::vGreen,
                   int16_t vBlue = defaults::ClearScreen::vBlue) {
    Check(p_->ClearScreen(&vRed, &vGreen, &vBlue), "ClearScreen");
  }
  void AmbientColor(int32_t cRed = defaults::AmbientColor::cRed, int32_t cGreen = defaults::AmbientColor::cGreen,
                    int32_t cBlue = defaults::AmbientColor::cBlue) {
    // The interface wants VARIANTs. They hold plain 32-bit integers, which own no memory, so no
    // VariantClear follows, unlike for the string in Extra::INIWrite.
    VARIANT r = VariantFromI4(cRed), g = VariantFromI4(cGreen), b = VariantFromI4(cBlue);
    Check(p_->AmbientColor(&r, &g, &b), "AmbientColor");
  }
  void SaveScreenshot() { Check(p_->SaveScreenshot(), "SaveScreenshot"); }
  void RenderAll() { Check(p_->RenderAll(), "RenderAll"); }

  void CreateFont(std::string_view KeyName, std::string_view FontName,
                  int16_t FontSize = defaults::CreateFont::FontSize,
                  bool Boldovane = defaults::CreateFont::Boldovane != 0, bool Italic = defaults::CreateFont::Italic != 0) {
    Bstr key(KeyName), face(FontName);
    VARIANT_BOOL bold = VBool(Boldovane), italic = VBool(Italic);
    Check(p_->CreateFont(key.ref(), face.ref(), &FontSize, &bold, &italic), "CreateFont");
  }
  void DrawFont(std::string_view KeyName, float X, float Y, float rectWidth, float rectHeight,
                std::string_view fntText, int32_t fntColor = defaults::DrawFont::fntColor,
                int32_t txtPosition = defaults::DrawFont::txtPosition) {
    Bstr key(KeyName), text(fntText);
    // DrawFont takes its strings by value (`get`), CreateFont by address (`ref`). In both the Bstr
    // objects are locals of the wrapper, so they outlast the call.
    Check(p_->DrawFont(key.get(), X, Y, rectWidth, rectHeight, text.get(), &fntColor, &txtPosition), "DrawFont");
  }

  void SetMouseHide(bool cShow = defaults::SetMouseHide::cShow != 0) {
    VARIANT_BOOL v = VBool(cShow);
    Check(p_->SetMouseHide(&v), "SetMouseHide");
  }
  std::string Version() const {
    VARIANT v;
    // The VARIANT has to be initialised before it is used as a result: TakeVariantText reads and
    // clears it, and clearing random bytes could free a random pointer.
    VariantInit(&v);
    Check(p_->get_Version(&v), "Version");
    return detail::TakeVariantText(v);
  }
  void SetDebugMode(bool TrueFalse = defaults::SetDebugMode::TrueFalse != 0) {
    Check(p_->SetDebugMode(VBool(TrueFalse)), "SetDebugMode");
  }
  // Does not release the interface: p_ keeps its reference until the Engine object goes.
  void Vantor_Unload() { Check(p_->Vantor_Unload(), "Vantor_Unload"); }

  // ---- Version 1.1 (_Engine2): throws vantor::Error with E_NOINTERFACE on an older library.

  // Archives as a file system: files read by a relative name come from mounted archives first.
  bool MountArchive(std::string_view Path, std::string_view MountPoint = defaults::MountArchive::MountPoint) {
    Bstr path(Path), point(MountPoint);
    VARIANT_BOOL r = VARIANT_FALSE;
    // v2 runs before the call and throws if the second interface is missing. The name is given
    // twice so that either failure, a missing interface or a failed call, names the member.
    Check(v2("MountArchive")->MountArchive(path.get(), point.get(), &r), "MountArchive");
    return r != 0;
  }
  bool UnmountArchive(std::string_view Path) {
    Bstr path(Path);
    VARIANT_BOOL r = VARIANT_FALSE;
    Check(v2("UnmountArchive")->UnmountArchive(path.get(), &r), "UnmountArchive");
    return r != 0;
  }

  // Gamepads: pad 0 is the first connected; buttons and axes are PAD_A..., PAD_AXIS_LEFTX...
  int32_t GetPadCount() {
    int32_t r = 0;
    Check(v2("GetPadCount")->GetPadCount(&r), "GetPadCount");
    return r;
  }
  std::string GetPadName(int32_t Pad) {
    // Must start null: TakeBstr frees whatever is here after a successful call, and freeing null
    // does nothing.
    BSTR r = nullptr;
    Check(v2("GetPadName")->GetPadName(Pad, &r), "GetPadName");
    return detail::TakeBstr(r);
  }
  bool GetPadButton(int32_t Pad, int32_t Button) {
    VARIANT_BOOL r = VARIANT_FALSE;
    Check(v2("GetPadButton")->GetPadButton(Pad, Button, &r), "GetPadButton");
    return r != 0;
  }
  bool GetPadButtonPressed(int32_t Pad, int32_t Button) {
    VARIANT_BOOL r = VARIANT_FALSE;
    Check(v2("GetPadButtonPressed")->GetPadButtonPressed(Pad, Button, &r), "GetPadButtonPressed");
    return r != 0;
  }
  float GetPadAxis(int32_t Pad, int32_t Axis) {
    float r = 0;
    Check(v2("GetPadAxis")->GetPadAxis(Pad, Axis, &r), "GetPadAxis");
    return r;
  }

  // Textures and shapes
  int32_t TextureWidth(const Texture& texture) { return TextureSide(&_Engine2::TextureWidth, texture, "TextureWidth"); }
  int32_t TextureHeight(const Texture& texture) {
    return TextureSide(&_Engine2::TextureHeight, texture, "TextureHeight");
  }
  void DrawRect(float X, float Y, float Width, float Height, uint32_t Color,
                bool Filled = defaults::DrawRect::Filled != 0) {
    // The colour is unsigned so that a literal such as 0xFF00FF00 needs no cast by the caller. The
    // conversion keeps the bits: the interface receives -16711936, the same 32 bits read as
    // signed.
    Check(v2("DrawRect")->DrawRect(X, Y, Width, Height, static_cast<int32_t>(Color), VBool(Filled)), "DrawRect");
  }
  void DrawLine(float X1, float Y1, float X2, float Y2, uint32_t Color) {
    Check(v2("DrawLine")->DrawLine(X1, Y1, X2, Y2, static_cast<int32_t>(Color)), "DrawLine");
  }

  // The window
  bool SetFullScreen(bool FullScreen) {
    VARIANT_BOOL r = VARIANT_FALSE;
    // Two different booleans: the wish goes in by value, and `r` brings back the engine's answer,
    // false unless it writes otherwise.
    Check(v2("SetFullScreen")->SetFullScreen(VBool(FullScreen), &r), "SetFullScreen");
    return r != 0;
  }
  bool IsFullScreen() {
    VARIANT_BOOL r = VARIANT_FALSE;
    Check(v2("IsFullScreen")->IsFullScreen(&r), "IsFullScreen");
    return r != 0;
  }

  // Text and time
  std::string GetTextInput() {
    BSTR r = nullptr;
    Check(v2("GetTextInput")->GetTextInput(&r), "GetTextInput");
    return detail::TakeBstr(r);
  }
  float GetFrameTime() {
    float r = 0;
    Check(v2("GetFrameTime")->GetFrameTime(&r), "GetFrameTime");
    return r;
  }

 private:
  // The second interface of the same object, asked for once.
  _Engine2* v2(const char* member) {
    // asked2_ is set before the query, so a library without the interface is asked a single time;
    // later calls find p2_ empty and throw at once. The query's status is ignored because p2_
    // itself tells the outcome.
    if (!asked2_) {
      asked2_ = true;
      p_->QueryInterface(IID__Engine2, p2_.put_void());
    }
    if (!p2_) throw Error(E_NOINTERFACE, member);
    return p2_.get();
  }
  // Serves TextureWidth and TextureHeight, which differ in the slot alone. The parentheses around
  // `v2(name)->*member` are required, as the call operator binds tighter than `->*`.
  int32_t TextureSide(HRESULT (_Engine2::*member)(::Texture**, int32_t*), const Texture& texture, const char* name) {
    ::Texture* t = texture.get();
    int32_t r = 0;
    Check((v2(name)->*member)(&t, &r), name);
    return r;
  }
  // Calls one of three slots of the same shape; virtual dispatch still applies through the member
  // pointer. `key` is this function's copy, so its address can be handed over.
  bool KeyCall(HRESULT (_Engine::*member)(int32_t*, VARIANT_BOOL*), int32_t key, const char* name) {
    VARIANT_BOOL r = VARIANT_FALSE;
    Check((p_.get()->*member)(&key, &r), name);
    return r != 0;
  }
  ComPtr<_Engine> p_;
  // A second reference to the same object, empty until a version 1.1 member is first called, and
  // still empty after that when the library lacks the interface.
  ComPtr<_Engine2> p2_;
  bool asked2_ = false;
};

// ---------------------------------------------------------------- Extra
class Extra {
 public:
  Extra() : p_(CreateInstance<_Extra>(CLSID_Extra, IID__Extra)) {}
  // The pointer must not be empty: the members call through p_ unchecked.
  explicit Extra(ComPtr<_Extra> p) : p_(std::move(p)) {}
  _Extra* raw() const { return p_.get(); }

  // High scores
  bool HighScore_Create(std::string_view FileName = defaults::HighScore_Create::FileName,
                        int16_t TopX = defaults::HighScore_Create::TopX,
                        int16_t additionalValues = defaults::HighScore_Create::additionalValues) {
    Bstr file(FileName);
    VARIANT_BOOL r = VARIANT_FALSE;
    Check(p_->HighScore_Create(file.ref(), &TopX, &additionalValues, &r), "HighScore_Create");
    return r != 0;
  }
  // `Value` holds the extra values from index 0 (as many as HighScore_Create asked for, plus one).
  int16_t HighScore_NewScore(float Score, std::string_view Name, const std::vector<std::string>& Value = {}) {
    Bstr name(Name);
    // One element per extra value, counted from 0. With no values a null array is tolerated, since
    // there is nothing to fill; with values it is treated as memory having run out.
    SAFEARRAY* values = SafeArrayCreateVector(VT_BSTR, 0, static_cast<uint32_t>(Value.size()));
    if (!values && !Value.empty()) throw Error(E_OUTOFMEMORY, "HighScore_NewScore");
    // Each element gets a string of its own, which the array then owns: SafeArrayDestroy frees the
    // strings with it.
    for (size_t i = 0; i < Value.size(); ++i) static_cast<BSTR*>(values->pvData)[i] = SysAllocString(Value[i]);
    int16_t r = 0;
    // The status is kept rather than checked at once: Check may throw, and the array has to be
    // destroyed first. The interface gets the address of `values`, and what is destroyed is
    // whatever the variable holds afterwards.
    HRESULT hr = p_->HighScore_NewScore(&Score, name.ref(), &values, &r);
    SafeArrayDestroy(values);
    Check(hr, "HighScore_NewScore");
    return r;
  }
  int16_t HighScore_CheckPos(float Score) {
    int16_t r = 0;
    Check(p_->HighScore_CheckPos(&Score, &r), "HighScore_CheckPos");
    return r;
  }
  float HighScore_GetScore(int16_t Index) {
    float r = 0;
    Check(p_->HighScore_GetScore(&Index, &r), "HighScore_GetScore");
    return r;
  }
  std::string HighScore_GetName(int16_t Index) {
    BSTR r = nullptr;
    Check(p_->HighScore_GetName(&Index, &r), "HighScore_GetName");
    return detail::TakeBstr(r);
  }
  std::string HighScore_GetValue(int16_t Index, int16_t valueIndex) {
    // The value arrives as a VARIANT and is turned into text here, so a caller who wants a number
    // has to parse it.
    VARIANT v;
    VariantInit(&v);
    Check(p_->HighScore_GetValue(&Index, &valueIndex, &v), "HighScore_GetValue");
    return detail::TakeVariantText(v);
  }

  // Archives
  bool PAK_OpenPAK(std::string_view FileName = defaults::PAK_OpenPAK::FileName,
                   bool ShowDialog = defaults::PAK_OpenPAK::ShowDialog != 0,
                   std::string_view Title = defaults::PAK_OpenPAK::Title,
                   std::string_view DialogOpenFolder = defaults::PAK_OpenPAK::DialogOpenFolder) {
    Bstr file(FileName), title(Title), folder(DialogOpenFolder);
    VARIANT_BOOL dialog = VBool(ShowDialog), r = VARIANT_FALSE;
    Check(p_->PAK_OpenPAK(file.get(), &dialog, title.get(), folder.get(), &r), "PAK_OpenPAK");
    return r != 0;
  }
  std::string ShowOpenDialog(std::string_view Title = defaults::ShowOpenDialog::Title,
                             std::string_view openFolder = defaults::ShowOpenDialog::openFolder) {
    Bstr title(Title), folder(openFolder);
    BSTR r = nullptr;
    Check(p_->ShowOpenDialog(title.get(), folder.ref(), &r), "ShowOpenDialog");
    return detail::TakeBstr(r);
  }
  bool PAK_AddFile(std::string_view FileName, std::string_view FileRename = defaults::PAK_AddFile::FileRename,
                   bool ErrorReportMsgBox = defaults::PAK_AddFile::ErrorReportMsgBox != 0) {
    Bstr file(FileName), rename(FileRename);
    VARIANT_BOOL box = VBool(ErrorReportMsgBox), r = VARIANT_FALSE;
    Check(p_->PAK_AddFile(file.get(), rename.ref(), &box, &r), "PAK_AddFile");
    return r != 0;
  }
  bool PAK_ExtractFile(std::string_view FileName_inPAK,
                       std::string_view DifferentFileName = defaults::PAK_ExtractFile::DifferentFileName,
                       bool NotifyResult = defaults::PAK_ExtractFile::NotifyResult != 0) {
    Bstr name(FileName_inPAK), target(DifferentFileName);
    VARIANT_BOOL notify = VBool(NotifyResult), r = VARIANT_FALSE;
    Check(p_->PAK_ExtractFile(name.get(), target.get(), &notify, &r), "PAK_ExtractFile");
    return r != 0;
  }
  bool PAK_ExtractAll(std::string_view FilesPath = defaults::PAK_ExtractAll::FilesPath) {
    Bstr path(FilesPath);
    VARIANT_BOOL r = VARIANT_FALSE;
    Check(p_->PAK_ExtractAll(path.get(), &r), "PAK_ExtractAll");
    return r != 0;
  }
  bool PAK_DeleteFile(std::string_view FileName) {
    Bstr name(FileName);
    VARIANT_BOOL r = VARIANT_FALSE;
    Check(p_->PAK_DeleteFile(name.get(), &r), "PAK_DeleteFile");
    return r != 0;
  }
  int16_t PAK_FileCount() {
    // The interface counts in 16 bits, so the result cannot exceed 32767.
    int16_t r = 0;
    Check(p_->PAK_FileCount(&r), "PAK_FileCount");
    return r;
  }

  // Files, folders, web
  std::vector<std::string> FilesInFolder(std::string_view sFolderPath = defaults::FilesInFolder::sFolderPath,
                                         bool bWithSubFolders = defaults::FilesInFolder::bWithSubFolders != 0,
                                         bool bStripPath = defaults::FilesInFolder::bStripPath != 0) {
    Bstr folder(sFolderPath);
    VARIANT_BOOL sub = VBool(bWithSubFolders), strip = VBool(bStripPath);
    // The array comes from the engine and this function has to free it; null is accepted and gives
    // no names.
    SAFEARRAY* sa = nullptr;
    Check(p_->FilesInFolder(folder.get(), &sub, &strip, &sa), "FilesInFolder");
    std::vector<std::string> names;
    // The elements are read as BSTR pointers, so the element type is checked first; another type
    // yields no names. The count is taken from the first bound alone, so the array is treated as
    // one-dimensional.
    if (sa && SafeArrayElementType(sa) == VT_BSTR)
      for (uint32_t i = 0; i < sa->rgsabound[0].cElements; ++i)
        names.push_back(BstrToString(static_cast<BSTR*>(sa->pvData)[i]));
    // Has to follow the copying, because it frees the strings too. It accepts null, so no check is
    // needed.
    SafeArrayDestroy(sa);
    // An empty folder answers one empty name.
    if (names.size() == 1 && names[0].empty()) names.clear();
    return names;
  }
  // Appends `VarValue` to the one-dimensional array held by `VarArray` (a raw VARIANT).
  void AddItem2Array1D(VARIANT& VarArray, const VARIANT& VarValue) {
    // Both VARIANTs stay the caller's to clear. VarArray is changed in place; VarValue is handed
    // over as a copy of the struct, which still points to the same string or array.
    Check(p_->AddItem2Array1D(&VarArray, VarValue), "AddItem2Array1D");
  }
  std::string GetFileExt(std::string_view FileName) { return TextCall(&_Extra::GetFileExt, FileName, "GetFileExt"); }
  std::string GetFileShortName(std::string_view FilePathName) {
    return TextCall(&_Extra::GetFileShortName, FilePathName, "GetFileShortName");
  }
  void OpenWebsite(std::string_view FullLink) {
    Bstr link(FullLink);
    VARIANT r;
    VariantInit(&r);
    // The result is not passed on, yet it may own memory, so it is initialised before the call and
    // cleared after it.
    Check(p_->OpenWebsite(link.ref(), &r), "OpenWebsite");
    VariantClear(&r);
  }
  bool DownloadFile(std::string_view URL, std::string_view LocalFolder_Filename) {
    Bstr url(URL), file(LocalFolder_Filename);
    VARIANT_BOOL r = VARIANT_FALSE;
    Check(p_->DownloadFile(url.get(), file.get(), &r), "DownloadFile");
    return r != 0;
  }
  bool IsOnline() {
    VARIANT_BOOL r = VARIANT_FALSE;
    Check(p_->IsOnline(&r), "IsOnline");
    return r != 0;
  }

  // Frame limiter and timing
  int32_t GetFpsTooMuch() { return NumberProperty(&_Extra::get_GetFpsTooMuch, "GetFpsTooMuch"); }
  int32_t GetFps() { return NumberProperty(&_Extra::get_GetFps, "GetFps"); }
  void SetFPSLimit(int16_t intFPS = defaults::SetFPSLimit::intFPS) { Check(p_->SetFPSLimit(&intFPS), "SetFPSLimit"); }
  void Sleep(int32_t Milliseconds) { Check(p_->Sleep(&Milliseconds), "Sleep"); }

  // INI files and log
  std::string INIRead(std::string_view Section, std::string_view KeyName, std::string_view FileName,
                      bool Decrypt = defaults::INIRead::Decrypt != 0) {
    Bstr section(Section), key(KeyName), file(FileName);
    VARIANT_BOOL decrypt = VBool(Decrypt);
    BSTR r = nullptr;
    Check(p_->INIRead(section.get(), key.get(), file.get(), &decrypt, &r), "INIRead");
    return detail::TakeBstr(r);
  }
  // True when written (the interface's nonzero result).
  bool INIWrite(std::string_view Section, std::string_view KeyName, std::string_view NewString,
                std::string_view FileName, bool Encrypt = defaults::INIWrite::Encrypt != 0) {
    Bstr section(Section), key(KeyName), value(NewString);
    // FileName travels as a VARIANT here, unlike in INIRead, and owns a string. So the status is
    // kept, the VARIANT cleared, and Check may throw after that.
    VARIANT file = VariantFromString(FileName);
    VARIANT_BOOL encrypt = VBool(Encrypt);
    int16_t r = 0;
    HRESULT hr = p_->INIWrite(section.get(), key.get(), value.get(), file, &encrypt, &r);
    VariantClear(&file);
    Check(hr, "INIWrite");
    return r != 0;
  }
  void SaveLog(std::string_view vText, std::string_view logFile = defaults::SaveLog::logFile) {
    Bstr text(vText), file(logFile);
    Check(p_->SaveLog(text.ref(), file.ref()), "SaveLog");
  }

  // Geometry
  float Pi() { return FloatProperty(&_Extra::get_Pi, "Pi"); }
  float Rad() { return FloatProperty(&_Extra::get_Rad, "Rad"); }
  bool FileExists(std::string_view FilePath) {
    Bstr path(FilePath);
    VARIANT_BOOL r = VARIANT_FALSE;
    Check(p_->FileExists(path.ref(), &r), "FileExists");
    return r != 0;
  }
  float RndNum(float MinNum, float MaxNum) {
    float r = 0;
    Check(p_->RndNum(MinNum, MaxNum, &r), "RndNum");
    return r;
  }
  bool IsRectInRect(RECT Rect1, RECT Rect2) {
    VARIANT_BOOL r = VARIANT_FALSE;
    Check(p_->IsRectInRect(&Rect1, &Rect2, &r), "IsRectInRect");
    return r != 0;
  }
  bool IsPointInRect(double XPosition, double YPosition, RECT CRect) {
    VARIANT x = VariantFromR8(XPosition), y = VariantFromR8(YPosition);
    VARIANT_BOOL r = VARIANT_FALSE;
    Check(p_->IsPointInRect(&x, &y, &CRect, &r), "IsPointInRect");
    return r != 0;
  }
  bool IsMouseOverArea(float X1, float Y1, float Width, float Height) {
    VARIANT_BOOL r = VARIANT_FALSE;
    Check(p_->IsMouseOverArea(X1, Y1, Width, Height, &r), "IsMouseOverArea");
    return r != 0;
  }
  // The interface wraps the angle in place; here the wrapped angle is returned.
  float WrapAngle(float Ang) {
    // Ang is a copy: the engine overwrites it and the caller's own variable stays as it was, so
    // use the return value.
    Check(p_->WrapAngle(&Ang), "WrapAngle");
    return Ang;
  }
  std::string EnDeCode(std::string_view strOld, uint8_t bcode = defaults::EnDeCode::bcode) {
    Bstr text(strOld);
    BSTR r = nullptr;
    Check(p_->EnDeCode(text.get(), bcode, &r), "EnDeCode");
    return detail::TakeBstr(r);
  }
  float GetDistance(float X1, float Y1, float X2, float Y2) {
    float r = 0;
    Check(p_->GetDistance(X1, Y1, X2, Y2, &r), "GetDistance");
    return r;
  }
  float GetAngle(float X1, float Y1, float X2, float Y2) {
    float r = 0;
    Check(p_->GetAngle(X1, Y1, X2, Y2, &r), "GetAngle");
    return r;
  }
  // Moves (X, Y) in place.
  void GoToAngle(float& X, float& Y, float Angle, float Speed = defaults::GoToAngle::Speed) {
    // X and Y are references, so the engine writes straight into the caller's variables. Angle and
    // Speed go by value and stay as they are.
    Check(p_->GoToAngle(&X, &Y, Angle, Speed), "GoToAngle");
  }

 private:
  // For members that take one string and answer with another. `text` has to live to the end of the
  // call; the answer is copied and freed by TakeBstr.
  std::string TextCall(HRESULT (_Extra::*member)(BSTR, BSTR*), std::string_view in, const char* name) {
    Bstr text(in);
    BSTR r = nullptr;
    Check((p_.get()->*member)(text.get(), &r), name);
    return detail::TakeBstr(r);
  }
  int32_t NumberProperty(HRESULT (_Extra::*member)(VARIANT*), const char* name) {
    VARIANT v;
    VariantInit(&v);
    Check((p_.get()->*member)(&v), name);
    // The conversion's own result is not looked at; `d` starts at 0 so that it is defined even if
    // nothing is written.
    double d = 0;
    VariantToDouble(v, &d);
    VariantClear(&v);
    // Cuts off the fraction toward zero: 59.9 becomes 59 and -1.5 becomes -1.
    return static_cast<int32_t>(d);
  }
  // Pi and Rad already arrive as floats, so no VARIANT has to be converted or cleared as in
  // NumberProperty.
  float FloatProperty(HRESULT (_Extra::*member)(float*), const char* name) {
    float r = 0;
    Check((p_.get()->*member)(&r), name);
    return r;
  }
  ComPtr<_Extra> p_;
};

// ---------------------------------------------------------------- MP3Player
class MP3Player {
 public:
  MP3Player() : p_(CreateInstance<_MP3Player>(CLSID_MP3Player, IID__MP3Player)) {}
  // As with the other wrappers, the pointer must not be empty: members call through it unchecked.
  explicit MP3Player(ComPtr<_MP3Player> p) : p_(std::move(p)) {}
  _MP3Player* raw() const { return p_.get(); }

  bool LoadMP3(std::string_view FileName) {
    Bstr file(FileName);
    VARIANT_BOOL r = VARIANT_FALSE;
    Check(p_->LoadMP3(file.ref(), &r), "LoadMP3");
    return r != 0;
  }
  int32_t GetCurrentPosition() {
    int32_t r = 0;
    Check(p_->get_GetCurrentPosition(&r), "GetCurrentPosition");
    return r;
  }
  int32_t GetDuration() {
    int32_t r = 0;
    Check(p_->get_GetDuration(&r), "GetDuration");
    return r;
  }
  void SetVolume(int32_t sndVolume = defaults::SetVolume::sndVolume) {
    Check(p_->SetVolume(&sndVolume), "SetVolume");
  }
  void PlayMP3(bool StartOver = defaults::PlayMP3::StartOver != 0) {
    VARIANT_BOOL v = VBool(StartOver);
    Check(p_->PlayMP3(&v), "PlayMP3");
  }
  void StopMP3(bool sndPause = defaults::StopMP3::sndPause != 0) {
    VARIANT_BOOL v = VBool(sndPause);
    Check(p_->StopMP3(&v), "StopMP3");
  }

  // Version 1.1 (_MP3Player2): the song starts over at its end.
  void SetLoop(bool Loop) {
    // The same one-time query as Engine::v2, written out here since SetLoop is the one member that
    // uses it: after a failed query later calls throw without asking again.
    if (!asked2_) {
      asked2_ = true;
      p_->QueryInterface(IID__MP3Player2, p2_.put_void());
    }
    if (!p2_) throw Error(E_NOINTERFACE, "SetLoop");
    Check(p2_->SetLoop(VBool(Loop)), "SetLoop");
  }

 private:
  ComPtr<_MP3Player> p_;
  // Empty until SetLoop is first called, so a player that does not use it works with a library
  // that lacks the second interface.
  ComPtr<_MP3Player2> p2_;
  bool asked2_ = false;
};

}  // namespace vantor
