// Sound-effect state of one Engine object.
#pragma once
#include <cstdint>

namespace vantor {
struct SoundState {
  bool SoundAvailable = false;
  int32_t SoundCount = 0;
};
}  // namespace vantor
