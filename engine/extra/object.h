// The Extra class: frame limiter, geometry, archives, high scores, files, INI and log helpers.
// Members by concern: extra_limiter.cpp, extra_geometry.cpp, extra_pak.cpp, extra_highscore.cpp,
// extra_files.cpp, extra_ini.cpp.
#pragma once

#include <memory>

#include "dispatch.h"

namespace vantor {

// The declaration is enough for the shared_ptr below, which learns how to destroy the table where
// HighScore_Create makes it.
struct HighScoreTable;  // extra_highscore_table.h

// Members return a status and pass their answer through the last pointer. Only the score table
// belongs to the object; the open archive and the frame limiter are shared by the whole process,
// so two objects see the same ones. HighScore_Create must precede the other score members and
// PAK_OpenPAK the other PAK members, which otherwise give zero, false or empty results.
class ExtraObject final : public DispatchObject<_Extra, IID__Extra> {
 public:
  HRESULT HighScore_Create(BSTR* FileName, int16_t* TopX, int16_t* additionalValues, VARIANT_BOOL* result) override;
  HRESULT HighScore_NewScore(float* Score, BSTR* Name, SAFEARRAY** Value, int16_t* result) override;
  HRESULT HighScore_CheckPos(float* Score, int16_t* result) override;
  HRESULT HighScore_GetScore(int16_t* Index, float* result) override;
  HRESULT HighScore_GetName(int16_t* Index, BSTR* result) override;
  HRESULT HighScore_GetValue(int16_t* Index, int16_t* valueIndex, VARIANT* result) override;
  // A cancelled dialog or missing file gives false; an archive that cannot be read is an error and
  // leaves the previous one open.
  HRESULT PAK_OpenPAK(BSTR FileName, VARIANT_BOOL* ShowDialog, BSTR Title, BSTR DialogOpenFolder,
                      VARIANT_BOOL* result) override;
  HRESULT ShowOpenDialog(BSTR Title, BSTR* openFolder, BSTR* result) override;
  // An empty or omitted FileRename stores the file under its source name, which is also written
  // back to the variable.
  HRESULT PAK_AddFile(BSTR FileName, BSTR* FileRename, VARIANT_BOOL* ErrorReportMsgBox, VARIANT_BOOL* result) override;
  HRESULT PAK_ExtractFile(BSTR FileName_inPAK, BSTR DifferentFileName, VARIANT_BOOL* NotifyResult,
                          VARIANT_BOOL* result) override;
  // Carries on past entries that fail, and returns false if one did.
  HRESULT PAK_ExtractAll(BSTR FilesPath, VARIANT_BOOL* result) override;
  // A name not found in a writable archive counts as success.
  HRESULT PAK_DeleteFile(BSTR FileName, VARIANT_BOOL* result) override;
  HRESULT PAK_FileCount(int16_t* result) override;
  HRESULT FilesInFolder(BSTR sFolderPath, VARIANT_BOOL* bWithSubFolders, VARIANT_BOOL* bStripPath,
                        SAFEARRAY** result) override;
  HRESULT AddItem2Array1D(VARIANT* VarArray, VARIANT VarValue) override;
  HRESULT GetFileExt(BSTR FileName, BSTR* result) override;
  HRESULT GetFileShortName(BSTR FilePathName, BSTR* result) override;
  HRESULT OpenWebsite(BSTR* FullLink, VARIANT* result) override;
  HRESULT DownloadFile(BSTR URL, BSTR LocalFolder_Filename, VARIANT_BOOL* result) override;
  HRESULT IsOnline(VARIANT_BOOL* result) override;
  // Passes of the last wait loop, at least 1; a frame that had already used up its period gives
  // exactly 1.
  HRESULT get_GetFpsTooMuch(VARIANT* result) override;
  HRESULT get_GetFps(VARIANT* result) override;
  HRESULT SetFPSLimit(int16_t* intFPS) override;
  HRESULT Sleep(int32_t* Milliseconds) override;
  HRESULT INIRead(BSTR Section, BSTR KeyName, BSTR FileName, VARIANT_BOOL* Decrypt, BSTR* result) override;
  HRESULT INIWrite(BSTR Section, BSTR KeyName, BSTR NewString, VARIANT FileName, VARIANT_BOOL* Encrypt,
                   int16_t* result) override;
  HRESULT SaveLog(BSTR* vText, BSTR* logFile) override;
  HRESULT get_Pi(float* result) override;
  HRESULT get_Rad(float* result) override;
  HRESULT FileExists(BSTR* FilePath, VARIANT_BOOL* result) override;
  // MaxNum itself is excluded unless both ends are equal.
  HRESULT RndNum(float MinNum, float MaxNum, float* result) override;
  // True when a corner of Rect1 lies in Rect2, so a Rect1 that surrounds Rect2 on all sides gives
  // false.
  HRESULT IsRectInRect(RECT* Rect1, RECT* Rect2, VARIANT_BOOL* result) override;
  // Points on the edges count as inside, whereas IsMouseOverArea leaves its edges out.
  HRESULT IsPointInRect(VARIANT* XPosition, VARIANT* YPosition, RECT* CRect, VARIANT_BOOL* result) override;
  HRESULT IsMouseOverArea(float X1, float Y1, float Width, float Height, VARIANT_BOOL* result) override;
  HRESULT WrapAngle(float* Ang) override;
  HRESULT EnDeCode(BSTR strOld, uint8_t bcode, BSTR* result) override;
  HRESULT GetDistance(float X1, float Y1, float X2, float Y2, float* result) override;
  // Degrees from the positive X axis towards positive Y: from (0,0) to (1,1) is 45. Two equal
  // points have no direction and give an overflow error.
  HRESULT GetAngle(float X1, float Y1, float X2, float Y2, float* result) override;
  // Moves the point in place; on overflow neither coordinate changes.
  HRESULT GoToAngle(float* X, float* Y, float Angle, float Speed) override;

 private:
  // Null until the first HighScore_Create, so members test it before use; later calls reset the
  // same table.
  std::shared_ptr<HighScoreTable> scores_;  // this object's own high-score table
};

}  // namespace vantor
