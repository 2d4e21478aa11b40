// The members of the engine's three interfaces, in slot order: one list per interface that
// declares the vtables (vantor.h), gives each member's dispatch id and names its arguments and
// their defaults for callers that bind by name (IDispatch::Invoke) or want the defaults.
//
// One entry: VANTOR_X(Slot, Kind, DispId, (Parameters), (Defaults)); the lists take the macro to
// apply as VANTOR_X (a name no parameter has: parameters are named X, Y, ...).
//   Slot        the C++ member; a property read is get_Name, a property write put_Name, and its
//               name for late binding is Name
//   Kind        VANTOR_METHOD, VANTOR_PROPGET or VANTOR_PROPPUT
//   DispId      the dispatch id: 0x6003nnnn for a method, 0x6803nnnn for a property (0x4003001E
//               for the public flag DebugMode). _Engine keeps the ids of the type library;
//               _Extra and _MP3Player number their members in slot order, nnnn = 1, 2, ...;
//               _Engine2 and _MP3Player2 go on numbering where the interface they extend stops
//   Parameters  the C++ parameter list. A parameter passed by pointer is in-out; a last one named
//               `result` is the member's result (the return value when called by name)
//   Defaults    the values of the trailing optional arguments (before `result`), in order;
//               () when every argument is required
#pragma once

#define VANTOR_METHOD 1   // DISPATCH_METHOD
#define VANTOR_PROPGET 2  // DISPATCH_PROPERTYGET
#define VANTOR_PROPPUT 4  // DISPATCH_PROPERTYPUT

// clang-format off
#define VANTOR_ENGINE_MEMBERS(VANTOR_X) \
  VANTOR_X(get_DebugMode, VANTOR_PROPGET, 0x4003001E, (VARIANT_BOOL* result), ()) \
  VANTOR_X(put_DebugMode, VANTOR_PROPPUT, 0x4003001E, (VARIANT_BOOL value), ()) \
  VANTOR_X(Vantor_Start, VANTOR_METHOD, 0x60030001, (int32_t* hWnd, BSTR* pAppPath, float* oResWidth, float* oResHeight, \
      VARIANT_BOOL* oFullScreen, float* oScrWidth, float* oScrHeight, VARIANT_BOOL* WinOnTop, VARIANT_BOOL* result), \
    (800, 600, false, 0, 0, true)) \
  VANTOR_X(Vantor_Start_OnlySound, VANTOR_METHOD, 0x60030002, (int32_t* hWnd, BSTR* pAppPath, VARIANT_BOOL* result), ()) \
  VANTOR_X(GetKeyDown, VANTOR_METHOD, 0x60030005, (int32_t* Key, VARIANT_BOOL* result), ()) \
  VANTOR_X(GetKeyUp, VANTOR_METHOD, 0x60030006, (int32_t* Key, VARIANT_BOOL* result), ()) \
  VANTOR_X(GetKeyPressed, VANTOR_METHOD, 0x60030007, (int32_t* Key, VARIANT_BOOL* result), ()) \
  VANTOR_X(GetMouseState, VANTOR_METHOD, 0x60030008, (Mouse* ret_Mouse, VARIANT_BOOL* result), ()) \
  VANTOR_X(SetMousePos, VANTOR_METHOD, 0x60030009, (int32_t* posX, int32_t* posY), ()) \
  VANTOR_X(CreateSound, VANTOR_METHOD, 0x6003000B, (BSTR* sndName, BSTR* pFilename), ()) \
  VANTOR_X(SoundPlay, VANTOR_METHOD, 0x6003000C, (BSTR* sndName, VARIANT_BOOL* sndLoop, int32_t* sndVolume, int32_t* sndPan, \
      int32_t* sndFrequency), (false, 100, 0, 0)) \
  VANTOR_X(SoundVolume, VANTOR_METHOD, 0x6003000D, (BSTR* sndName, int32_t* sndVolume), (100)) \
  VANTOR_X(SoundFrequency, VANTOR_METHOD, 0x6003000E, (BSTR* sndName, int32_t* sndFrequency), (0)) \
  VANTOR_X(SoundStop, VANTOR_METHOD, 0x6003000F, (BSTR* sndName, VARIANT_BOOL* sndPause), ("", false)) \
  VANTOR_X(CreateTexture, VANTOR_METHOD, 0x60030010, (Texture** DXTexture, BSTR* FileName, int32_t* transpColor), (0)) \
  VANTOR_X(Draw, VANTOR_METHOD, 0x60030011, (Texture** DXTexture, float X, float Y, float Width, float Height, \
      float RotationAng, int16_t AlphaTransp, float SrcX, float SrcY, float scaleWidth, float scaleHeight, \
      float centerRotationX, float centerRotationY), (0, 100, 0, 0, 0, 0, -1, -1)) \
  VANTOR_X(DrawText, VANTOR_METHOD, 0x60030012, (Texture** DXTexture, BSTR* varText, float* X, float* Y, float* ScaleSize, \
      float* RotationAng, int16_t* AlphaTransp, float* cRed, float* cGreen, float* cBlue), \
    (1.0, 0, 100, 255.0, 255.0, 255.0)) \
  VANTOR_X(ClearScreen, VANTOR_METHOD, 0x60030013, (int16_t* vRed, int16_t* vGreen, int16_t* vBlue), (0, 0, 0)) \
  VANTOR_X(AmbientColor, VANTOR_METHOD, 0x60030014, (VARIANT* cRed, VARIANT* cGreen, VARIANT* cBlue), (255, 255, 255)) \
  VANTOR_X(SaveScreenshot, VANTOR_METHOD, 0x60030015, (), ()) \
  VANTOR_X(RenderAll, VANTOR_METHOD, 0x60030016, (), ()) \
  VANTOR_X(CreateFont, VANTOR_METHOD, 0x60030017, (BSTR* KeyName, BSTR* FontName, int16_t* FontSize, VARIANT_BOOL* Boldovane, \
      VARIANT_BOOL* Italic), (10, false, false)) \
  VANTOR_X(DrawFont, VANTOR_METHOD, 0x60030018, (BSTR KeyName, float X, float Y, float rectWidth, float rectHeight, \
      BSTR fntText, int32_t* fntColor, int32_t* txtPosition), (-1, 0)) \
  VANTOR_X(SetMouseHide, VANTOR_METHOD, 0x6003001B, (VARIANT_BOOL* cShow), (true)) \
  VANTOR_X(get_Version, VANTOR_PROPGET, 0x68030000, (VARIANT* result), ()) \
  VANTOR_X(SetDebugMode, VANTOR_METHOD, 0x6003001C, (VARIANT_BOOL TrueFalse), (false)) \
  VANTOR_X(Vantor_Unload, VANTOR_METHOD, 0x6003001E, (), ())

