// Sound-effect state of one Engine object.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vantor {

namespace audio {
class Voice;
}

struct SoundState {
  SoundState();
  ~SoundState();  // drops the voices and lets go of the device
  SoundState(const SoundState&) = delete;
  SoundState& operator=(const SoundState&) = delete;

  bool SoundAvailable = false;
  bool deviceHeld = false;  // this object holds the process's mixer device
  int32_t SoundCount = 0;
  // Entry i of one belongs to entry i of the other; a name whose file could not be loaded has
  // no voice.
  std::vector<std::string> SoundNames;
  std::vector<std::unique_ptr<audio::Voice>> SoundBuffers;

  void Release();
};

}  // namespace vantor
