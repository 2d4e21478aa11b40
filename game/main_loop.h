// Entry, frame and window-close handling, reachable from tests.
#pragma once
#include <SDL.h>

#include <cstdint>

bool IsDevEnvironment();
void OnUnload(int16_t* cancel);  // the window's close request
void OnWindowEvent(const SDL_Event& e);  // closing, and losing the focus (which pauses)
void RunFrame();                 // one pass of the main loop
// Tests: called at the start of every pass of the main loop, paused or not (nullptr: none).
void SetFrameHookForTest(void (*hook)());
// Full screen or a window, as F11 and the pause menu switch it: kept in the settings, and the
// cursor hidden while the game fills the screen. Without the engine's window switch only the
// settings change (for the next start).
void SetFullScreenMode(bool on);
int GameMain();                  // start-up, loop, shutdown
// The program: its options (recording, replaying), the settings, then GameMain. Returns the
// exit status.
int GameMain(int argc, char** argv);
