// The pause: the world stops (no step of the game runs and the play time stands still), the last
// frame stays on the screen, dimmed, under a small menu driven by the arrows, Enter and Escape or
// by a pad: Resume, Full screen, Effects volume, Music volume, Keys (every binding, each changed
// by pressing the new key or button) and Quit.
#pragma once

#include <string>

namespace pausing {

enum class Screen { Menu, Keys, Waiting };
enum MenuItem { kResume, kFullScreen, kEffects, kMusic, kKeys, kQuit, kMenuItems };

bool Active();
void Begin();
void End();
// One frame of the pause screen: its keys, then its drawing and the frame's presentation.
void Frame();

// What the screen shows (tests look at it).
Screen CurrentScreen();
int Selected();
std::string Message();

}  // namespace pausing
