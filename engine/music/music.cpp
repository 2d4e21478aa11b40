// Music playback. Each player streams its song from the file on a voice of its own (the mixer
// has only one music stream), so several players sound at the same time and a song of any
// length takes the same memory. Without a sound device a song still loads, and plays silently.
#include <memory>

#include "sound/audio.h"
#include "dispatch.h"
#include "mount/mounts.h"
#include "music/music.h"
#include "numeric.h"

namespace vantor {
namespace {

class MP3PlayerObject final : public DispatchObject<_MP3Player2, IID__MP3Player2, IID__MP3Player> {
 public:
  ~MP3PlayerObject() override {
    ReleaseGraph();
    if (deviceHeld_) audio::Release();
  }

  HRESULT LoadMP3(BSTR* FileName, VARIANT_BOOL* result) override {
    ReleaseGraph();  // the previous song stops and goes
    std::string name = FileName ? BstrToString(*FileName) : std::string();
    std::string error;
    std::unique_ptr<audio::Source> song;
    // A mounted archive's entry comes first, streamed from its byte range.
    std::unique_ptr<mount::EntryRange> range;
    std::string why;
    switch (mount::OpenMountedRange(name, &range, &why)) {
      case mount::Found::Read: song = audio::OpenStream(std::move(range), &error); break;
      case mount::Found::Refused: error = "File refused: " + why; break;
      case mount::Found::Failed: WriteLog("Error reading " + name + " : " + why); break;
      case mount::Found::None: song = audio::OpenStream(AppFile(name), &error); break;
    }
    const bool ok = song != nullptr;
    if (song) {
      std::string deviceError;
      if (!deviceHeld_) deviceHeld_ = audio::Acquire(&deviceError);
      if (deviceHeld_) {
        voice_ = std::make_unique<audio::Voice>(std::move(song));
        voice_->SetVolume(0);  // full
        voice_->SetPan(0);     // centre
        voice_->SetRate(0);    // the song's own rate
        voice_->SetPositionFrames(0);
      } else {
        silentSeconds_ = static_cast<double>(song->Frames()) / song->Rate();
        WriteLog("No sound device (" + deviceError + "): " + name + " plays silently");
      }
    }
    if (!ok) {
      WriteLog("Error loading MP3 file: " + Module().AppPath + "/" + name);
      if (error.rfind("File refused: ", 0) == 0) LogRefusal(error.substr(14));
    }
    if (result) *result = VBool(ok);
    return S_OK;
  }

  HRESULT get_GetCurrentPosition(int32_t* result) override {
    if (!result) return E_POINTER;
    *result = voice_ ? WholeSeconds(voice_->PositionSeconds()) : 0;
    return S_OK;
  }

  HRESULT get_GetDuration(int32_t* result) override {
    if (!result) return E_POINTER;
    *result = voice_ ? WholeSeconds(voice_->DurationSeconds()) : WholeSeconds(silentSeconds_);
    return S_OK;
  }

  HRESULT SetVolume(int32_t* sndVolume) override {
    if (!voice_) return S_OK;
    int32_t volume = sndVolume ? *sndVolume : 100;
    if (volume < 1) {
      VARIANT_BOOL rewind = VARIANT_FALSE;
      return StopMP3(&rewind);
    }
    if (volume > 100) {
      volume = 100;
      if (sndVolume) *sndVolume = 100;  // the argument is in-out
    }
    voice_->SetVolume(RoundToI32(volume * 100.0 - 10000.0));
    return S_OK;
  }

  HRESULT PlayMP3(VARIANT_BOOL* StartOver) override {
    if (!voice_) return S_OK;
    if (StartOver && *StartOver != 0) voice_->SetPositionFrames(0);
    voice_->Play(loop_);  // resumes where it stands; at the end it stays there unless looping
    return S_OK;
  }

  // Kept for the songs loaded later too; a playing song takes it at once.
  HRESULT SetLoop(VARIANT_BOOL Loop) override {
    loop_ = Loop != VARIANT_FALSE;
    if (voice_) voice_->SetLoop(loop_);
    return S_OK;
  }

  HRESULT StopMP3(VARIANT_BOOL* sndPause) override {
    if (!voice_) return S_OK;
    voice_->Stop();
    if (!sndPause || *sndPause == 0) voice_->SetPositionFrames(0);
    return S_OK;
  }

 private:
  // Stops and drops the song; the device stays for the next one.
  void ReleaseGraph() {
    voice_.reset();
    silentSeconds_ = 0;
  }

  std::unique_ptr<audio::Voice> voice_;
  double silentSeconds_ = 0;  // the song's length when there is no device to play it on
  bool deviceHeld_ = false;
  bool loop_ = false;  // SetLoop: the song starts over at its end
};

}  // namespace

int32_t WholeSeconds(double seconds) { return RoundToI32(seconds); }

_MP3Player* NewMP3Player() { return new MP3PlayerObject(); }

}  // namespace vantor