// _Engine2 extends _Engine: its slots follow _Engine's, which stay as they are.
#define VANTOR_ENGINE2_MEMBERS(VANTOR_X) \
  /* Archives as a file system */ \
  VANTOR_X(MountArchive, VANTOR_METHOD, 0x6003001F, (BSTR Path, BSTR MountPoint, VARIANT_BOOL* result), ("")) \
  VANTOR_X(UnmountArchive, VANTOR_METHOD, 0x60030020, (BSTR Path, VARIANT_BOOL* result), ()) \
  /* Gamepads */ \
  VANTOR_X(GetPadCount, VANTOR_METHOD, 0x60030021, (int32_t* result), ()) \
  VANTOR_X(GetPadName, VANTOR_METHOD, 0x60030022, (int32_t Pad, BSTR* result), ()) \
  VANTOR_X(GetPadButton, VANTOR_METHOD, 0x60030023, (int32_t Pad, int32_t Button, VARIANT_BOOL* result), ()) \
  VANTOR_X(GetPadButtonPressed, VANTOR_METHOD, 0x60030024, (int32_t Pad, int32_t Button, VARIANT_BOOL* result), ()) \
  VANTOR_X(GetPadAxis, VANTOR_METHOD, 0x60030025, (int32_t Pad, int32_t Axis, float* result), ()) \
  /* Textures and shapes */ \
  VANTOR_X(TextureWidth, VANTOR_METHOD, 0x60030026, (Texture** Texture, int32_t* result), ()) \
  VANTOR_X(TextureHeight, VANTOR_METHOD, 0x60030027, (Texture** Texture, int32_t* result), ()) \
  VANTOR_X(DrawRect, VANTOR_METHOD, 0x60030028, (float X, float Y, float Width, float Height, int32_t Color, \
      VARIANT_BOOL Filled), (true)) \
  VANTOR_X(DrawLine, VANTOR_METHOD, 0x60030029, (float X1, float Y1, float X2, float Y2, int32_t Color), ()) \
  /* The window */ \
  VANTOR_X(SetFullScreen, VANTOR_METHOD, 0x6003002A, (VARIANT_BOOL FullScreen, VARIANT_BOOL* result), ()) \
  VANTOR_X(IsFullScreen, VANTOR_METHOD, 0x6003002B, (VARIANT_BOOL* result), ()) \
  /* Text and time */ \
  VANTOR_X(GetTextInput, VANTOR_METHOD, 0x6003002C, (BSTR* result), ()) \
  VANTOR_X(GetFrameTime, VANTOR_METHOD, 0x6003002D, (float* result), ())

