// State shared by every object of the library in the process, and the helpers almost every
// member uses: the log and the application-folder file check.
#pragma once

#include <string>
#include <string_view>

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

// Appends `text` and CR LF to the log: empty `logFile` = AppPath + "/log.txt"; a relative name is
// taken under AppPath; an absolute one as given.
void WriteLog(std::string_view text, std::string_view logFile = {});
// True when `name` exists under AppPath or as given; otherwise logs "File is missing : ...".
bool FileExistsInApp(std::string_view name);
// A file name given to the library, resolved against AppPath.
std::string AppFile(std::string_view name);

// Live object count, for DllCanUnloadNow.
void ObjectCreated();
void ObjectDestroyed();
long LiveObjects();

}  // namespace vantor
