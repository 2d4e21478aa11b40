// State shared by every object of the library in the process, and the helpers almost every
// member uses: the log and the application-folder file check.
#pragma once

#include <string>
#include <string_view>

#include "regular_file.h"
#include "vantor.h"

namespace vantor {

struct ModuleState {
  std::string AppPath;  // as the caller passed it, no trailing separator
  int32_t WindowHandle = 0;
  bool FullScreenMode = false;
  int16_t ResolutionWidth = 0, ResolutionHeight = 0;
  int16_t WindowWidth = 0, WindowHeight = 0;
  float PiValue = 0, RadValue = 0;
  Mouse LastMouse{};
};

ModuleState& Module();

// Appends `text` and CR LF to the log: empty `logFile` = "log.txt"; a relative name is taken
// under AppPath (or the user's log folder, below); an absolute one as given.
void WriteLog(std::string_view text, std::string_view logFile = {});
// A line naming a file the regular-file rule turned away (nothing for an empty `refused`).
void LogRefusal(const std::string& refused);
// sys::ReadFileBytes with the refusal logged.
bool ReadAppFileBytes(const std::string& path, sys::FileKind kind, std::string& out);
// A message box; with dialogs turned off (VANTOR_NO_DIALOGS=1) its text also goes to the log.
int ShowMessageBox(const std::string& text, const std::string& title, int kind);
// True when `name` exists (AppFile) or exists as given; otherwise logs "File is missing : ...".
bool FileExistsInApp(std::string_view name);

// Where relative names live. While the application folder can be written (a build, a portable
// copy) everything is under AppPath, read and written. When it exists but cannot be written (an
// installed program) what the library writes goes to the user's own folders, named after the
// program: logs to $XDG_STATE_HOME/<program>/, other files to $XDG_DATA_HOME/<program>/,
// screenshots to the desktop's pictures folder + "/<program>"; reads look in the user's data
// folder first, then under AppPath. Absolute names are always taken as given.
bool UserFilesInUse();
// A file name given to the library, for reading.
std::string AppFile(std::string_view name);
// A file name given to the library, for writing: its folder exists afterwards. With
// `keepContents` a first write to the user's copy starts from the application folder's copy, so
// an INI file changed one key at a time keeps its other keys.
std::string AppWriteFile(std::string_view name, bool keepContents);
// The folder screenshots are saved in, with a trailing '/'.
std::string ScreenshotFolder();

// Live object count, for DllCanUnloadNow.
void ObjectCreated();
void ObjectDestroyed();
long LiveObjects();

}  // namespace vantor
