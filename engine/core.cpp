#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <ctime>

#include "engine_object.h"
#include "graphics/window_manager.h"
#include "numeric.h"
#include "system.h"

namespace vantor {
namespace {

const char* const kHashLine = "################################################";

std::string StartedLine() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buf[96];  // room for any year the fields can hold
  std::snprintf(buf, sizeof buf, "### APPLICATION STARTED @ %04d-%02d-%02d @ %02d-%02d ###", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min);
  return buf;
}

// Tests force the device failures the start must survive.
bool ForcedFailure(const char* name) {
  const char* v = std::getenv(name);
  return v && *v && std::string_view(v) != "0";
}

SDL_Renderer* CreateRenderer(SDL_Window* window) {
  SDL_Renderer* r = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
  if (!r) r = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
  return r;
}

// Full screen is the desktop's full screen. The window also covers its display itself, since a
// desktop without a window manager ignores the full-screen request; where no window manager runs
// at all the request is not made (SDL would wait for an answer nobody gives) and the covering
// window is the full screen (`coveredByHand`).
bool ShowFullScreen(GraphicsState& g, std::string* why) {
  SDL_Window* window = g.window;
  int display = SDL_GetWindowDisplayIndex(window);
  SDL_Rect bounds;
  if (SDL_GetDisplayBounds(display < 0 ? 0 : display, &bounds) != 0) {
    *why = SDL_GetError();
    return false;
  }
  SDL_SetWindowBordered(window, SDL_FALSE);
  SDL_SetWindowPosition(window, bounds.x, bounds.y);
  SDL_SetWindowSize(window, bounds.w, bounds.h);
  SDL_ShowWindow(window);
  g.coveredByHand = !WindowManagerRuns(window);
  if (!g.coveredByHand && SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
    *why = SDL_GetError();
    return false;
  }
  SDL_RaiseWindow(window);
  return true;
}

// Back from full screen, before the window returns to its windowed place.
int LeaveFullScreen(GraphicsState& g) {
  if (g.coveredByHand) {
    g.coveredByHand = false;
    return 0;
  }
  return SDL_SetWindowFullscreen(g.window, 0);
}

// SDL falls back to a driver without a screen (offscreen, dummy) when no display can be opened;
// a program that did not ask for one would then run on unseen. Empty when there is a display.
std::string NoDisplayReason() {
  if (!sys::EnsureVideo()) return std::string("No display: ") + SDL_GetError();
  const char* driver = SDL_GetCurrentVideoDriver();
  std::string_view name = driver ? driver : "";
  if (name != "offscreen" && name != "dummy") return {};
  const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  if (asked && std::string_view(asked).find(name) != std::string_view::npos) return {};
  return "No display: none could be opened (is DISPLAY or WAYLAND_DISPLAY set?)";
}

void StorePi() {
  Module().PiValue = static_cast<float>(4.0 * std::atan(1.0));
  Module().RadValue = static_cast<float>(static_cast<double>(Module().PiValue) / 180.0);
}

}  // namespace

EngineObject::EngineObject() = default;

EngineObject::~EngineObject() {
  NoticeLostWindow(gfx);
  ReleaseGraphics();
  if (gfx.renderer) SDL_DestroyRenderer(gfx.renderer);
}

HRESULT EngineObject::get_DebugMode(VARIANT_BOOL* result) {
  if (!result) return E_POINTER;
  *result = VBool(DebugMode);
  return S_OK;
}

HRESULT EngineObject::put_DebugMode(VARIANT_BOOL value) {
  DebugMode = value != 0;
  return S_OK;
}

HRESULT EngineObject::SetDebugMode(VARIANT_BOOL TrueFalse) { return put_DebugMode(TrueFalse); }

HRESULT EngineObject::get_Version(VARIANT* result) {
  if (!result) return E_POINTER;
  VariantClear(result);
  *result = VariantFromString("Vantor Engine v0.9.23");
  return S_OK;
}

void EngineObject::PlaceWindow(int16_t width, int16_t height, bool fullScreen, bool onTop) {
  if (fullScreen) return;
  int sw = 0, sh = 0;
  sys::PrimaryScreenSize(&sw, &sh);
  int left = static_cast<int>(RoundEven((sw - width) / 2.0));
  int top = static_cast<int>(RoundEven((sh - height) / 2.0));
  sys::SetWindowPos(Module().WindowHandle, left, top, width, height, onTop);
}

