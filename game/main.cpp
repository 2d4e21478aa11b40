// Program entry, the main loop, the world clock and the shutdown.
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

#include <cstdio>
#include <cstring>

#include "clock.h"
#include "engine_api.h"
#include "frame_input.h"
#include "heap.h"
#include "main_loop.h"
#include "pause.h"
#include "places.h"
#include "profile.h"
#include "random.h"
#include "replay.h"
#include "settings.h"
#include "state.h"
#include "state_hash.h"
#include "steps.h"
#include "system.h"

namespace {
int32_t g_window = 0;
int g_closeHandler = 0;
uint64_t g_framesPlayed = 0;
bool g_focusLost = false;
bool g_fast = false;
bool g_cursorHidden = false;  // hidden by the game: while it fills the screen
void (*g_frameHook)() = nullptr;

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

void OnWindowEvent(const SDL_Event& e) {
  bool close = e.type == SDL_QUIT || (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE);
  // Leaving the window pauses a live game (a replay plays on).
  if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_FOCUS_LOST && !replay::Replaying())
    g_focusLost = true;
  if (close) {
    int16_t cancel = 0;
    OnUnload(&cancel);
  }
}

void UpdateClock() {
  float now = static_cast<float>(GameTicks());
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
  now = static_cast<float>(GameTicks());
  if (static_cast<double>(G.LastHalfMinuteTick) + Profile.BossPeriodMs < static_cast<double>(now)) {
    G.HalfMinuteFlag = true;
    G.LastHalfMinuteTick = now;
    if (Profile.Clock == ClockRule::ChancePerSecond && G.ZombiesAlive + 1 >= G.ZombieMax) {
      G.ZombieMax += 1;
      GrowZombies(static_cast<int>(G.ZombieMax));
    }
  }
}

namespace {

// The cursor hides while the game fills the screen, shown again in a window.
void HideCursorWhileFullScreen(bool fullScreen) {
  if (fullScreen == g_cursorHidden) return;
  eng::SetMouseHide(fullScreen);
  g_cursorHidden = fullScreen;
}

// The player's keys outside the game's own key step: pause, the window switch, and leaving a replay.
void ReadPlayerControls() {
  input::PollPads();
  // F11 switches on the pause screen too, except while it waits for a key to bind.
  const bool binding = pausing::Active() && pausing::CurrentScreen() == pausing::Screen::Waiting;
  if (!binding && eng::GetKeyPressed(DIK_F11) && eng::HasEngine2()) SetFullScreenMode(!eng::IsFullScreen());
  if (pausing::Active()) return;  // the pause screen reads its own keys
  const Bindings& b = input::CurrentBindings();
  const int p = static_cast<int>(Action::Pause);
  const bool pauseKey = eng::GetKeyPressed(b.keys[p]) | eng::GetKeyPressed(DIK_PAUSE) | input::PadPressed(b.pad[p]);
  if (replay::Replaying() && eng::GetKeyPressed(DIK_ESCAPE)) G.Running = false;
  if (pauseKey || g_focusLost) pausing::Begin();
  g_focusLost = false;
}

}  // namespace

void SetFrameHookForTest(void (*hook)()) { g_frameHook = hook; }

void SetFullScreenMode(bool on) {
  if (eng::HasEngine2()) {
    eng::SetFullScreen(on);
    on = eng::IsFullScreen();
    HideCursorWhileFullScreen(on);
  }
  CurrentSettings().windowed = !on;
  SettingsChanged();
}

void RunFrame() {
  if (g_frameHook) g_frameHook();
  ReadPlayerControls();
  if (pausing::Active()) {
    pausing::Frame();
    sys::ProcessMessages();
    return;
  }
  // Fast replays show one frame a second of play.
  if (g_fast) eng::SetDrawing(g_framesPlayed % 49 == 0);
  ++g_framesPlayed;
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

namespace {

struct Options {
  std::string record, replay;
  bool fast = false;
};

void Usage(FILE* to) {
  std::fprintf(to,
               "Usage: %s [--record FILE | --replay FILE [--fast]]\n"
               "  --record FILE  play, and keep the game in FILE to be played again\n"
               "  --replay FILE  play the game kept in FILE again, frame for frame\n"
               "  --fast         with --replay: no frame limit, one frame in 49 drawn\n",
               sys::ProgramName().c_str());
}

// 0 to play, else the exit status.
int ParseOptions(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if ((a == "--record" || a == "--replay") && i + 1 < argc) {
      (a == "--record" ? o.record : o.replay) = argv[++i];
    } else if (a == "--fast") {
      o.fast = true;
    } else if (a == "--help" || a == "-h") {
      Usage(stdout);
      return -1;
    } else {
      std::fprintf(stderr, "%s: %s\n", sys::ProgramName().c_str(),
                   a == "--record" || a == "--replay" ? (a + " needs a file name").c_str()
                                                      : ("unknown option " + a).c_str());
      Usage(stderr);
      return 2;
    }
  }
  if (!o.record.empty() && !o.replay.empty()) {
    std::fprintf(stderr, "%s: --record and --replay cannot go together\n", sys::ProgramName().c_str());
    return 2;
  }
  if (o.fast && o.replay.empty()) {
    std::fprintf(stderr, "%s: --fast goes with --replay\n", sys::ProgramName().c_str());
    return 2;
  }
  return 0;
}

}  // namespace

