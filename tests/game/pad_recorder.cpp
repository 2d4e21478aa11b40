// The game played by a scripted pad: the program is the game itself (the same code and options,
// GameMain) with SDL virtual joysticks attached in its process and moved frame by frame. Run
// with --record FILE from an application folder (the engine library and textures beside it), it
// leaves a recording of a game played with pads only, which the real program replays.
//
// The script drives with the stick and the d-pad, fires, drops a bomb, turbo, hand brake, takes a
// screenshot, plugs a second pad in and out, pauses and resumes with Start, and quits with Back
// pressed twice. The exit status is the game's, or 3 when the game did not go as scripted.
#include <SDL.h>

#include <cstdio>
#include <memory>

#include "main_loop.h"
#include "pause.h"
#include "state.h"
#include "virtual_pad.h"

namespace {

using kvtest::VirtualPad;

std::unique_ptr<VirtualPad> g_one, g_two;
int g_frame = 0;        // passes of the main loop so far
bool g_paused = false;  // the pause showed while Start had paused it
bool g_overran = false;
std::string g_fault;

constexpr int kQuitBy = 520;  // the frame Back twice should have ended the game by

bool In(int from, int to) { return g_frame >= from && g_frame < to; }

void Check(VirtualPad& p) {
  if (!p.ok() && g_fault.empty()) g_fault = p.error();
}

// Sets every control of the first pad (and the second while it is plugged) for this frame. The
// game sees it at the next frame: the engine takes its snapshot when the frame is presented.
void Script() {
  VirtualPad& one = *g_one;
  one.Axis(SDL_CONTROLLER_AXIS_LEFTY, In(10, 150) ? -32768 : In(350, 420) ? 32767 : 0);
  one.Axis(SDL_CONTROLLER_AXIS_LEFTX, In(60, 110) ? 20000 : 0);
  one.Button(SDL_CONTROLLER_BUTTON_A, In(20, 100));
  one.Button(SDL_CONTROLLER_BUTTON_B, In(100, 102));
  one.Button(SDL_CONTROLLER_BUTTON_DPAD_UP, In(150, 300));
  one.Axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, In(160, 200) ? 32767 : 0);
  one.Button(SDL_CONTROLLER_BUTTON_X, In(200, 215));
  one.Button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, In(180, 230));
  one.Button(SDL_CONTROLLER_BUTTON_Y, In(260, 262));
  one.Button(SDL_CONTROLLER_BUTTON_START, In(310, 312) || In(340, 342));
  one.Button(SDL_CONTROLLER_BUTTON_BACK, In(430, 432) || In(440, 442));
  Check(one);

  if (g_frame == 230) g_two = std::make_unique<VirtualPad>("Script Pad Two");
  if (g_two) {
    g_two->Axis(SDL_CONTROLLER_AXIS_LEFTX, In(232, 300) ? -32768 : 0);
    g_two->Button(SDL_CONTROLLER_BUTTON_A, In(232, 300));
    Check(*g_two);
    if (g_frame == 300) g_two->Unplug();
  }
  if (In(320, 340) && pausing::Active()) g_paused = true;
  if (In(345, 346) && pausing::Active() && g_fault.empty()) g_fault = "Start did not end the pause";
  if (g_frame >= kQuitBy) {
    g_overran = true;
    G.Running = false;
  }
  ++g_frame;
}

}  // namespace

int main(int argc, char** argv) {
  // Whether the window has the input focus or not, the pads are read.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) {
    std::fprintf(stderr, "pad recorder: %s\n", SDL_GetError());
    return 3;
  }
  g_one = std::make_unique<VirtualPad>("Script Pad One");
  if (!g_one->ok()) {
    std::fprintf(stderr, "pad recorder: %s\n", g_one->error().c_str());
    return 3;
  }
  SetFrameHookForTest(Script);
  const int status = GameMain(argc, argv);
  // GameMain quit SDL, which closed and detached the virtual joysticks already.
  g_one->Forget();
  if (g_two) g_two->Forget();
  g_one.reset();
  g_two.reset();
  if (!g_fault.empty()) std::fprintf(stderr, "pad recorder: %s\n", g_fault.c_str());
  if (g_overran) std::fprintf(stderr, "pad recorder: Back pressed twice did not end the game\n");
  if (!g_paused) std::fprintf(stderr, "pad recorder: Start did not pause the game\n");
  if (status == 0 && (!g_fault.empty() || g_overran || !g_paused)) return 3;
  return status;
}