HRESULT EngineObject::Vantor_Start(int32_t* hWnd, BSTR* pAppPath, float* oResWidth, float* oResHeight,
                                   VARIANT_BOOL* oFullScreen, float* oScrWidth, float* oScrHeight,
                                   VARIANT_BOOL* WinOnTop, VARIANT_BOOL* result) {
  ModuleState& m = Module();
  std::string trail;

  m.FullScreenMode = oFullScreen && *oFullScreen != 0;
  windowedPlace = WindowedPlace{};
  m.ResolutionWidth = RoundToI16(oResWidth ? *oResWidth : 800.0f);
  m.ResolutionHeight = RoundToI16(oResHeight ? *oResHeight : 600.0f);
  float scrW = oScrWidth ? *oScrWidth : 0.0f;
  float scrH = oScrHeight ? *oScrHeight : 0.0f;
  if (scrW != 0) {  // only the width is tested
    m.WindowWidth = RoundToI16(scrW);
    m.WindowHeight = RoundToI16(scrH);
  } else {
    m.WindowWidth = m.ResolutionWidth;
    m.WindowHeight = m.ResolutionHeight;
  }
  m.WindowHandle = hWnd ? *hWnd : 0;
  m.AppPath = pAppPath ? BstrToString(*pAppPath) : std::string();

  WriteLog(kHashLine);
  WriteLog(StartedLine());
  WriteLog(kHashLine);

  auto fail = [&](const std::string& why) {
    WriteLog("Error in Vantor_Start : " + why);
    std::fprintf(stderr, "vantor: Error in Vantor_Start : %s\n", why.c_str());
    if (result) *result = VARIANT_FALSE;
    return S_OK;
  };
  // Without a display nothing the engine draws can be seen: stop before anything else.
  std::string noDisplay = NoDisplayReason();
  if (!noDisplay.empty()) return fail(noDisplay);

  trail += "1, ";
  trail += "2, ";

  // Device creation: full screen first when asked, then once more windowed. The window is placed
  // only once the renderer exists, since creating one may rebuild the window at its old place.
  gfx.window = sys::WindowFromHandle(m.WindowHandle);
  gfx.windowId = gfx.window ? SDL_GetWindowID(gfx.window) : 0;
  bool windowed = true;
  for (int pass = 1; pass <= 2; ++pass) {
    windowed = !m.FullScreenMode || pass == 2;
    trail += "3, ";
    std::string why;
    if (!gfx.window) {
      why = "Invalid window handle";
    } else {
      if (gfx.renderer) { ReleaseGraphics(); SDL_DestroyRenderer(gfx.renderer); gfx.renderer = nullptr; }
      bool forced = (!windowed && ForcedFailure("VANTOR_FAIL_FULLSCREEN")) || ForcedFailure("VANTOR_FAIL_DEVICE");
      if (forced) {
        why = "Invalid call";
      } else if (!(gfx.renderer = CreateRenderer(gfx.window))) {
        why = SDL_GetError();
      } else if (!CreateBackBuffer(gfx, m.ResolutionWidth, m.ResolutionHeight, &why)) {
        // why is set
      } else if (!windowed && !ShowFullScreen(gfx, &why)) {
        // why is set
      } else if (windowed && LeaveFullScreen(gfx) != 0) {
        why = SDL_GetError();
      }
    }
    if (why.empty()) break;
    if (gfx.renderer) { ReleaseGraphics(); SDL_DestroyRenderer(gfx.renderer); gfx.renderer = nullptr; }
    if (pass == 1 && m.FullScreenMode) {
      WriteLog("DirectX Error, trying windowed mode!");
      continue;
    }
    return fail(why.empty() ? "Unknown error" : why);
  }
  if (windowed) {
    // Also after a refused full screen: the window must be seen, at the size of its frame.
    PlaceWindow(m.WindowWidth, m.WindowHeight, false, !WinOnTop || *WinOnTop != 0);
  }
  // The window's new size reaches the renderer through its events.
  SDL_PumpEvents();

  trail += "4, ";
  if (SDL_SetRenderDrawBlendMode(gfx.renderer, SDL_BLENDMODE_BLEND) != 0) return fail(SDL_GetError());
  gfx.batchOpen = false;

  trail += "5, ";
  Initilize_DxInput();
  trail += "6, ";
  Initilize_Soundcard();
  trail += "7, ";
  std::string fontError;
  if (!LoadFontMetrics(&fontError)) return fail(fontError);

  AmbientRed = AmbientGreen = AmbientBlue = 255;
  StorePi();
  trail += "DONE!";
  WriteLog("Engine Init: Step " + trail);
  if (result) *result = VARIANT_TRUE;
  return S_OK;
}

bool EngineObject::WindowIsFullScreen() {
  return NoticeLostWindow(gfx) && (gfx.coveredByHand || (SDL_GetWindowFlags(gfx.window) & SDL_WINDOW_FULLSCREEN) != 0);
}

