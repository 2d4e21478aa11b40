// The values of the optional arguments: what a caller passes for an argument it leaves out, as
// the type library's defaults give them. A slot always receives every argument, so an early-bound
// caller passes these itself; the C++ layer (vantor.hpp) and the engine's late binding use them.
//
// One namespace per member, one constant per optional argument, named as the argument.
// Text defaults are UTF-8. An optional text without a default of its own is the empty text.
#pragma once

#include <cstdint>

#include "com.h"

namespace vantor::defaults {

// ---- The text scrambler's keys (EnDeCode and the INI files' Encrypt/Decrypt).
// Both have the high bit set, so plain ASCII text never scrambles into a line break, a blank,
// '=' or any other byte the INI format gives a meaning to.
inline constexpr uint8_t EnDeCodeKey = 0x9D;  // EnDeCode's bcode when left out
inline constexpr uint8_t IniScrambleKey = 0xB3;  // INIWrite with Encrypt, INIRead with Decrypt

// ---- _Engine
namespace Vantor_Start {
inline constexpr float oResWidth = 800, oResHeight = 600;
inline constexpr VARIANT_BOOL oFullScreen = VARIANT_FALSE;
inline constexpr float oScrWidth = 0, oScrHeight = 0;  // 0: the window takes the resolution
inline constexpr VARIANT_BOOL WinOnTop = VARIANT_TRUE;
}  // namespace Vantor_Start
namespace SoundPlay {
inline constexpr VARIANT_BOOL sndLoop = VARIANT_FALSE;
inline constexpr int32_t sndVolume = 100, sndPan = 0, sndFrequency = 0;  // frequency 0: recorded rate
}  // namespace SoundPlay
namespace SoundVolume {
inline constexpr int32_t sndVolume = 100;
}
namespace SoundFrequency {
inline constexpr int32_t sndFrequency = 0;
}
namespace SoundStop {
inline constexpr const char* sndName = "";  // empty: every sound
inline constexpr VARIANT_BOOL sndPause = VARIANT_FALSE;
}  // namespace SoundStop
namespace CreateTexture {
inline constexpr int32_t transpColor = 0;  // no colour key
}
namespace Draw {
inline constexpr float RotationAng = 0;
inline constexpr int16_t AlphaTransp = 100;
inline constexpr float SrcX = 0, SrcY = 0;
inline constexpr float scaleWidth = 0, scaleHeight = 0;  // 0: the picture's own size
inline constexpr float centerRotationX = -1, centerRotationY = -1;  // -1: the middle
}  // namespace Draw
namespace DrawText {
inline constexpr float ScaleSize = 1, RotationAng = 0;
inline constexpr int16_t AlphaTransp = 100;
inline constexpr float cRed = 255, cGreen = 255, cBlue = 255;
}  // namespace DrawText
namespace ClearScreen {
inline constexpr int16_t vRed = 0, vGreen = 0, vBlue = 0;
}
namespace AmbientColor {
inline constexpr int32_t cRed = 255, cGreen = 255, cBlue = 255;
}
namespace CreateFont {
inline constexpr int16_t FontSize = 10;
inline constexpr VARIANT_BOOL Boldovane = VARIANT_FALSE, Italic = VARIANT_FALSE;
}  // namespace CreateFont
namespace DrawFont {
inline constexpr int32_t fntColor = -1;  // opaque white
inline constexpr int32_t txtPosition = 0;  // top left, word-wrapped
}  // namespace DrawFont
namespace SetMouseHide {
inline constexpr VARIANT_BOOL cShow = VARIANT_TRUE;
}
namespace SetDebugMode {
inline constexpr VARIANT_BOOL TrueFalse = VARIANT_FALSE;
}

// ---- _Engine2
namespace MountArchive {
inline constexpr const char* MountPoint = "";  // the archive's names as they are
}
namespace DrawRect {
inline constexpr VARIANT_BOOL Filled = VARIANT_TRUE;
}

// ---- _Extra
namespace HighScore_Create {
inline constexpr const char* FileName = "hs.ini";
inline constexpr int16_t TopX = 10, additionalValues = 0;
}  // namespace HighScore_Create
namespace PAK_OpenPAK {
inline constexpr const char* FileName = "";
inline constexpr VARIANT_BOOL ShowDialog = VARIANT_FALSE;
inline constexpr const char* Title = "Open File";
inline constexpr const char* DialogOpenFolder = "";
}  // namespace PAK_OpenPAK
namespace ShowOpenDialog {
inline constexpr const char* Title = "Open File";
inline constexpr const char* openFolder = "";
}  // namespace ShowOpenDialog
namespace PAK_AddFile {
inline constexpr const char* FileRename = "";  // empty: the file's own name
inline constexpr VARIANT_BOOL ErrorReportMsgBox = VARIANT_FALSE;
}  // namespace PAK_AddFile
namespace PAK_ExtractFile {
inline constexpr const char* DifferentFileName = "";  // empty: the stored name
inline constexpr VARIANT_BOOL NotifyResult = VARIANT_FALSE;
}  // namespace PAK_ExtractFile
namespace PAK_ExtractAll {
inline constexpr const char* FilesPath = "";  // empty: the application folder
}
namespace FilesInFolder {
inline constexpr const char* sFolderPath = "";
inline constexpr VARIANT_BOOL bWithSubFolders = VARIANT_FALSE, bStripPath = VARIANT_TRUE;
}  // namespace FilesInFolder
namespace SetFPSLimit {
inline constexpr int16_t intFPS = 50;
}
namespace INIRead {
inline constexpr VARIANT_BOOL Decrypt = VARIANT_FALSE;
}
namespace INIWrite {
inline constexpr VARIANT_BOOL Encrypt = VARIANT_FALSE;
}
namespace SaveLog {
inline constexpr const char* logFile = "";  // empty: the engine's log
}
namespace EnDeCode {
inline constexpr uint8_t bcode = EnDeCodeKey;
}
namespace GoToAngle {
inline constexpr float Speed = 1;
}

// ---- _MP3Player
namespace SetVolume {
inline constexpr int32_t sndVolume = 100;
}
namespace PlayMP3 {
inline constexpr VARIANT_BOOL StartOver = VARIANT_FALSE;
}
namespace StopMP3 {
inline constexpr VARIANT_BOOL sndPause = VARIANT_FALSE;
}

}  // namespace vantor::defaults
