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
      G.ZombieMax += 1.0f / 21.0f;
      GrowZombies(static_cast<int>(std::nearbyint(static_cast<double>(G.ZombieMax) + 1)));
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
  if (!sys::EnsureVideo()) {
    std::string why = SDL_GetError();
    GameFatal("cannot start the display: " + why, E_FAIL);
  }
  // The design-time window; the engine sizes and places it.
  g_window = sys::CreateAppWindow("Karvola", 250, 189, SDL_WINDOW_SKIP_TASKBAR | SDL_WINDOW_HIDDEN);
  if (!g_window) GameFatal(std::string("cannot create the window: ") + SDL_GetError(), E_FAIL);
  g_closeHandler = sys::AddWindowHandler(g_window, [](const SDL_Event& e) {
    bool close = e.type == SDL_QUIT || (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE);
    if (close) {
      int16_t cancel = 0;
      OnUnload(&cancel);
    }
  });

  std::string appPath = sys::ProgramFolder();
  if (IsDevEnvironment()) {
    eng::VantorStart(g_window, appPath, false);
  } else {
    SDL_SetWindowBordered(sys::WindowFromHandle(g_window), SDL_FALSE);
    eng::VantorStart(g_window, appPath, true);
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