HRESULT EngineObject::SetFullScreen(VARIANT_BOOL FullScreen, VARIANT_BOOL* result) {
  if (result) *result = VARIANT_FALSE;
  if (!NoticeLostWindow(gfx)) return S_OK;  // not started, or the window is gone
  ModuleState& m = Module();
  const bool want = FullScreen != 0;
  if (WindowIsFullScreen() != want) {
    std::string why;
    if (want) {
      WindowedPlace place;
      place.saved = sys::GetWindowRect(m.WindowHandle, &place.x, &place.y, &place.width, &place.height);
      Uint32 flags = SDL_GetWindowFlags(gfx.window);
      place.bordered = !(flags & SDL_WINDOW_BORDERLESS);
      place.onTop = (flags & SDL_WINDOW_ALWAYS_ON_TOP) != 0;
      windowedPlace = place;
      bool shown = ShowFullScreen(gfx, &why);
      if (shown && ForcedFailure("VANTOR_FAIL_FULLSCREEN")) {
        // Tests: a display that refuses once the window has been moved and resized.
        shown = false;
        why = "Invalid call";
      }
      if (!shown) {
        LeaveFullScreen(gfx);
        RestoreWindowedPlace();
      }
    } else if (LeaveFullScreen(gfx) != 0) {
      why = SDL_GetError();
    } else {
      RestoreWindowedPlace();
    }
    // The window's new size reaches the renderer through its events.
    SDL_PumpEvents();
    if (!why.empty()) WriteLog("Error in SetFullScreen() : " + why);
    m.FullScreenMode = WindowIsFullScreen();
  }
  if (result) *result = VBool(WindowIsFullScreen() == want);
  return S_OK;
}

void EngineObject::RestoreWindowedPlace() {
  ModuleState& m = Module();
  if (!windowedPlace.saved) {
    // Started in full screen: the window a windowed start would have made.
    SDL_SetWindowBordered(gfx.window, SDL_TRUE);
    PlaceWindow(m.WindowWidth, m.WindowHeight, false, false);
    return;
  }
  SDL_SetWindowBordered(gfx.window, windowedPlace.bordered ? SDL_TRUE : SDL_FALSE);
  sys::SetWindowPos(m.WindowHandle, windowedPlace.x, windowedPlace.y, windowedPlace.width, windowedPlace.height, windowedPlace.onTop);
}

HRESULT EngineObject::IsFullScreen(VARIANT_BOOL* result) {
  if (!result) return E_POINTER;
  *result = VBool(WindowIsFullScreen());
  return S_OK;
}

HRESULT EngineObject::Vantor_Start_OnlySound(int32_t* hWnd, BSTR* pAppPath, VARIANT_BOOL* result) {
  ModuleState& m = Module();
  m.WindowHandle = hWnd ? *hWnd : 0;
  m.AppPath = pAppPath ? BstrToString(*pAppPath) : std::string();
  WriteLog(kHashLine);
  WriteLog(StartedLine());
  WriteLog("### USING ONLY SOUND ENGINE                  ###");
  WriteLog(kHashLine);
  Initilize_Soundcard();
  StorePi();
  if (result) *result = VARIANT_TRUE;
  return S_OK;
}

HRESULT EngineObject::Vantor_Unload() {
  WriteLog("APPLICATION ENDED");
  NoticeLostWindow(gfx);
  ReleaseInput();
  ReleaseSound();
  ReleaseFonts();
  ReleaseGraphics();
  if (gfx.renderer) {
    SDL_DestroyRenderer(gfx.renderer);
    gfx.renderer = nullptr;
  }
  gfx.window = nullptr;
  gfx.coveredByHand = false;
  return S_OK;
}

HRESULT EngineObject::SetMousePos(int32_t* posX, int32_t* posY) {
  int32_t x = posX ? *posX : 0, y = posY ? *posY : 0;
  ModuleState& m = Module();
  int sx = x, sy = y;
  // Full screen: the 800 x 600 screen of the game is letterboxed on the desktop.
  if (m.FullScreenMode && NoticeLostWindow(gfx)) {
    int wx = 0, wy = 0, px = 0, py = 0;
    BackBufferToWindow(gfx, static_cast<float>(x), static_cast<float>(y), &px, &py);
    SDL_GetWindowPosition(gfx.window, &wx, &wy);
    sx = wx + px;
    sy = wy + py;
  }
  sys::SetCursorPos(sx, sy);
  m.LastMouse.X = x;
  m.LastMouse.Y = y;
  return S_OK;
}

HRESULT EngineObject::SetMouseHide(VARIANT_BOOL* cShow) {
  if (IsDebugMode()) return S_OK;
  bool hide = !cShow || *cShow != 0;
  sys::ShowCursor(!hide);
  return S_OK;
}

}  // namespace vantor
