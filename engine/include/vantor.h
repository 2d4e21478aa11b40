// Vantor engine: the public interfaces, their ids and the public records (the type library
// Vantor_0923, version 1.0). Callers bind by slot position, so the member order below is the
// contract: after the three IUnknown and four IDispatch slots come the members in this order.
//
// Calling rules: every member returns HRESULT; a plain argument is passed by value, an in-out
// argument by pointer, a result is the last pointer argument, a property read is get_Name(T*)
// and a property write put_Name(T). Optional arguments are always passed; vantor_call.h gives
// the values to pass for the ones a caller leaves out, and vantor.hpp (a C++ layer over these
// interfaces) passes them by itself.
#pragma once

#include "com.h"

// Type library {F702E112-2548-4A9F-910D-3C9FBC55CAAD}
inline constexpr GUID LIBID_Vantor_0923 = {0xF702E112, 0x2548, 0x4A9F, {0x91, 0x0D, 0x3C, 0x9F, 0xBC, 0x55, 0xCA, 0xAD}};
inline constexpr CLSID CLSID_Engine = {0xCD216235, 0x89C7, 0x493A, {0x99, 0x8E, 0xF1, 0x14, 0xE5, 0x46, 0x38, 0x1C}};
inline constexpr IID IID__Engine = {0x010BF049, 0x54C3, 0x4928, {0xB1, 0x3F, 0x1A, 0x00, 0x5F, 0x55, 0x62, 0x33}};
inline constexpr CLSID CLSID_Extra = {0x9F92DA4F, 0x47AE, 0x4AF5, {0xA6, 0x7F, 0x6E, 0xE3, 0x02, 0x4A, 0x2E, 0x94}};
inline constexpr IID IID__Extra = {0x7B3166E9, 0xB885, 0x4157, {0x82, 0xF0, 0x91, 0xBA, 0x91, 0x8B, 0xF9, 0x9E}};
inline constexpr CLSID CLSID_MP3Player = {0xC5798683, 0xA476, 0x4FAA, {0x99, 0xC8, 0xF9, 0x2F, 0x74, 0xDF, 0x21, 0xD2}};
inline constexpr IID IID__MP3Player = {0xD06B813C, 0x1A96, 0x4B04, {0xBB, 0x96, 0x48, 0x1E, 0x34, 0xDB, 0x6E, 0xE7}};

// Rectangle: left, top, right, bottom (right and bottom exclusive).
struct RECT {
  int32_t left, top, right, bottom;
};

struct FloatPair {
  float x, y;
};

// One mouse state. Button 1 is the left, 2 the right, 3 the middle button.
struct Mouse {
  int32_t X, Y, Wheel;
  VARIANT_BOOL B1Down, B1Up, B1Clicked;
  VARIANT_BOOL B2Down, B2Up, B2Clicked;
  VARIANT_BOOL B3Down, B3Up, B3Clicked;
};

// One sprite draw as handed to the sprite batch.
struct SpriteVars {
  FloatPair Translation;  // where the top-left corner of the unturned picture lands
  RECT SrcRect;           // texture region; right and bottom exclusive
  FloatPair Center;       // turning centre in scaled pixels from the top-left corner
  float Rotation;         // radians, positive = counter-clockwise on screen
  FloatPair Scaling;
};

// One bitmap-font cell corner in texel pixels.
struct LetterSpecs {
  int16_t X, Y;
};

// One system font: the object that draws, the description it came from, the lower-cased key.
struct DXFonts {
  IUnknown* Info;
  void* InfoDesc;
  BSTR Name;
};

// A texture is an engine object the caller owns through IUnknown references.
using Texture = IUnknown;

