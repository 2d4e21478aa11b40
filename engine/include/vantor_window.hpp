// A window for the engine to draw in, for programs that have none of their own. The engine's
// window handle is the SDL window id; Vantor_Start sizes, places and shows the window.
//
//   vantor::Window window("My game");
//   engine.Vantor_Start(window.Handle(), folder);
//   while (!window.CloseRequested()) { ...; engine.RenderAll(); }
//
// Needs SDL2 (pkg-config sdl2; vantor.pc and Vantor::vantor bring it).
#pragma once

#include <SDL.h>

#include <atomic>
#include <stdexcept>
#include <string>

namespace vantor {

class Window {
 public:
  explicit Window(const std::string& caption, int width = 800, int height = 600) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
      throw std::runtime_error(std::string("cannot start the display: ") + SDL_GetError());
    window_ = SDL_CreateWindow(caption.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                               SDL_WINDOW_HIDDEN);
    if (!window_) {
      std::string why = SDL_GetError();
      SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
      throw std::runtime_error("cannot create the window: " + why);
    }
    id_ = SDL_GetWindowID(window_);
    // The engine processes the window's messages inside RenderAll; a watch sees each one as it
    // arrives without taking it from the engine.
    SDL_AddEventWatch(&Window::Watch, this);
  }
  ~Window() {
    SDL_DelEventWatch(&Window::Watch, this);
    SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  }
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // What Vantor_Start and Vantor_Start_OnlySound take as hWnd.
  int32_t Handle() const { return static_cast<int32_t>(id_); }
  SDL_Window* get() const { return window_; }
  // True once the user closed the window (or the program was asked to quit).
  bool CloseRequested() const { return closed_; }

 private:
  static int Watch(void* self, SDL_Event* e) {
    auto* w = static_cast<Window*>(self);
    if (e->type == SDL_QUIT ||
        (e->type == SDL_WINDOWEVENT && e->window.event == SDL_WINDOWEVENT_CLOSE && e->window.windowID == w->id_))
      w->closed_ = true;
    return 1;
  }
  SDL_Window* window_ = nullptr;
  Uint32 id_ = 0;
  std::atomic<bool> closed_{false};
};

}  // namespace vantor
