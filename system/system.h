// The operating-system services the kit's Windows heritage expects, on SDL and POSIX.
// Built as one shared library so the state that stands for the system's (window handlers,
// the cursor show counter, the replaceable clock and message boxes) exists once per process.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace sys {

// ---- time
uint32_t GetTickCount();              // milliseconds since the clock's start
int64_t QueryPerformanceCounter();    // raw high-resolution counter
int64_t QueryPerformanceFrequency();  // counts per second
void Sleep(uint32_t milliseconds);
// Sleeps until the high-resolution counter reaches `counter` (at once when it has), with the
// kernel's fine-grained absolute sleep; may wake a little late, never early. A replaced clock
// sleeps through its own sleep, in whole milliseconds rounded down.
void SleepUntil(int64_t counter);

// Tests replace the clock: any member left null keeps the real one. Pass nullptr to restore.
struct Clock {
  std::function<uint32_t()> ticks;
  std::function<int64_t()> counter;
  std::function<int64_t()> frequency;
  std::function<void(uint32_t)> sleep;
  std::function<void(int64_t)> sleepUntil;  // SleepUntil's absolute sleep on the counter
};
void SetClock(const Clock* clock);

// ---- paths
// A backslash in a name given to the kit is a folder separator.
std::string NativePath(std::string_view name);
// Absolute when it starts with '/', and only then: a leading backslash is not a root, as on the
// platform the kit comes from, where only a drive letter makes a name absolute.
bool IsAbsolutePath(std::string_view name);
// `name` as given when absolute, else `base` + "/" + `name` with any leading backslashes of
// `name` dropped ("\sub\p.bmp" is "sub/p.bmp" under `base`); backslashes become slashes.
// An empty `base` is the current folder.
std::string ResolvePath(std::string_view base, std::string_view name);
// Full file name of the running program, and its folder (no trailing slash).
std::string ModuleFileName();
std::string ProgramFolder();

// ---- windows (a window handle is the SDL window id)
bool EnsureVideo();  // SDL video and events up; false with SDL_GetError() when not possible
int32_t CreateAppWindow(const std::string& caption, int width, int height, uint32_t sdlFlags);
SDL_Window* WindowFromHandle(int32_t handle);
void DestroyAppWindow(int32_t handle);
// Outer position and size in screen pixels; topmost or not; shows the window.
bool SetWindowPos(int32_t handle, int x, int y, int width, int height, bool topmost);
bool GetWindowRect(int32_t handle, int* x, int* y, int* width, int* height);
void SetWindowCaption(int32_t handle, const std::string& caption);
bool PrimaryScreenSize(int* width, int* height);

// ---- cursor
bool SetCursorPos(int x, int y);  // screen position
bool GetCursorPos(int* x, int* y);
// One step of the show counter; the cursor shows while the counter is >= 0. Returns the counter.
int ShowCursor(bool show);

// ---- message boxes
enum MessageBoxKind { MB_OK = 0, MB_OKCANCEL = 1, MB_YESNO = 4 };
enum MessageBoxAnswer { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };
using MessageBoxHook = std::function<int(const std::string& text, const std::string& title, int kind)>;
// Shows the box (SDL's, or stderr when there is no display) unless a hook is set. With
// VANTOR_NO_DIALOGS=1 the text goes to stderr and the default (first) button answers at once.
int MessageBox(const std::string& text, const std::string& title, int kind = MB_OK);
void SetMessageBoxHook(MessageBoxHook hook);  // empty hook restores the real boxes

// ---- message processing
using EventHandler = std::function<void(const SDL_Event&)>;
// Handlers for one window get the events that carry its id; a quit request goes to every window
// handler. Global handlers get every event. Returns an id for RemoveHandler.
int AddWindowHandler(int32_t windowHandle, EventHandler handler);
int AddGlobalHandler(EventHandler handler);
void RemoveHandler(int id);
// Takes every pending event and hands it to the handlers.
void ProcessMessages();

}  // namespace sys
