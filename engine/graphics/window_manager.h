// Whether a window manager could answer a request about the window: on X11 one announces itself
// on the root window (_NET_SUPPORTING_WM_CHECK naming a window that names itself again).
#pragma once
#include <SDL.h>

namespace vantor {

// False only on an X11 display where no such window manager runs; true elsewhere, since other
// video drivers answer such requests themselves.
bool WindowManagerRuns(SDL_Window* window);

}  // namespace vantor