int GameMain(int argc, char** argv) {
  sys::PrepareHeap();  // most of what the game keeps is allocated in the next second
  Options o;
  if (int status = ParseOptions(argc, argv, o)) return status < 0 ? 0 : status;
  std::string error;
  if (!o.replay.empty() && !replay::StartReplay(o.replay, &error)) {
    std::fprintf(stderr, "%s: %s: %s\n", sys::ProgramName().c_str(), o.replay.c_str(), error.c_str());
    return 2;
  }
  if (!o.record.empty() && !replay::StartRecording(o.record, &error)) {
    std::fprintf(stderr, "%s: %s: %s\n", sys::ProgramName().c_str(), o.record.c_str(), error.c_str());
    return 2;
  }
  g_fast = o.fast;
  CurrentSettings() = LoadSettings(SettingsPath());
  input::CurrentBindings() = CurrentSettings().bindings;

  const int status = GameMain();

  if (!replay::Recording() && !replay::Replaying()) return status;
  G.Running = false;  // the game has ended, however its last frame went
  const uint64_t hash = HashGameState();
  int result = status;
  if (replay::Recording() && !replay::SaveRecording(hash, &error)) {
    std::fprintf(stderr, "%s: %s: %s\n", sys::ProgramName().c_str(), o.record.c_str(), error.c_str());
    result = 1;
  }
  if (replay::Replaying()) {
    if (!replay::ReplayFault().empty()) {
      std::fprintf(stderr, "%s: %s: %s\n", sys::ProgramName().c_str(), o.replay.c_str(), replay::ReplayFault().c_str());
      result = 2;
    } else if (hash != replay::RecordedEndHash()) {
      std::fprintf(stderr, "%s: %s: the game ended in another state than when it was recorded\n",
                   sys::ProgramName().c_str(), o.replay.c_str());
      result = 1;
    }
  }
  std::printf("%s\n", EndLine(g_framesPlayed).c_str());
  std::fflush(stdout);
  return result;
}

int GameMain() {
  // The design-time window; the engine sizes and places it. Without a display there is none, and
  // the engine's start says so in its log.
  if (sys::EnsureVideo())
    g_window = sys::CreateAppWindow("Karvola", 250, 189, SDL_WINDOW_SKIP_TASKBAR | SDL_WINDOW_HIDDEN);
  g_closeHandler = sys::AddWindowHandler(g_window, OnWindowEvent);

  std::string appPath = sys::ApplicationFolder();
  // A game nobody can see is no game: a failed start ends it (the engine logged why).
  auto start = [&](bool fullScreen) {
    if (!eng::VantorStart(g_window, appPath, fullScreen)) GameFatal("the engine could not start the display", E_FAIL);
  };
  // The player's window mode, unless the environment asks for a window.
  if (IsDevEnvironment() || CurrentSettings().windowed) {
    start(false);
  } else {
    if (SDL_Window* w = sys::WindowFromHandle(g_window)) SDL_SetWindowBordered(w, SDL_FALSE);
    start(true);
    eng::SetMousePos(800, 600);
    HideCursorWhileFullScreen(true);
  }
  sys::SetWindowCaption(g_window, Profile.Caption);

  LoadTextures();
  LoadFonts();
  eng::SetFPSLimit(g_fast ? 0 : Profile.FpsLimit);
  SetStartValues();
  G.Running = true;

  while (G.Running && !replay::ReplayOver()) RunFrame();
  eng::SetDrawing(true);

  UnloadTextures();
  eng::SetMouseHide(false);
  g_cursorHidden = false;
  eng::VantorUnload();
  ReleaseEngineObjects();
  sys::RemoveHandler(g_closeHandler);
  sys::DestroyAppWindow(g_window);
  SDL_Quit();
  return 0;
}
