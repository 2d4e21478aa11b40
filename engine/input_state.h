// Keyboard and mouse state of one Engine object.
#pragma once
#include <cstdint>

namespace vantor {
struct InputState {
  bool ready = false;
};
}  // namespace vantor
