// Sound effects: each named sound is one voice on a mixer channel of its own, so a sound never
// overlaps itself and any number of sounds play together.
#include <cctype>

#include "sound/audio.h"
#include "engine_object.h"
#include "mount/mounts.h"
#include "numeric.h"
#include "system.h"

namespace vantor {
namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The voice of a name, or null for an unknown name or a sound without one.
audio::Voice* Find(SoundState& s, const std::string& name, bool* known = nullptr) {
  std::string key = Lower(name);
  for (size_t i = 0; i < s.SoundNames.size(); ++i) {
    if (s.SoundNames[i] == key) {
      if (known) *known = true;
      return s.SoundBuffers[i].get();
    }
  }
  if (known) *known = false;
  return nullptr;
}

// Percent to hundredths of a decibel: 100 is 0 (full), 0 is -10000 (silent).
int32_t VolumeLevel(int32_t percent) { return RoundToI32(percent * 100.0 - 10000.0); }

// A sound file a mounted archive holds, read within the sound size limit.
bool LoadMountedSound(const std::string& name, audio::Pcm* pcm, std::string* error) {
  std::string bytes, why;
  switch (mount::ReadMounted(name, sys::FileKind::Sound, &bytes, &why)) {
    case mount::Found::Read: return audio::LoadSoundBytes(bytes, pcm, error);
    case mount::Found::Refused: *error = "File refused: " + why; return false;
    case mount::Found::Failed: *error = why; return false;
    case mount::Found::None: *error = "Couldn't open " + name; return false;
  }
  return false;
}

}  // namespace

SoundState::SoundState() = default;
SoundState::~SoundState() { Release(); }

void SoundState::Release() {
  for (auto& b : SoundBuffers) b.reset();
  if (deviceHeld) audio::Release();
  deviceHeld = false;
}

void EngineObject::Initilize_Soundcard() {
  if (sound.deviceHeld) return;  // a second start keeps the device it has
  std::string error;
  int devices = audio::CountDevices(&error);
  sound.SoundAvailable = devices > 0;
  if (devices < 0 || (devices > 0 && !audio::Acquire(&error))) {
    WriteLog("Error in Initilize_Soundcard() : " + error);
    sound.SoundAvailable = false;
    return;
  }
  sound.deviceHeld = sound.SoundAvailable;
}

void EngineObject::ReleaseSound() {
  // Names and the count stay; the buffers and the device go.
  sound.Release();
  sound.SoundAvailable = false;
}

HRESULT EngineObject::CreateSound(BSTR* sndName, BSTR* pFilename) {
  if (!sound.SoundAvailable) return S_OK;
  std::string name = sndName ? BstrToString(*sndName) : std::string();
  std::string file = pFilename ? BstrToString(*pFilename) : std::string();
  // A mounted archive's entry comes before the disk's file of the name.
  const bool mounted = mount::Has(file);
  if (!mounted && !FileExistsInApp(file)) return S_OK;
  bool known = false;
  Find(sound, name, &known);
  if (known) {
    ShowMessageBox("Error importing sound KeyName.\r\n'" + Lower(name) + "' already exists!", "DirectX Error",
                    sys::MB_OK);
    return S_OK;
  }
  ++sound.SoundCount;
  sound.SoundNames.push_back(Lower(name));
  sound.SoundBuffers.emplace_back();
  auto pcm = std::make_shared<audio::Pcm>();
  std::string error;
  if (!(mounted ? LoadMountedSound(file, pcm.get(), &error) : audio::LoadWave(AppFile(file), pcm.get(), &error))) {
    // The name stays registered without a buffer.
    WriteLog("Error in CreateSound(" + Module().AppPath + "/" + file + ") : " + error);
    return S_OK;
  }
  sound.SoundBuffers.back() = std::make_unique<audio::Voice>(std::move(pcm));
  return S_OK;
}

HRESULT EngineObject::SoundPlay(BSTR* sndName, VARIANT_BOOL* sndLoop, int32_t* sndVolume, int32_t* sndPan,
                                int32_t* sndFrequency) {
  if (!sound.SoundAvailable) return S_OK;
  audio::Voice* v = Find(sound, sndName ? BstrToString(*sndName) : std::string());
  if (!v) return S_OK;  // unknown, or no buffer: silent
  int32_t level = VolumeLevel(sndVolume ? *sndVolume : 100);
  // What the device refuses is passed over, as every playing error is.
  v->SetVolume(level);
  v->SetPan(RoundToI32((sndPan ? *sndPan : 0) * 100.0));
  v->SetRate(RoundToI32((sndFrequency ? *sndFrequency : 0) * 1000.0));
  if (level > -10000) {
    v->SetPositionFrames(0);  // a playing sound starts again
    v->Play(sndLoop && *sndLoop != 0);
  }
  return S_OK;
}

HRESULT EngineObject::SoundVolume(BSTR* sndName, int32_t* sndVolume) {
  if (!sound.SoundAvailable) return S_OK;
  if (audio::Voice* v = Find(sound, sndName ? BstrToString(*sndName) : std::string())) {
    v->SetVolume(VolumeLevel(sndVolume ? *sndVolume : 100));
  }
  return S_OK;
}

HRESULT EngineObject::SoundFrequency(BSTR* sndName, int32_t* sndFrequency) {
  if (!sound.SoundAvailable) return S_OK;
  if (audio::Voice* v = Find(sound, sndName ? BstrToString(*sndName) : std::string())) {
    v->SetRate(RoundToI32((sndFrequency ? *sndFrequency : 0) * 1000.0));
  }
  return S_OK;
}

HRESULT EngineObject::SoundStop(BSTR* sndName, VARIANT_BOOL* sndPause) {
  if (!sound.SoundAvailable) return S_OK;
  std::string name = sndName ? BstrToString(*sndName) : std::string();
  bool pause = sndPause && *sndPause != 0;
  auto stop = [pause](audio::Voice* v) {
    if (!v) return;
    v->Stop();
    if (!pause) v->SetPositionFrames(0);
  };
  if (name.empty()) {
    for (auto& b : sound.SoundBuffers) stop(b.get());
  } else {
    stop(Find(sound, name));
  }
  return S_OK;
}

}  // namespace vantor
