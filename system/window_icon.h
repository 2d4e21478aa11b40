#pragma once
// The program's desktop icon on its windows, as a window shows its program's icon elsewhere.
#include <SDL.h>

#include <string>

namespace sys {

// The program's 48 px desktop icon (<program>.png): the installed one in the hicolor theme,
// else the one a build folder holds beside bin/; empty when there is none.
std::string ProgramIconFile();
// Puts that icon on `window`; without one the window manager shows its own.
void SetProgramIcon(SDL_Window* window);

}  // namespace sys
