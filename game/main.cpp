// Program entry, the main loop, the world clock and the shutdown.
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

#include "engine_api.h"
#include "main_loop.h"
#include "profile.h"
#include "random.h"
#include "state.h"
#include "steps.h"
#include "places.h"
#include "system.h"

namespace {
int32_t g_window = 0;
int g_closeHandler = 0;

bool DebuggerAttached() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("TracerPid:", 0) == 0) return std::atoi(line.c_str() + 10) != 0;
  return false;
}
}  // namespace

bool IsDevEnvironment() {
  const char* v = std::getenv("KARVOLA_WINDOWED");
  if (v && *v && std::string(v) != "0") return true;
  return DebuggerAttached();
}

void OnUnload(int16_t* cancel) {
  if (G.Running) {
    *cancel = 1;  // the window stays; the loop ends after this frame
    G.Running = false;
  }
}

void UpdateClock() {
  float now = static_cast<float>(sys::GetTickCount());
  if (static_cast<double>(G.LastSecondTick) + 1000 < static_cast<double>(now)) {
    G.LastSecondTick = now;
    G.PlayTime += 1;
    if (Profile.Clock == ClockRule::ChancePerSecond) {
      if (std::floor(Rnd() * 8) == 2) {
        G.ZombieMax += 1;
        GrowZombies(static_cast<int>(G.ZombieMax));
      }
    } else {
      // The array follows ZombieMax both ways: after the bookkeeping lowers it, the slots above go.
      G.ZombieMax += 1.0f / 21.0f;
      ResizeZombies(static_cast<int>(std::nearbyint(static_cast<double>(G.ZombieMax) + 1)));
    }
  }
  if (G.LastHalfMinuteTick == 0) G.HalfMinuteFlag = true;
  now = static_cast<float>(sys::GetTickCount());
  if (static_cast<double>(G.LastHalfMinuteTick) + Profile.BossPeriodMs < static_cast<double>(now)) {
    G.HalfMinuteFlag = true;
    G.LastHalfMinuteTick = now;
    if (Profile.Clock == ClockRule::ChancePerSecond && G.ZombiesAlive + 1 >= G.ZombieMax) {
      G.ZombieMax += 1;
      GrowZombies(static_cast<int>(G.ZombieMax));
    }
  }
}

void RunFrame() {
  if (Profile.DebugCounter) G.LoopCount = 0;
  ReadKeyboard();
  UpdateClock();
  DriveCar();
  UpdateCheckpoint();
  UpdateZombies();
  UpdateCamera();
  MoveScorePopups();
  DrawFrame();
  sys::ProcessMessages();
}

int GameMain() {
  // The design-time window; the engine sizes and places it. Without a display there is none, and
  // the engine's start says so in its log.
  if (sys::EnsureVideo())
    g_window = sys::CreateAppWindow("Karvola", 250, 189, SDL_WINDOW_SKIP_TASKBAR | SDL_WINDOW_HIDDEN);
  g_closeHandler = sys::AddWindowHandler(g_window, [](const SDL_Event& e) {
    bool close = e.type == SDL_QUIT || (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE);
    if (close) {
      int16_t cancel = 0;
      OnUnload(&cancel);
    }
  });

  std::string appPath = sys::ApplicationFolder();
  // A game nobody can see is no game: a failed start ends it (the engine logged why).
  auto start = [&](bool fullScreen) {
    if (!eng::VantorStart(g_window, appPath, fullScreen)) GameFatal("the engine could not start the display", E_FAIL);
  };
  if (IsDevEnvironment()) {
    start(false);
  } else {
    if (SDL_Window* w = sys::WindowFromHandle(g_window)) SDL_SetWindowBordered(w, SDL_FALSE);
    start(true);
    eng::SetMousePos(800, 600);
    eng::SetMouseHide(true);
  }
  sys::SetWindowCaption(g_window, Profile.Caption);

  LoadTextures();
  LoadFonts();
  eng::SetFPSLimit(Profile.FpsLimit);
  SetStartValues();
  G.Running = true;

  while (G.Running) RunFrame();

  UnloadTextures();
  eng::SetMouseHide(false);
  eng::VantorUnload();
  ReleaseEngineObjects();
  sys::RemoveHandler(g_closeHandler);
  sys::DestroyAppWindow(g_window);
  SDL_Quit();
  return 0;
}