#define VANTOR_EXTRA_MEMBERS(VANTOR_X) \
  /* High scores */ \
  VANTOR_X(HighScore_Create, VANTOR_METHOD, 0x60030001, (BSTR* FileName, int16_t* TopX, int16_t* additionalValues, \
      VARIANT_BOOL* result), ("hs.ini", 10, 0)) \
  VANTOR_X(HighScore_NewScore, VANTOR_METHOD, 0x60030002, (float* Score, BSTR* Name, SAFEARRAY** Value, int16_t* result), ()) \
  VANTOR_X(HighScore_CheckPos, VANTOR_METHOD, 0x60030003, (float* Score, int16_t* result), ()) \
  VANTOR_X(HighScore_GetScore, VANTOR_METHOD, 0x60030004, (int16_t* Index, float* result), ()) \
  VANTOR_X(HighScore_GetName, VANTOR_METHOD, 0x60030005, (int16_t* Index, BSTR* result), ()) \
  VANTOR_X(HighScore_GetValue, VANTOR_METHOD, 0x60030006, (int16_t* Index, int16_t* valueIndex, VARIANT* result), ()) \
  /* Archives */ \
  VANTOR_X(PAK_OpenPAK, VANTOR_METHOD, 0x60030007, (BSTR FileName, VARIANT_BOOL* ShowDialog, BSTR Title, \
      BSTR DialogOpenFolder, VARIANT_BOOL* result), ("", false, "Open File", "")) \
  VANTOR_X(ShowOpenDialog, VANTOR_METHOD, 0x60030008, (BSTR Title, BSTR* openFolder, BSTR* result), ("Open File", "")) \
  VANTOR_X(PAK_AddFile, VANTOR_METHOD, 0x60030009, (BSTR FileName, BSTR* FileRename, VARIANT_BOOL* ErrorReportMsgBox, \
      VARIANT_BOOL* result), ("", false)) \
  VANTOR_X(PAK_ExtractFile, VANTOR_METHOD, 0x6003000A, (BSTR FileName_inPAK, BSTR DifferentFileName, \
      VARIANT_BOOL* NotifyResult, VARIANT_BOOL* result), ("", false)) \
  VANTOR_X(PAK_ExtractAll, VANTOR_METHOD, 0x6003000B, (BSTR FilesPath, VARIANT_BOOL* result), ("")) \
  VANTOR_X(PAK_DeleteFile, VANTOR_METHOD, 0x6003000C, (BSTR FileName, VARIANT_BOOL* result), ()) \
  VANTOR_X(PAK_FileCount, VANTOR_METHOD, 0x6003000D, (int16_t* result), ()) \
  /* Files, folders, web */ \
  VANTOR_X(FilesInFolder, VANTOR_METHOD, 0x6003000E, (BSTR sFolderPath, VARIANT_BOOL* bWithSubFolders, \
      VARIANT_BOOL* bStripPath, SAFEARRAY** result), ("", false, true)) \
  VANTOR_X(AddItem2Array1D, VANTOR_METHOD, 0x6003000F, (VARIANT* VarArray, VARIANT VarValue), ()) \
  VANTOR_X(GetFileExt, VANTOR_METHOD, 0x60030010, (BSTR FileName, BSTR* result), ()) \
  VANTOR_X(GetFileShortName, VANTOR_METHOD, 0x60030011, (BSTR FilePathName, BSTR* result), ()) \
  VANTOR_X(OpenWebsite, VANTOR_METHOD, 0x60030012, (BSTR* FullLink, VARIANT* result), ()) \
  VANTOR_X(DownloadFile, VANTOR_METHOD, 0x60030013, (BSTR URL, BSTR LocalFolder_Filename, VARIANT_BOOL* result), ()) \
  VANTOR_X(IsOnline, VANTOR_METHOD, 0x60030014, (VARIANT_BOOL* result), ()) \
  /* Frame limiter and timing */ \
  VANTOR_X(get_GetFpsTooMuch, VANTOR_PROPGET, 0x68030015, (VARIANT* result), ()) \
  VANTOR_X(get_GetFps, VANTOR_PROPGET, 0x68030016, (VARIANT* result), ()) \
  VANTOR_X(SetFPSLimit, VANTOR_METHOD, 0x60030017, (int16_t* intFPS), (50)) \
  VANTOR_X(Sleep, VANTOR_METHOD, 0x60030018, (int32_t* Milliseconds), ()) \
  /* INI files and log */ \
  VANTOR_X(INIRead, VANTOR_METHOD, 0x60030019, (BSTR Section, BSTR KeyName, BSTR FileName, VARIANT_BOOL* Decrypt, \
      BSTR* result), (false)) \
  VANTOR_X(INIWrite, VANTOR_METHOD, 0x6003001A, (BSTR Section, BSTR KeyName, BSTR NewString, VARIANT FileName, \
      VARIANT_BOOL* Encrypt, int16_t* result), (false)) \
  VANTOR_X(SaveLog, VANTOR_METHOD, 0x6003001B, (BSTR* vText, BSTR* logFile), ("")) \
  /* Geometry */ \
  VANTOR_X(get_Pi, VANTOR_PROPGET, 0x6803001C, (float* result), ()) \
  VANTOR_X(get_Rad, VANTOR_PROPGET, 0x6803001D, (float* result), ()) \
  VANTOR_X(FileExists, VANTOR_METHOD, 0x6003001E, (BSTR* FilePath, VARIANT_BOOL* result), ()) \
  VANTOR_X(RndNum, VANTOR_METHOD, 0x6003001F, (float MinNum, float MaxNum, float* result), ()) \
  VANTOR_X(IsRectInRect, VANTOR_METHOD, 0x60030020, (RECT* Rect1, RECT* Rect2, VARIANT_BOOL* result), ()) \
  VANTOR_X(IsPointInRect, VANTOR_METHOD, 0x60030021, (VARIANT* XPosition, VARIANT* YPosition, RECT* CRect, \
      VARIANT_BOOL* result), ()) \
  VANTOR_X(IsMouseOverArea, VANTOR_METHOD, 0x60030022, (float X1, float Y1, float Width, float Height, \
      VARIANT_BOOL* result), ()) \
  VANTOR_X(WrapAngle, VANTOR_METHOD, 0x60030023, (float* Ang), ()) \
  VANTOR_X(EnDeCode, VANTOR_METHOD, 0x60030024, (BSTR strOld, uint8_t bcode, BSTR* result), (0x9D)) \
  VANTOR_X(GetDistance, VANTOR_METHOD, 0x60030025, (float X1, float Y1, float X2, float Y2, float* result), ()) \
  VANTOR_X(GetAngle, VANTOR_METHOD, 0x60030026, (float X1, float Y1, float X2, float Y2, float* result), ()) \
  VANTOR_X(GoToAngle, VANTOR_METHOD, 0x60030027, (float* X, float* Y, float Angle, float Speed), (1.0))

#define VANTOR_MP3PLAYER_MEMBERS(VANTOR_X) \
  VANTOR_X(LoadMP3, VANTOR_METHOD, 0x60030001, (BSTR* FileName, VARIANT_BOOL* result), ()) \
  VANTOR_X(get_GetCurrentPosition, VANTOR_PROPGET, 0x68030002, (int32_t* result), ()) \
  VANTOR_X(get_GetDuration, VANTOR_PROPGET, 0x68030003, (int32_t* result), ()) \
  VANTOR_X(SetVolume, VANTOR_METHOD, 0x60030004, (int32_t* sndVolume), (100)) \
  VANTOR_X(PlayMP3, VANTOR_METHOD, 0x60030005, (VARIANT_BOOL* StartOver), (false)) \
  VANTOR_X(StopMP3, VANTOR_METHOD, 0x60030006, (VARIANT_BOOL* sndPause), (false))

// _MP3Player2 extends _MP3Player.
#define VANTOR_MP3PLAYER2_MEMBERS(VANTOR_X) \
  VANTOR_X(SetLoop, VANTOR_METHOD, 0x60030007, (VARIANT_BOOL Loop), ())
// clang-format on