struct _Engine : IDispatch {
  virtual HRESULT get_DebugMode(VARIANT_BOOL* result) = 0;                                      // 1
  virtual HRESULT put_DebugMode(VARIANT_BOOL value) = 0;                                        // 2
  virtual HRESULT Vantor_Start(int32_t* hWnd, BSTR* pAppPath, float* oResWidth, float* oResHeight,
                               VARIANT_BOOL* oFullScreen, float* oScrWidth, float* oScrHeight,
                               VARIANT_BOOL* WinOnTop, VARIANT_BOOL* result) = 0;              // 3
  virtual HRESULT Vantor_Start_OnlySound(int32_t* hWnd, BSTR* pAppPath, VARIANT_BOOL* result) = 0;  // 4
  virtual HRESULT GetKeyDown(int32_t* Key, VARIANT_BOOL* result) = 0;                           // 5
  virtual HRESULT GetKeyUp(int32_t* Key, VARIANT_BOOL* result) = 0;                             // 6
  virtual HRESULT GetKeyPressed(int32_t* Key, VARIANT_BOOL* result) = 0;                        // 7
  virtual HRESULT GetMouseState(Mouse* ret_Mouse, VARIANT_BOOL* result) = 0;                    // 8
  virtual HRESULT SetMousePos(int32_t* posX, int32_t* posY) = 0;                                // 9
  virtual HRESULT CreateSound(BSTR* sndName, BSTR* pFilename) = 0;                              // 10
  virtual HRESULT SoundPlay(BSTR* sndName, VARIANT_BOOL* sndLoop, int32_t* sndVolume, int32_t* sndPan,
                            int32_t* sndFrequency) = 0;                                         // 11
  virtual HRESULT SoundVolume(BSTR* sndName, int32_t* sndVolume) = 0;                           // 12
  virtual HRESULT SoundFrequency(BSTR* sndName, int32_t* sndFrequency) = 0;                     // 13
  virtual HRESULT SoundStop(BSTR* sndName, VARIANT_BOOL* sndPause) = 0;                         // 14
  virtual HRESULT CreateTexture(Texture** DXTexture, BSTR* FileName, int32_t* transpColor) = 0; // 15
  virtual HRESULT Draw(Texture** DXTexture, float X, float Y, float Width, float Height, float RotationAng,
                       int16_t AlphaTransp, float SrcX, float SrcY, float scaleWidth, float scaleHeight,
                       float centerRotationX, float centerRotationY) = 0;                       // 16
  virtual HRESULT DrawText(Texture** DXTexture, BSTR* varText, float* X, float* Y, float* ScaleSize,
                           float* RotationAng, int16_t* AlphaTransp, float* cRed, float* cGreen,
                           float* cBlue) = 0;                                                   // 17
  virtual HRESULT ClearScreen(int16_t* vRed, int16_t* vGreen, int16_t* vBlue) = 0;              // 18
  virtual HRESULT AmbientColor(VARIANT* cRed, VARIANT* cGreen, VARIANT* cBlue) = 0;             // 19
  virtual HRESULT SaveScreenshot() = 0;                                                         // 20
  virtual HRESULT RenderAll() = 0;                                                              // 21
  virtual HRESULT CreateFont(BSTR* KeyName, BSTR* FontName, int16_t* FontSize, VARIANT_BOOL* Boldovane,
                             VARIANT_BOOL* Italic) = 0;                                         // 22
  virtual HRESULT DrawFont(BSTR KeyName, float X, float Y, float rectWidth, float rectHeight, BSTR fntText,
                           int32_t* fntColor, int32_t* txtPosition) = 0;                        // 23
  virtual HRESULT SetMouseHide(VARIANT_BOOL* cShow) = 0;                                        // 24
  virtual HRESULT get_Version(VARIANT* result) = 0;                                             // 25
  virtual HRESULT SetDebugMode(VARIANT_BOOL TrueFalse) = 0;                                     // 26
  virtual HRESULT Vantor_Unload() = 0;                                                          // 27
};

