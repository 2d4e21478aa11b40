// The process's sound output on SDL_mixer: one mixer device shared by every Engine and
// MP3Player object, and voices that each play decoded sound on a mixer channel of their own.
//
// A voice's channel plays an endless silent chunk and the voice writes its sound into the
// channel through a channel effect. That keeps what SDL_mixer cannot do for a chunk in our
// hands: the play position (read, kept on pause, set), a playback rate other than the sound's
// own (resampled while mixing, changeable while playing), and a gain finer than the mixer's
// 128 steps (a level of -50 dB is a gain of 0.003).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vantor::mount {
class EntryRange;
}

namespace vantor::audio {

// Decoded sound: 16-bit stereo frames, interleaved, at `rate` frames a second.
struct Pcm {
  std::vector<int16_t> samples;
  int rate = 0;
  size_t frames() const { return samples.size() / 2; }
};

// Sound read piece by piece (a song streamed from its file): 16-bit stereo frames at `Rate()`.
class Source {
 public:
  virtual ~Source() = default;
  virtual size_t Frames() const = 0;
  virtual int Rate() const = 0;
  // Up to `count` frames from frame `first` into `out` (interleaved); how many were given.
  virtual size_t Read(size_t first, size_t count, int16_t* out) = 0;
};

// The mixer device. `Acquire` opens it for the first user (SDL audio, MP3 decoding, the device
// at 44.1 kHz 16-bit stereo); `Release` closes it after the last one.
// `CountDevices` lists the output devices: -1 with an error when sound cannot start at all.
int CountDevices(std::string* error);
bool Acquire(std::string* error);
void Release();
int DeviceRate();

// A sound file at its own rate as 16-bit stereo: a wave file (any sample format SDL reads) as
// it always was, and an Ogg Vorbis, FLAC or MP3 file through libsndfile. A compressed sound
// decodes to at most kMaxDecodedBytes.
bool LoadWave(const std::string& path, Pcm* out, std::string* error);
// The same from a sound file's bytes.
bool LoadSoundBytes(const std::string& bytes, Pcm* out, std::string* error);
inline constexpr size_t kMaxDecodedBytes = size_t{512} << 20;  // about 50 minutes at 44.1 kHz
// A song file (MP3, Ogg Vorbis, FLAC, wave, ...) opened to be read piece by piece: its memory
// stays the same whatever the file's length. Null with a reason for a file that is no sound, or
// no regular file. Needs no device.
std::unique_ptr<Source> OpenStream(const std::string& path, std::string* error);
// The same over a mounted archive's entry, read piece by piece from its byte range.
std::unique_ptr<Source> OpenStream(std::unique_ptr<mount::EntryRange> range, std::string* error);

// A level in hundredths of a decibel as a linear gain: 0 is 1.0, -10000 and below silence.
double GainOf(int32_t hundredthsDb);

class Voice {
 public:
  // Needs the device (Acquire); takes a mixer channel of its own.
  explicit Voice(std::shared_ptr<const Pcm> pcm);
  // Plays a stream, read as it plays.
  explicit Voice(std::unique_ptr<Source> stream);
  ~Voice();
  Voice(const Voice&) = delete;
  Voice& operator=(const Voice&) = delete;

  // Plays from the current position, once or looping.
  void Play(bool loop);
  // Whether it starts over at its end, changed while it plays or not.
  void SetLoop(bool loop);
  // Stops where it is; the position stays.
  void Stop();
  void SetPositionFrames(double frames);
  double PositionSeconds() const;
  double DurationSeconds() const;
  bool Playing() const;

  // The sound device's ranges: a value outside them is refused (false) and changes nothing.
  bool SetVolume(int32_t hundredthsDb);  // -10000 .. 0
  bool SetPan(int32_t hundredthsDb);     // -10000 (left only) .. 10000 (right only)
  bool SetRate(int32_t hertz);           // 0 = the sound's own rate, else 100 .. 200000

 private:
  static void Mix(int channel, void* stream, int len, void* self);
  void Spin();
  void Halt();

  // Frame `i` of the sound (pcm_ or stream_) as left and right; false past the end.
  bool FrameAt(size_t i, int16_t* l, int16_t* r);
  size_t TotalFrames() const { return pcm_ ? pcm_->frames() : stream_->Frames(); }
  int SoundRate() const { return pcm_ ? pcm_->rate : stream_->Rate(); }

  std::shared_ptr<const Pcm> pcm_;
  std::unique_ptr<Source> stream_;
  std::vector<int16_t> window_;  // frames of the stream read ahead: windowFirst_ .. + windowFrames_
  size_t windowFirst_ = 0, windowFrames_ = 0;
  int channel_ = -1;
  bool spinning_ = false;  // the channel is running with our effect (caller's thread only)

  mutable std::mutex m_;  // what the mixing thread reads
  double pos_ = 0;        // in frames of the sound
  bool playing_ = false, loop_ = false;
  int32_t volume_ = 0, pan_ = 0, rate_ = 0;
  double gainL_ = 1, gainR_ = 1;
};

}  // namespace vantor::audio
