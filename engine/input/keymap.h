// SDL scancodes to the engine's key codes (the DirectInput numbering of the PC keyboard).
#pragma once
#include <SDL.h>
#include <cstdint>

namespace vantor {
// The key code of `scancode`, or 0 for a key the numbering has no place for.
uint8_t KeyCodeOf(SDL_Scancode scancode);
}  // namespace vantor
