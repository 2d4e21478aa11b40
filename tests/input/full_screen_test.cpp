// The full-screen switch of a running engine: the window covers the screen and comes back to its
// windowed place and size; the back buffer keeps its size. Runs headless (SDL's offscreen video)
// and once more in a real X server (Xvfb), where the cursor is also placed through the letterbox.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>

#include <filesystem>
#include <string>

#include "engine2_rig.h"

namespace {

namespace fs = std::filesystem;
using kvtest::Engine2Rig;
using kvtest::Via;

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Rect&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Rect& r) {
  return o << r.x << "," << r.y << " " << r.w << "x" << r.h;
}

Rect WindowRect(int32_t window) {
  SDL_PumpEvents();
  Rect r;
  EXPECT_TRUE(sys::GetWindowRect(window, &r.x, &r.y, &r.w, &r.h));
  return r;
}

Rect Screen() {
  SDL_Rect b{};
  EXPECT_EQ(SDL_GetDisplayBounds(0, &b), 0) << SDL_GetError();
  return {b.x, b.y, b.w, b.h};
}

bool OnX11() {
  const char* d = SDL_GetCurrentVideoDriver();
  return d && std::string(d) == "x11";
}

// The size of the screenshot SaveScreenshot writes into the application folder: the back buffer's.
Rect ShotSize(_Engine2* engine, const fs::path& app) {
  for (const auto& f : fs::directory_iterator(app))
    if (f.path().extension() == ".bmp") fs::remove(f.path());
  EXPECT_EQ(engine->SaveScreenshot(), S_OK);
  for (const auto& f : fs::directory_iterator(app))
    if (f.path().extension() == ".bmp") {
      SDL_Surface* s = SDL_LoadBMP(f.path().c_str());
      if (!s) break;
      Rect r{0, 0, s->w, s->h};
      SDL_FreeSurface(s);
      return r;
    }
  ADD_FAILURE() << "no screenshot";
  return {};
}

class FullScreen : public testing::TestWithParam<Via> {};

TEST_P(FullScreen, NotBeforeStartNorAfterUnload) {
  Engine2Rig rig(GetParam(), /*start=*/false);
  ASSERT_TRUE(rig.ready());
  Rect before = WindowRect(rig.window());
  EXPECT_FALSE(rig.IsFullScreen());
  EXPECT_FALSE(rig.SetFullScreen(true));
  EXPECT_FALSE(rig.IsFullScreen());
  EXPECT_FALSE(rig.SetFullScreen(false));
  EXPECT_EQ(WindowRect(rig.window()), before);
  EXPECT_FALSE(SDL_GetWindowFlags(rig.sdlWindow()) & SDL_WINDOW_FULLSCREEN);

  int32_t window = rig.window();
  kvtest::TempFolder app("fs-app");
  VARIANT_BOOL started = VARIANT_FALSE;
  kvtest::StartEngine(rig.engine(), window, app.path(), 320, 240, false, false, started);
  ASSERT_TRUE(started);
  EXPECT_TRUE(rig.SetFullScreen(true));
  EXPECT_EQ(rig.engine()->Vantor_Unload(), S_OK);
  EXPECT_FALSE(rig.IsFullScreen());
  EXPECT_FALSE(rig.SetFullScreen(false));
}

TEST_P(FullScreen, SwitchesToTheScreenAndBack) {
  kvtest::TempFolder app("fs-app");
  Engine2Rig rig(GetParam(), /*start=*/false);
  ASSERT_TRUE(rig.ready());
  int32_t window = rig.window();
  VARIANT_BOOL started = VARIANT_FALSE;
  kvtest::StartEngine(rig.engine(), window, app.path(), 320, 240, false, false, started);
  ASSERT_TRUE(started);
  // Moved from where the start put it, as a player would.
  ASSERT_TRUE(sys::SetWindowPos(window, 40, 30, 400, 300, false));
  const Rect windowed = WindowRect(window);
  ASSERT_EQ(windowed.w, 400);
  EXPECT_FALSE(rig.IsFullScreen());
  EXPECT_EQ(ShotSize(rig.engine(), app.path()), (Rect{0, 0, 320, 240}));

  // Asking for the mode it is in changes nothing.
  EXPECT_TRUE(rig.SetFullScreen(false));
  EXPECT_EQ(WindowRect(window), windowed);

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    EXPECT_TRUE(rig.SetFullScreen(true));
    EXPECT_TRUE(rig.IsFullScreen());
    // SDL is asked only where a window manager could answer: not in the X server these tests
    // start, which runs none (the case below gives it one).
    EXPECT_EQ(bool(SDL_GetWindowFlags(rig.sdlWindow()) & SDL_WINDOW_FULLSCREEN), !OnX11());
    EXPECT_EQ(WindowRect(window), Screen());
    EXPECT_TRUE(rig.SetFullScreen(true));
    EXPECT_EQ(WindowRect(window), Screen());
    rig.Frame();
    EXPECT_EQ(ShotSize(rig.engine(), app.path()), (Rect{0, 0, 320, 240})) << "the back buffer keeps its size";

    EXPECT_TRUE(rig.SetFullScreen(false));
    EXPECT_FALSE(rig.IsFullScreen());
    EXPECT_FALSE(SDL_GetWindowFlags(rig.sdlWindow()) & SDL_WINDOW_FULLSCREEN);
    EXPECT_EQ(WindowRect(window), windowed);
    rig.Frame();
    EXPECT_EQ(ShotSize(rig.engine(), app.path()), (Rect{0, 0, 320, 240}));
  }
}

