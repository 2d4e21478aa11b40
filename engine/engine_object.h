// The Engine class: drawing, text, input and sound effects for one window.
// Members are implemented by concern: core.cpp (start, unload, cursor, version, full screen), graphics.cpp,
// text.cpp, input.cpp, sound.cpp.
#pragma once

#include <string>

#include "dispatch.h"
#include "graphics/state.h"
#include "input/state.h"
#include "sound/state.h"
#include "text/state.h"

namespace vantor {

class EngineObject final : public DispatchObject<_Engine2, IID__Engine2, IID__Engine> {
 public:
  EngineObject();
  ~EngineObject() override;

  HRESULT get_DebugMode(VARIANT_BOOL* result) override;
  HRESULT put_DebugMode(VARIANT_BOOL value) override;
  HRESULT Vantor_Start(int32_t* hWnd, BSTR* pAppPath, float* oResWidth, float* oResHeight, VARIANT_BOOL* oFullScreen,
                       float* oScrWidth, float* oScrHeight, VARIANT_BOOL* WinOnTop, VARIANT_BOOL* result) override;
  HRESULT Vantor_Start_OnlySound(int32_t* hWnd, BSTR* pAppPath, VARIANT_BOOL* result) override;
  HRESULT GetKeyDown(int32_t* Key, VARIANT_BOOL* result) override;
  HRESULT GetKeyUp(int32_t* Key, VARIANT_BOOL* result) override;
  HRESULT GetKeyPressed(int32_t* Key, VARIANT_BOOL* result) override;
  HRESULT GetMouseState(Mouse* ret_Mouse, VARIANT_BOOL* result) override;
  HRESULT SetMousePos(int32_t* posX, int32_t* posY) override;
  HRESULT CreateSound(BSTR* sndName, BSTR* pFilename) override;
  HRESULT SoundPlay(BSTR* sndName, VARIANT_BOOL* sndLoop, int32_t* sndVolume, int32_t* sndPan,
                    int32_t* sndFrequency) override;
  HRESULT SoundVolume(BSTR* sndName, int32_t* sndVolume) override;
  HRESULT SoundFrequency(BSTR* sndName, int32_t* sndFrequency) override;
  HRESULT SoundStop(BSTR* sndName, VARIANT_BOOL* sndPause) override;
  HRESULT CreateTexture(Texture** DXTexture, BSTR* FileName, int32_t* transpColor) override;
  HRESULT Draw(Texture** DXTexture, float X, float Y, float Width, float Height, float RotationAng,
               int16_t AlphaTransp, float SrcX, float SrcY, float scaleWidth, float scaleHeight, float centerRotationX,
               float centerRotationY) override;
  HRESULT DrawText(Texture** DXTexture, BSTR* varText, float* X, float* Y, float* ScaleSize, float* RotationAng,
                   int16_t* AlphaTransp, float* cRed, float* cGreen, float* cBlue) override;
  HRESULT ClearScreen(int16_t* vRed, int16_t* vGreen, int16_t* vBlue) override;
  HRESULT AmbientColor(VARIANT* cRed, VARIANT* cGreen, VARIANT* cBlue) override;
  HRESULT SaveScreenshot() override;
  HRESULT RenderAll() override;
  HRESULT CreateFont(BSTR* KeyName, BSTR* FontName, int16_t* FontSize, VARIANT_BOOL* Boldovane,
                     VARIANT_BOOL* Italic) override;
  HRESULT DrawFont(BSTR KeyName, float X, float Y, float rectWidth, float rectHeight, BSTR fntText, int32_t* fntColor,
                   int32_t* txtPosition) override;
  HRESULT SetMouseHide(VARIANT_BOOL* cShow) override;
  HRESULT get_Version(VARIANT* result) override;
  HRESULT SetDebugMode(VARIANT_BOOL TrueFalse) override;
  HRESULT Vantor_Unload() override;

  // ---- _Engine2
  HRESULT MountArchive(BSTR Path, BSTR MountPoint, VARIANT_BOOL* result) override;  // mount/mount_members.cpp
  HRESULT UnmountArchive(BSTR Path, VARIANT_BOOL* result) override;
  HRESULT GetPadCount(int32_t* result) override;  // input/pads.cpp
  HRESULT GetPadName(int32_t Pad, BSTR* result) override;
  HRESULT GetPadButton(int32_t Pad, int32_t Button, VARIANT_BOOL* result) override;
  HRESULT GetPadButtonPressed(int32_t Pad, int32_t Button, VARIANT_BOOL* result) override;
  HRESULT GetPadAxis(int32_t Pad, int32_t Axis, float* result) override;
  HRESULT TextureWidth(Texture** Texture, int32_t* result) override;  // graphics/shapes.cpp
  HRESULT TextureHeight(Texture** Texture, int32_t* result) override;
  HRESULT DrawRect(float X, float Y, float Width, float Height, int32_t Color, VARIANT_BOOL Filled) override;
  HRESULT DrawLine(float X1, float Y1, float X2, float Y2, int32_t Color) override;
  HRESULT SetFullScreen(VARIANT_BOOL FullScreen, VARIANT_BOOL* result) override;  // core.cpp
  HRESULT IsFullScreen(VARIANT_BOOL* result) override;
  HRESULT GetTextInput(BSTR* result) override;  // input/input.cpp
  HRESULT GetFrameTime(float* result) override;  // graphics/graphics.cpp

  // ---- inside the library
  bool IsDebugMode() const { return DebugMode; }
  void PlaceWindow(int16_t width, int16_t height, bool fullScreen, bool onTop);
  bool WindowIsFullScreen();     // core.cpp: the engine's window is full screen now
  void RestoreWindowedPlace();   // core.cpp: back where SetFullScreen found the window

  // Set-up and release of each concern, called by start and unload.
  void Initilize_DxInput();                  // input.cpp
  void ReleaseInput();                       // input.cpp
  void Initilize_Soundcard();                // sound.cpp
  void ReleaseSound();                       // sound.cpp
  bool LoadFontMetrics(std::string* error);  // text.cpp; false takes the start's failure path
  void ReleaseFonts();                       // text.cpp
  void ReleaseGraphics();                    // graphics.cpp: what drawing holds besides the renderer
  void SnapshotInput();                      // input.cpp: the once-a-frame read of RenderAll

  bool DebugMode = false;
  int32_t AmbientRed = 0, AmbientGreen = 0, AmbientBlue = 0;
  GraphicsState gfx;
  // The window's place before SetFullScreen took it to full screen (core.cpp).
  struct WindowedPlace {
    bool saved = false;
    int x = 0, y = 0, width = 0, height = 0;  // outer, as sys::GetWindowRect gives it
    bool bordered = true, onTop = false;
  } windowedPlace;
  InputState input;
  SoundState sound;
  TextState text;
};

}  // namespace vantor
