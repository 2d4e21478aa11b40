/*
 * Gives the program a small desktop layer over SDL and POSIX: time, paths, windows, cursor,
 * message boxes and event dispatch. Windows are passed around as integer handles, which are SDL
 * window ids, and are looked up again on each use. Events flow from SDL's queue through
 * ProcessMessages to the handlers registered for a window or for all windows. The clock and the
 * message box can be replaced through SetClock and SetMessageBoxHook, and the functions here
 * consult those replacements before the real thing.
 */
#include "system.h"
#include "regular_file.h"

#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

#include "window_icon.h"

namespace sys {
namespace {

Clock g_clock;  // replaced members win over the real clock

// Monotonic time in nanoseconds, which is why the default frequency is 1000000000 and why
// SleepUntil can hand a counter value straight to CLOCK_MONOTONIC.
int64_t RealCounter() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

struct HandlerEntry {
  int id;
  int32_t window;  // 0 = global
  EventHandler fn;
};
std::vector<HandlerEntry> g_handlers;
int g_nextHandler = 1;
int g_cursorCounter = 0;
MessageBoxHook g_boxHook;

}  // namespace

// The 32-bit millisecond count wraps to 0 after about 49.7 days, so compare two readings by
// unsigned subtraction.
uint32_t GetTickCount() {
  if (g_clock.ticks) return g_clock.ticks();
  return static_cast<uint32_t>(RealCounter() / 1000000LL);
}

int64_t QueryPerformanceCounter() { return g_clock.counter ? g_clock.counter() : RealCounter(); }
int64_t QueryPerformanceFrequency() { return g_clock.frequency ? g_clock.frequency() : 1000000000LL; }

void Sleep(uint32_t milliseconds) {
  if (g_clock.sleep) { g_clock.sleep(milliseconds); return; }
  // tv_nsec must stay below one second, so 1500 ms is split into 1 s and 500000000 ns.
  timespec ts{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  // When a signal interrupts the sleep, nanosleep stores the remaining time in ts, and the next
  // turn sleeps only for that.
  while (nanosleep(&ts, &ts) != 0) {}
}

void SleepUntil(int64_t counter) {
  if (g_clock.sleepUntil) { g_clock.sleepUntil(counter); return; }
  // A replaced clock may not run at the kernel's pace, so the wait is worked out from its own
  // counter. With 2500000 left at a frequency of 1000000000 it sleeps 2 ms; less than 1 ms does
  // not sleep, and 5 s is cut to 1000 ms. The call can therefore return before the target, and a
  // caller that needs the exact time must check the counter again.
  if (g_clock.counter || g_clock.frequency || g_clock.sleep) {
    int64_t left = counter - QueryPerformanceCounter(), frequency = QueryPerformanceFrequency();
    if (left > 0 && frequency > 0) {
      int64_t ms = left * 1000 / frequency;
      if (ms > 0) Sleep(static_cast<uint32_t>(ms > 1000 ? 1000 : ms));
    }
    return;
  }
  // The kernel may wake a sleeper up to its timer slack late (50 us unless set): whoever waits
  // here wants the time itself, so the calling thread's slack becomes 1 us.
  thread_local bool fineSlack = prctl(PR_SET_TIMERSLACK, 1000UL, 0UL, 0UL, 0UL) == 0;
  (void)fineSlack;
  timespec ts{static_cast<time_t>(counter / 1000000000LL), static_cast<long>(counter % 1000000000LL)};
  // The deadline is absolute, so retrying after a signal does not lengthen the wait, and a time
  // already past returns at once.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {}
}

// Replaces the whole set of members at once; null brings back the real clock for all of them.
void SetClock(const Clock* clock) { g_clock = clock ? *clock : Clock{}; }

std::string NativePath(std::string_view name) {
  std::string out(name);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

bool IsAbsolutePath(std::string_view name) { return !name.empty() && name[0] == '/'; }

// Base "/opt/kit" with "scores\hs.ini" gives "/opt/kit/scores/hs.ini". The absolute test runs on
// the name before backslashes are converted, so only a leading forward slash bypasses the base.
std::string ResolvePath(std::string_view base, std::string_view name) {
  if (IsAbsolutePath(name)) return NativePath(name);
  std::string n = NativePath(name);
  // "\scores\hs.ini" names the same file as "scores\hs.ini": the separator is not doubled.
  n.erase(0, std::min(n.find_first_not_of('/'), n.size()));
  std::string b = NativePath(base);
  if (b.empty()) return n.empty() ? std::string("./") : n;  // the current folder
  if (b.back() == '/') return b + n;
  return b + "/" + n;
}

std::string ModuleFileName() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : p.string();
}

std::string ProgramFolder() {
  std::string f = ModuleFileName();
  auto slash = f.rfind('/');
  return slash == std::string::npos ? std::string(".") : f.substr(0, slash);
}

bool EnsureVideo() {
  if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
  return SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
}

// Returns 0 on failure. Do not pass that 0 on to AddWindowHandler, where it means every window.
int32_t CreateAppWindow(const std::string& caption, int width, int height, uint32_t sdlFlags) {
  if (!EnsureVideo()) return 0;
  SDL_Window* w = SDL_CreateWindow(caption.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                   sdlFlags);
  if (!w) return 0;
  SetProgramIcon(w);  // what the program's desktop entry shows
  return static_cast<int32_t>(SDL_GetWindowID(w));
}

// SDL finds no window for the id of a destroyed one, so an old handle yields null and the callers
// here turn into no-ops or return false.
SDL_Window* WindowFromHandle(int32_t handle) {
  if (handle <= 0 || !SDL_WasInit(SDL_INIT_VIDEO)) return nullptr;
  return SDL_GetWindowFromID(static_cast<Uint32>(handle));
}

void DestroyAppWindow(int32_t handle) {
  if (SDL_Window* w = WindowFromHandle(handle)) SDL_DestroyWindow(w);
}

bool SetWindowPos(int32_t handle, int x, int y, int width, int height, bool topmost) {
  SDL_Window* w = WindowFromHandle(handle);
  if (!w) return false;
  int top = 0, left = 0, bottom = 0, right = 0;
  SDL_GetWindowBordersSize(w, &top, &left, &bottom, &right);  // outer size asked, client size set
  // SDL sizes the client area: an outer width of 800 with borders of 4 on both sides asks for 792.
  // The minimum of 1 keeps the size positive when the borders take up everything.
  SDL_SetWindowSize(w, std::max(1, width - left - right), std::max(1, height - top - bottom));
  SDL_SetWindowPosition(w, x + left, y + top);
  SDL_SetWindowAlwaysOnTop(w, topmost ? SDL_TRUE : SDL_FALSE);
  SDL_ShowWindow(w);
  return true;
}

// The inverse of SetWindowPos: borders are added back to SDL's client position and size, so a
// client area at x 104 with a left border of 4 reports 100. Outputs that are not wanted may be
// null.
bool GetWindowRect(int32_t handle, int* x, int* y, int* width, int* height) {
  SDL_Window* w = WindowFromHandle(handle);
  if (!w) return false;
  int top = 0, left = 0, bottom = 0, right = 0;
  SDL_GetWindowBordersSize(w, &top, &left, &bottom, &right);
  int cx, cy, cw, ch;
  SDL_GetWindowPosition(w, &cx, &cy);
  SDL_GetWindowSize(w, &cw, &ch);
  if (x) *x = cx - left;
  if (y) *y = cy - top;
  if (width) *width = cw + left + right;
  if (height) *height = ch + top + bottom;
  return true;
}

void SetWindowCaption(int32_t handle, const std::string& caption) {
  if (SDL_Window* w = WindowFromHandle(handle)) SDL_SetWindowTitle(w, caption.c_str());
}

bool PrimaryScreenSize(int* width, int* height) {
  if (!EnsureVideo()) return false;
  SDL_Rect r;
  if (SDL_GetDisplayBounds(0, &r) != 0) return false;
  *width = r.w;
  *height = r.h;
  return true;
}

bool SetCursorPos(int x, int y) {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
  return SDL_WarpMouseGlobal(x, y) == 0;
}

bool GetCursorPos(int* x, int* y) {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) { *x = *y = 0; return false; }
  SDL_GetGlobalMouseState(x, y);
  return true;
}

// Calls are counted, not just switched: two hides need two shows before the cursor returns. The
// count starts at 0, which is visible, and it also changes before video is up, when SDL is not
// told.
int ShowCursor(bool show) {
  g_cursorCounter += show ? 1 : -1;
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(g_cursorCounter >= 0 ? SDL_ENABLE : SDL_DISABLE);
  return g_cursorCounter;
}

int MessageBox(const std::string& text, const std::string& title, int kind) {
  if (g_boxHook) return g_boxHook(text, title, kind);
  std::fprintf(stderr, "[%s] %s\n", title.c_str(), text.c_str());
  // Unattended runs: nobody would answer, so the default (first) button answers at once.
  if (DialogsDisabled()) return kind == MB_YESNO ? IDYES : IDOK;
  const char* driver = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetCurrentVideoDriver() : nullptr;
  bool headless = !driver || std::string_view(driver) == "offscreen" || std::string_view(driver) == "dummy";
  // With no display to ask on, a question gets its declining answer, the opposite of the
  // unattended case above, which is tested first.
  if (headless) return kind == MB_YESNO ? IDNO : (kind == MB_OKCANCEL ? IDCANCEL : IDOK);
  SDL_MessageBoxButtonData buttons[2];
  int count = 0;
  if (kind == MB_YESNO) {
    buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDYES, "Yes"};
    buttons[1] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDNO, "No"};
    count = 2;
  } else if (kind == MB_OKCANCEL) {
    buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDOK, "OK"};
    buttons[1] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDCANCEL, "Cancel"};
    count = 2;
  } else {
    buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDOK, "OK"};
    count = 1;
  }
  SDL_MessageBoxData data{SDL_MESSAGEBOX_INFORMATION, nullptr, title.c_str(), text.c_str(), count, buttons, nullptr};
  int answer = IDOK;
  if (SDL_ShowMessageBox(&data, &answer) != 0) return IDOK;
  return answer;
}

