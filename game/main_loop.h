// Entry, frame and window-close handling, reachable from tests.
#pragma once
#include <cstdint>

bool IsDevEnvironment();
void OnUnload(int16_t* cancel);  // the window's close request
void RunFrame();                 // one pass of the main loop
int GameMain();                  // start-up, loop, shutdown
