#include "graphics/window_manager.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <dlfcn.h>

namespace vantor {
namespace {

// Xlib as SDL loaded it: the engine takes no link-time dependency on it, and on a display that is
// not X11 the library is not there to be asked.
struct Xlib {
  using InternAtom = Atom (*)(Display*, const char*, Bool);
  using GetWindowProperty = int (*)(Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*,
                                    unsigned long*, unsigned char**);
  using Free = int (*)(void*);
  using DefaultRoot = Window (*)(Display*);
  using ErrorHandler = int (*)(Display*, XErrorEvent*);
  using SetErrorHandler = ErrorHandler (*)(ErrorHandler);
  using Sync = int (*)(Display*, Bool);
  InternAtom internAtom = nullptr;
  GetWindowProperty getWindowProperty = nullptr;
  Free free = nullptr;
  DefaultRoot defaultRoot = nullptr;
  SetErrorHandler setErrorHandler = nullptr;
  Sync sync = nullptr;

  bool Load() {
    void* lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!lib) return false;
    internAtom = reinterpret_cast<InternAtom>(dlsym(lib, "XInternAtom"));
    getWindowProperty = reinterpret_cast<GetWindowProperty>(dlsym(lib, "XGetWindowProperty"));
    free = reinterpret_cast<Free>(dlsym(lib, "XFree"));
    defaultRoot = reinterpret_cast<DefaultRoot>(dlsym(lib, "XDefaultRootWindow"));
    setErrorHandler = reinterpret_cast<SetErrorHandler>(dlsym(lib, "XSetErrorHandler"));
    sync = reinterpret_cast<Sync>(dlsym(lib, "XSync"));
    dlclose(lib);  // SDL keeps it loaded
    return internAtom && getWindowProperty && free && defaultRoot && setErrorHandler && sync;
  }

  // The window that `of` names in its check property, or 0.
  Window CheckWindow(Display* d, Window of, Atom check) const {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    Window named = 0;
    if (getWindowProperty(d, of, check, 0, 1, False, XA_WINDOW, &type, &format, &items, &after, &data) == Success &&
        data && type == XA_WINDOW && format == 32 && items == 1)
      named = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
    if (data) free(data);
    return named;
  }
};

// A property read of a window that is gone is an X error; Xlib's own handler would end the
// program, so the reads run with one that only notes it.
bool g_xError = false;
int NoteXError(Display*, XErrorEvent*) {
  g_xError = true;
  return 0;
}

}  // namespace

bool WindowManagerRuns(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display)
    return true;
  Xlib x;
  if (!x.Load()) return true;
  Display* d = info.info.x11.display;
  Atom check = x.internAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
  if (check == None) return false;
  x.sync(d, False);
  g_xError = false;
  Xlib::ErrorHandler previous = x.setErrorHandler(NoteXError);
  Window wm = x.CheckWindow(d, x.defaultRoot(d), check);
  // A window manager that ended leaves its property on the root window; its window is gone then,
  // and reading the property of a missing window fails.
  bool runs = wm != 0 && x.CheckWindow(d, wm, check) == wm;
  x.sync(d, False);
  x.setErrorHandler(previous);
  return runs && !g_xError;
}

}  // namespace vantor