TEST_P(FullScreen, StartedFullScreenLeavesToTheWindowedStartsPlace) {
  kvtest::TempFolder app("fs-app");
  Engine2Rig rig(GetParam(), /*start=*/false);
  ASSERT_TRUE(rig.ready());
  int32_t window = rig.window();
  VARIANT_BOOL started = VARIANT_FALSE;
  kvtest::StartEngine(rig.engine(), window, app.path(), 320, 240, /*fullScreen=*/true, false, started);
  ASSERT_TRUE(started);
  EXPECT_TRUE(rig.IsFullScreen());
  EXPECT_EQ(WindowRect(window), Screen());

  EXPECT_TRUE(rig.SetFullScreen(false));
  EXPECT_FALSE(rig.IsFullScreen());
  const Rect s = Screen();
  // Centred on the screen at the size a windowed start gives it.
  Rect r = WindowRect(window);
  EXPECT_EQ(r.w, 320);
  EXPECT_EQ(r.h, 240);
  EXPECT_NEAR(r.x, s.x + (s.w - 320) / 2, 1);
  EXPECT_NEAR(r.y, s.y + (s.h - 240) / 2, 1);

  EXPECT_TRUE(rig.SetFullScreen(true));
  EXPECT_EQ(WindowRect(window), Screen());
}

// A display that refuses leaves the window where it was, says so in the log and answers false.
TEST_P(FullScreen, RefusedSwitchLeavesTheWindowAsItWas) {
  Engine2Rig rig(GetParam(), true);
  ASSERT_TRUE(rig.ready());
  ASSERT_TRUE(sys::SetWindowPos(rig.window(), 40, 30, 400, 300, false));
  const Rect windowed = WindowRect(rig.window());
  setenv("VANTOR_FAIL_FULLSCREEN", "1", 1);
  EXPECT_FALSE(rig.SetFullScreen(true));
  unsetenv("VANTOR_FAIL_FULLSCREEN");
  EXPECT_FALSE(rig.IsFullScreen());
  EXPECT_FALSE(SDL_GetWindowFlags(rig.sdlWindow()) & SDL_WINDOW_FULLSCREEN);
  EXPECT_EQ(WindowRect(rig.window()), windowed);
  EXPECT_NE(kvtest::ReadFile(rig.app() / "log.txt").find("Error in SetFullScreen() : Invalid call"), std::string::npos);
  // Refused once is not refused for good.
  EXPECT_TRUE(rig.SetFullScreen(true));
  EXPECT_EQ(WindowRect(rig.window()), Screen());
}