struct _Extra : IDispatch {
  // High scores
  virtual HRESULT HighScore_Create(BSTR* FileName, int16_t* TopX, int16_t* additionalValues, VARIANT_BOOL* result) = 0;
  virtual HRESULT HighScore_NewScore(float* Score, BSTR* Name, SAFEARRAY** Value, int16_t* result) = 0;
  virtual HRESULT HighScore_CheckPos(float* Score, int16_t* result) = 0;
  virtual HRESULT HighScore_GetScore(int16_t* Index, float* result) = 0;
  virtual HRESULT HighScore_GetName(int16_t* Index, BSTR* result) = 0;
  virtual HRESULT HighScore_GetValue(int16_t* Index, int16_t* valueIndex, VARIANT* result) = 0;
  // Archives
  virtual HRESULT PAK_OpenPAK(BSTR FileName, VARIANT_BOOL* ShowDialog, BSTR Title, BSTR DialogOpenFolder,
                              VARIANT_BOOL* result) = 0;
  virtual HRESULT ShowOpenDialog(BSTR Title, BSTR* openFolder, BSTR* result) = 0;
  virtual HRESULT PAK_AddFile(BSTR FileName, BSTR* FileRename, VARIANT_BOOL* ErrorReportMsgBox, VARIANT_BOOL* result) = 0;
  virtual HRESULT PAK_ExtractFile(BSTR FileName_inPAK, BSTR DifferentFileName, VARIANT_BOOL* NotifyResult,
                                  VARIANT_BOOL* result) = 0;
  virtual HRESULT PAK_ExtractAll(BSTR FilesPath, VARIANT_BOOL* result) = 0;
  virtual HRESULT PAK_DeleteFile(BSTR FileName, VARIANT_BOOL* result) = 0;
  virtual HRESULT PAK_FileCount(int16_t* result) = 0;
  // Files, folders, web
  virtual HRESULT FilesInFolder(BSTR sFolderPath, VARIANT_BOOL* bWithSubFolders, VARIANT_BOOL* bStripPath,
                                SAFEARRAY** result) = 0;
  virtual HRESULT AddItem2Array1D(VARIANT* VarArray, VARIANT VarValue) = 0;
  virtual HRESULT GetFileExt(BSTR FileName, BSTR* result) = 0;
  virtual HRESULT GetFileShortName(BSTR FilePathName, BSTR* result) = 0;
  virtual HRESULT OpenWebsite(BSTR* FullLink, VARIANT* result) = 0;
  virtual HRESULT DownloadFile(BSTR URL, BSTR LocalFolder_Filename, VARIANT_BOOL* result) = 0;
  virtual HRESULT IsOnline(VARIANT_BOOL* result) = 0;
  // Frame limiter and timing
  virtual HRESULT get_GetFpsTooMuch(VARIANT* result) = 0;
  virtual HRESULT get_GetFps(VARIANT* result) = 0;
  virtual HRESULT SetFPSLimit(int16_t* intFPS) = 0;
  virtual HRESULT Sleep(int32_t* Milliseconds) = 0;
  // INI files and log
  virtual HRESULT INIRead(BSTR Section, BSTR KeyName, BSTR FileName, VARIANT_BOOL* Decrypt, BSTR* result) = 0;
  virtual HRESULT INIWrite(BSTR Section, BSTR KeyName, BSTR NewString, VARIANT FileName, VARIANT_BOOL* Encrypt,
                           int16_t* result) = 0;
  virtual HRESULT SaveLog(BSTR* vText, BSTR* logFile) = 0;
  // Geometry
  virtual HRESULT get_Pi(float* result) = 0;
  virtual HRESULT get_Rad(float* result) = 0;
  virtual HRESULT FileExists(BSTR* FilePath, VARIANT_BOOL* result) = 0;
  virtual HRESULT RndNum(float MinNum, float MaxNum, float* result) = 0;
  virtual HRESULT IsRectInRect(RECT* Rect1, RECT* Rect2, VARIANT_BOOL* result) = 0;
  virtual HRESULT IsPointInRect(VARIANT* XPosition, VARIANT* YPosition, RECT* CRect, VARIANT_BOOL* result) = 0;
  virtual HRESULT IsMouseOverArea(float X1, float Y1, float Width, float Height, VARIANT_BOOL* result) = 0;
  virtual HRESULT WrapAngle(float* Ang) = 0;
  virtual HRESULT EnDeCode(BSTR strOld, uint8_t bcode, BSTR* result) = 0;
  virtual HRESULT GetDistance(float X1, float Y1, float X2, float Y2, float* result) = 0;
  virtual HRESULT GetAngle(float X1, float Y1, float X2, float Y2, float* result) = 0;
  virtual HRESULT GoToAngle(float* X, float* Y, float Angle, float Speed) = 0;
};

struct _MP3Player : IDispatch {
  virtual HRESULT LoadMP3(BSTR* FileName, VARIANT_BOOL* result) = 0;
  virtual HRESULT get_GetCurrentPosition(int32_t* result) = 0;
  virtual HRESULT get_GetDuration(int32_t* result) = 0;
  virtual HRESULT SetVolume(int32_t* sndVolume) = 0;
  virtual HRESULT PlayMP3(VARIANT_BOOL* StartOver) = 0;
  virtual HRESULT StopMP3(VARIANT_BOOL* sndPause) = 0;
};

extern "C" {
HRESULT DllGetClassObject(const CLSID& rclsid, const IID& riid, void** ppv);
HRESULT DllCanUnloadNow();
HRESULT DllRegisterServer();
HRESULT DllUnregisterServer();
}