void SetMessageBoxHook(MessageBoxHook hook) { g_boxHook = std::move(hook); }

// Ids start at 1 and keep counting up, so removing a handler does not free its id for the next
// one. Handlers run in the order they were added.
int AddWindowHandler(int32_t windowHandle, EventHandler handler) {
  g_handlers.push_back({g_nextHandler, windowHandle, std::move(handler)});
  return g_nextHandler++;
}

int AddGlobalHandler(EventHandler handler) { return AddWindowHandler(0, std::move(handler)); }

void RemoveHandler(int id) {
  g_handlers.erase(std::remove_if(g_handlers.begin(), g_handlers.end(), [id](const HandlerEntry& h) { return h.id == id; }),
                   g_handlers.end());
}

static int32_t EventWindow(const SDL_Event& e) {
  switch (e.type) {
    case SDL_WINDOWEVENT: return static_cast<int32_t>(e.window.windowID);
    case SDL_KEYDOWN: case SDL_KEYUP: return static_cast<int32_t>(e.key.windowID);
    case SDL_MOUSEMOTION: return static_cast<int32_t>(e.motion.windowID);
    case SDL_MOUSEBUTTONDOWN: case SDL_MOUSEBUTTONUP: return static_cast<int32_t>(e.button.windowID);
    case SDL_MOUSEWHEEL: return static_cast<int32_t>(e.wheel.windowID);
    case SDL_TEXTINPUT: return static_cast<int32_t>(e.text.windowID);
    default: return -1;  // not tied to one window
  }
}

void ProcessMessages() {
  if (!SDL_WasInit(SDL_INIT_EVENTS)) return;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    int32_t win = EventWindow(e);
    // Copy: a handler may add or remove handlers.
    std::vector<HandlerEntry> handlers = g_handlers;
    for (const auto& h : handlers) {
      bool forWindow = h.window != 0 && (win == h.window || (win == -1 && e.type == SDL_QUIT));
      // A key press in window 2 reaches the handlers of window 2 and the global ones. SDL_QUIT
      // belongs to no window and goes to every handler. Since the loop runs over the copy, a
      // handler removed during an event may still be called for that event, and one added then
      // starts with the next.
      if (h.window == 0 || forWindow) h.fn(e);
    }
  }
}

}  // namespace sys