// Full screen: the game's 320 x 240 screen is letterboxed on the desktop and the cursor is placed
// through the letterbox; back in the window, straight in the window.
TEST_P(FullScreen, CursorFollowsTheMode) {
  if (!OnX11()) GTEST_SKIP() << "the cursor is placed only on a real display";
  kvtest::TempFolder app("fs-app");
  Engine2Rig rig(GetParam(), /*start=*/false, false, 320, 240, /*hidden=*/false);
  ASSERT_TRUE(rig.ready());
  int32_t window = rig.window();
  VARIANT_BOOL started = VARIANT_FALSE;
  kvtest::StartEngine(rig.engine(), window, app.path(), 320, 240, false, false, started);
  ASSERT_TRUE(started);
  ASSERT_TRUE(rig.SetFullScreen(true));
  const Rect s = Screen();
  int32_t x = 160, y = 120;
  EXPECT_EQ(rig.engine()->SetMousePos(&x, &y), S_OK);
  SDL_PumpEvents();
  int cx = 0, cy = 0;
  SDL_GetGlobalMouseState(&cx, &cy);
  EXPECT_NEAR(cx, s.x + s.w / 2, 2);
  EXPECT_NEAR(cy, s.y + s.h / 2, 2);

  ASSERT_TRUE(rig.SetFullScreen(false));
  x = 10, y = 20;
  EXPECT_EQ(rig.engine()->SetMousePos(&x, &y), S_OK);
  SDL_PumpEvents();
  SDL_GetGlobalMouseState(&cx, &cy);
  EXPECT_EQ(cx, 10);  // SetMousePos places a windowed cursor in screen pixels, as it always did
  EXPECT_EQ(cy, 20);
}

// A window manager announces itself on the root window: _NET_SUPPORTING_WM_CHECK names a window
// whose own property names it again. The engine asks SDL for full screen only when one does; with
// none (or one that ended and left its root property behind) nobody would answer SDL's request,
// and the window covering the screen is the full screen. Either way the engine says full screen
// and the window covers the screen, and comes back.
TEST_P(FullScreen, AsksTheWindowManagerOnlyWhereOneRuns) {
  kvtest::TempFolder app("fs-app");
  Engine2Rig rig(GetParam(), /*start=*/false);
  ASSERT_TRUE(rig.ready());
  if (!OnX11()) GTEST_SKIP() << "window managers are asked only on an X display";
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  ASSERT_TRUE(SDL_GetWindowWMInfo(rig.sdlWindow(), &info)) << SDL_GetError();
  Display* d = info.info.x11.display;
  const Window root = XDefaultRootWindow(d);
  const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
  auto name = [&](Window on, Window named) {
    XChangeProperty(d, on, check, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&named), 1);
  };
  int32_t window = rig.window();
  VARIANT_BOOL started = VARIANT_FALSE;
  kvtest::StartEngine(rig.engine(), window, app.path(), 320, 240, false, false, started);
  ASSERT_TRUE(started);
  const Rect windowed = WindowRect(window);

  enum class Root { Nothing, LiveManager, EndedManager };
  struct Case {
    const char* what;
    Root root;
    bool asksSdl;
  };
  const Case cases[] = {{"no window manager", Root::Nothing, false},
                        {"a window manager announced", Root::LiveManager, true},
                        {"an ended one's announcement", Root::EndedManager, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Window manager = 0;
    if (c.root != Root::Nothing) {
      manager = XCreateSimpleWindow(d, root, 0, 0, 1, 1, 0, 0, 0);
      name(manager, manager);
      name(root, manager);
      if (c.root == Root::EndedManager) XDestroyWindow(d, manager);
      XSync(d, False);
    }
    EXPECT_TRUE(rig.SetFullScreen(true));
    EXPECT_TRUE(rig.IsFullScreen());
    EXPECT_EQ(bool(SDL_GetWindowFlags(rig.sdlWindow()) & SDL_WINDOW_FULLSCREEN), c.asksSdl);
    EXPECT_EQ(WindowRect(window), Screen());
    EXPECT_TRUE(rig.SetFullScreen(false));
    EXPECT_FALSE(rig.IsFullScreen());
    EXPECT_FALSE(SDL_GetWindowFlags(rig.sdlWindow()) & SDL_WINDOW_FULLSCREEN);
    EXPECT_EQ(WindowRect(window), windowed);
    XDeleteProperty(d, root, check);
    if (c.root == Root::LiveManager) XDestroyWindow(d, manager);
    XSync(d, False);
  }
}

TEST(FullScreenSlot, NullResult) {
  Engine2Rig rig(Via::Slot, true);
  ASSERT_TRUE(rig.ready());
  EXPECT_EQ(rig.engine()->IsFullScreen(nullptr), E_POINTER);
  // The switch is made without a place for its result.
  EXPECT_EQ(rig.engine()->SetFullScreen(VARIANT_TRUE, nullptr), S_OK);
  EXPECT_TRUE(rig.IsFullScreen());
}

INSTANTIATE_TEST_SUITE_P(Engine2, FullScreen, testing::Values(Via::Slot, Via::Name), kvtest::ViaName);

}  // namespace
