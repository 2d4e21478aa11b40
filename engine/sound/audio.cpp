/*
 * Decodes sound files to 16-bit stereo and mixes them into one SDL_mixer device that its users
 * share by count. A sound is either decoded whole into a Pcm or opened as a Source that gives
 * frames on demand, and a Voice plays both kinds. The caller's thread sets position, gains and
 * rate under the voice's mutex; the mixing thread runs Voice::Mix, which fetches frames through
 * FrameAt, resamples them and writes the channel's buffer. Acquire must succeed before a Voice is
 * made, and voices must go before the last Release, which closes the device.
 */
#include "sound/audio.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "mount/mounts.h"
#include "regular_file.h"

namespace vantor::audio {
namespace {

constexpr int kRate = 44100;

int g_users = 0;
int g_rate = kRate;
Mix_Chunk* g_silence = nullptr;
std::vector<bool> g_channels;  // taken or free

// Mix_QuickLoad_RAW points at this memory instead of copying it, so it has to outlive g_silence.
// At 4 bytes a frame it holds 1024 frames.
Uint8 g_zeros[4096];

// Returns the lowest free channel. When none is free the table and the mixer grow together, 0 to
// 16, then 32, then 64, and the first new slot is taken: with 16 in use the next voice gets
// channel 16.
int TakeChannel() {
  for (size_t i = 0; i < g_channels.size(); ++i) {
    if (!g_channels[i]) {
      g_channels[i] = true;
      return static_cast<int>(i);
    }
  }
  size_t grown = std::max<size_t>(16, g_channels.size() * 2);
  Mix_AllocateChannels(static_cast<int>(grown));
  size_t first = g_channels.size();
  g_channels.resize(grown, false);
  g_channels[first] = true;
  return static_cast<int>(first);
}

void GiveChannel(int channel) {
  // The range check matters for a voice destroyed after the last Release, which has already
  // emptied the table.
  if (channel >= 0 && static_cast<size_t>(channel) < g_channels.size()) g_channels[channel] = false;
}

bool ToStereo16(const SDL_AudioSpec& spec, Uint8* data, Uint32 len, Pcm* out, std::string* error) {
  if (spec.freq <= 0 || spec.channels == 0) {
    if (error) *error = "Unsupported sound format";
    return false;
  }
  SDL_AudioCVT cvt;
  // The source rate is passed as the target rate too, so only sample format and channel count
  // change here. Resampling is left to Voice::Mix, where the playback rate can still change.
  if (SDL_BuildAudioCVT(&cvt, spec.format, spec.channels, spec.freq, AUDIO_S16SYS, 2, spec.freq) < 0) {
    if (error) *error = SDL_GetError();
    return false;
  }
  // SDL converts in place, so the buffer must hold the largest intermediate size, len times
  // len_mult, and not just the input.
  std::vector<Uint8> work(static_cast<size_t>(len) * std::max(1, cvt.len_mult));
  std::memcpy(work.data(), data, len);
  cvt.buf = work.data();
  cvt.len = static_cast<int>(len);
  if (cvt.needed && SDL_ConvertAudio(&cvt) != 0) {
    if (error) *error = SDL_GetError();
    return false;
  }
  size_t bytes = cvt.needed ? static_cast<size_t>(cvt.len_cvt) : len;
  // Only whole 4-byte frames are kept: 10 bytes give 10 / 4 * 2 = 4 samples, and the odd 2 bytes
  // are dropped.
  out->samples.assign(reinterpret_cast<const int16_t*>(work.data()),
                      reinterpret_cast<const int16_t*>(work.data()) + bytes / 4 * 2);
  out->rate = spec.freq;
  return true;
}

}  // namespace

int CountDevices(std::string* error) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    if (error) *error = SDL_GetError();
    return -1;
  }
  // SDL counts subsystem starts, so this init and quit pair leaves a device that Acquire already
  // opened running.
  int n = SDL_GetNumAudioDevices(0);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return n < 0 ? 1 : n;  // no list to give: only the default device
}

bool Acquire(std::string* error) {
  if (g_users > 0) {
    ++g_users;
    return true;
  }
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    if (error) *error = SDL_GetError();
    return false;
  }
  Mix_Init(MIX_INIT_MP3);  // must come before the first MP3 is decoded
  if (Mix_OpenAudioDevice(kRate, AUDIO_S16SYS, 2, 1024, nullptr, 0) != 0) {
    if (error) *error = Mix_GetError();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  int rate = kRate, channels = 2;
  Uint16 format = AUDIO_S16SYS;
  // The rate is read back from the mixer because Mix derives its resampling step from g_rate.
  Mix_QuerySpec(&rate, &format, &channels);
  g_rate = rate;
  g_silence = Mix_QuickLoad_RAW(g_zeros, sizeof g_zeros);
  g_channels.clear();
  // Drops the channels SDL_mixer opens with, so the mixer agrees with the empty g_channels and
  // TakeChannel does all the growing.
  Mix_AllocateChannels(0);
  g_users = 1;
  return true;
}

void Release() {
  // An extra call with no users does nothing; otherwise only the call that brings the count to
  // zero goes on to close the device.
  if (g_users <= 0 || --g_users > 0) return;
  Mix_HaltChannel(-1);
  if (g_silence) Mix_FreeChunk(g_silence);
  g_silence = nullptr;
  g_channels.clear();
  Mix_CloseAudio();
  Mix_Quit();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

int DeviceRate() { return g_rate; }

namespace {

// What SDL's wave reader takes: a RIFF (or RIFX, RF64) file. Such files load as they always did.
bool IsWave(const std::string& bytes) {
  // Input shorter than four bytes, even empty, compares unequal and is simply no wave.
  return bytes.compare(0, 4, "RIFF") == 0 || bytes.compare(0, 4, "RIFX") == 0 || bytes.compare(0, 4, "RF64") == 0;
}

bool LoadWithSdl(const std::string& bytes, Pcm* out, std::string* error) {
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  if (!rw) {
    if (error) *error = SDL_GetError();
    return false;
  }
  SDL_AudioSpec spec{};
  Uint8* data = nullptr;
  Uint32 len = 0;
  // The 1 hands rw to SDL, which closes it on failure as well, so no path here frees it. The bytes
  // are read in place and must stay alive until this returns.
  if (!SDL_LoadWAV_RW(rw, 1, &spec, &data, &len)) {
    if (error) *error = SDL_GetError();
    return false;
  }
  bool ok = ToStereo16(spec, data, len, out, error);
  SDL_FreeWAV(data);
  return ok;
}

// A file held in memory, read by libsndfile through its virtual IO.
struct MemoryFile {
  const std::string* bytes;
  sf_count_t pos = 0;

  static sf_count_t Length(void* self) { return static_cast<sf_count_t>(static_cast<MemoryFile*>(self)->bytes->size()); }
  static sf_count_t Seek(sf_count_t offset, int whence, void* self) {
    auto* m = static_cast<MemoryFile*>(self);
    const sf_count_t size = Length(self);
    sf_count_t to = whence == SEEK_SET ? offset : whence == SEEK_CUR ? m->pos + offset : size + offset;
    // Seeking exactly to the end is allowed, and a refused seek leaves pos as it was, so pos stays
    // within 0 and size.
    if (to < 0 || to > size) return -1;
    return m->pos = to;
  }
  static sf_count_t Read(void* out, sf_count_t count, void* self) {
    auto* m = static_cast<MemoryFile*>(self);
    // Cut to what is left: with 100 bytes, pos 90 and a request for 64, this gives 10, and the
    // next read gives 0, the end of the file.
    const sf_count_t n = std::max<sf_count_t>(0, std::min(count, Length(self) - m->pos));
    std::memcpy(out, m->bytes->data() + m->pos, static_cast<size_t>(n));
    m->pos += n;
    return n;
  }
  static sf_count_t Write(const void*, sf_count_t, void*) { return 0; }
  static sf_count_t Tell(void* self) { return static_cast<MemoryFile*>(self)->pos; }
};

bool UsableInfo(const SF_INFO& info) {
  return info.channels > 0 && info.samplerate > 0 && info.samplerate <= 384000;
}

// Ogg Vorbis, FLAC, MP3 and whatever else libsndfile knows by its content, decoded whole.
bool LoadWithSndfile(const std::string& bytes, Pcm* out, std::string* error) {
  SF_VIRTUAL_IO io{&MemoryFile::Length, &MemoryFile::Seek, &MemoryFile::Read, &MemoryFile::Write, &MemoryFile::Tell};
  MemoryFile file{&bytes};
  SF_INFO info{};
  SNDFILE* f = sf_open_virtual(&io, SFM_READ, &info, &file);
  if (!f) {
    // With no handle to ask, sf_strerror(nullptr) gives the reason of the failed open.
    if (error) *error = std::string("Not a sound file: ") + sf_strerror(nullptr);
    return false;
  }
  if (!UsableInfo(info)) {
    sf_close(f);
    if (error) *error = "Not a sound file: no sound in it";
    return false;
  }
  constexpr sf_count_t kPiece = 4096;
  const int ch = info.channels;
  std::vector<short> piece(static_cast<size_t>(kPiece) * ch);
  out->samples.clear();
  bool tooLong = false;
  for (;;) {
    sf_count_t got = sf_readf_short(f, piece.data(), kPiece);
    if (got <= 0) break;
    // Checked before the piece is added, so samples never grows past the limit. A full piece of
    // 4096 frames counts as 16384 bytes, whatever the file's channel count, because the output is
    // stereo.
    if ((out->samples.size() + static_cast<size_t>(got) * 2) * sizeof(int16_t) > kMaxDecodedBytes) {
      tooLong = true;
      break;
    }
    for (sf_count_t k = 0; k < got; ++k) {
      const short* in = &piece[static_cast<size_t>(k) * ch];
      out->samples.push_back(in[0]);
      // Mono goes to both sides; of more than two channels only the first two are kept.
      out->samples.push_back(ch > 1 ? in[1] : in[0]);
    }
  }
  sf_close(f);
  if (tooLong || out->samples.empty()) {
    out->samples.clear();
    if (error)
      *error = tooLong ? "The sound decodes to more than " + std::to_string(kMaxDecodedBytes >> 20) + " MiB"
                       : "Not a sound file: no sound in it";
    return false;
  }
  out->rate = info.samplerate;
  return true;
}

}  // namespace

bool LoadSoundBytes(const std::string& bytes, Pcm* out, std::string* error) {
  // A wave file's result from SDL is final, with no second try through libsndfile.
  if (IsWave(bytes)) return LoadWithSdl(bytes, out, error);
  if (LoadWithSndfile(bytes, out, error)) return true;
  // Neither: the wave reader's own words, as before other formats were read.
  return LoadWithSdl(bytes, out, error);
}

bool LoadWave(const std::string& path, Pcm* out, std::string* error) {
  std::string bytes, refused;
  // An empty reason means the file couldn't be opened; a filled one says why it was refused.
  if (!sys::ReadFileBytes(path, bytes, sys::FileKind::Sound, &refused)) {
    if (error) *error = refused.empty() ? "Couldn't open " + path : "File refused: " + refused;
    return false;
  }
  return LoadSoundBytes(bytes, out, error);
}

namespace {

// An archive entry's byte range read by libsndfile through its virtual IO. A read that fails
// (the archive changed) reads as the end of the file: the song ends there.
struct RangeFile {
  std::unique_ptr<mount::EntryRange> range;
  sf_count_t pos = 0;

  static sf_count_t Length(void* self) { return static_cast<sf_count_t>(static_cast<RangeFile*>(self)->range->Size()); }
  static sf_count_t Seek(sf_count_t offset, int whence, void* self) {
    auto* r = static_cast<RangeFile*>(self);
    const sf_count_t size = Length(self);
    sf_count_t to = whence == SEEK_SET ? offset : whence == SEEK_CUR ? r->pos + offset : size + offset;
    if (to < 0 || to > size) return -1;
    return r->pos = to;
  }
  static sf_count_t Read(void* out, sf_count_t count, void* self) {
    auto* r = static_cast<RangeFile*>(self);
    if (count <= 0) return 0;
    // The offset is passed with each read, and pos moves only by what arrived, so a short read
    // continues at the right byte.
    int64_t n = r->range->Read(static_cast<uint64_t>(r->pos), out, static_cast<size_t>(count));
    if (n <= 0) return 0;
    r->pos += n;
    return n;
  }
  static sf_count_t Write(const void*, sf_count_t, void*) { return 0; }
  static sf_count_t Tell(void* self) { return static_cast<RangeFile*>(self)->pos; }
};

// A sound file read through libsndfile, which knows its format by its content.
class FileStream final : public Source {
 public:
  FileStream(SNDFILE* f, const SF_INFO& info, std::unique_ptr<RangeFile> range = nullptr)
      : range_(std::move(range)), f_(f), info_(info) {}
  // The destructor's body runs before the members go, so libsndfile can still use range_ while it
  // closes.
  ~FileStream() override { sf_close(f_); }
  size_t Frames() const override { return static_cast<size_t>(info_.frames); }
  int Rate() const override { return info_.samplerate; }
  size_t Read(size_t first, size_t count, int16_t* out) override {
    // Reads that follow on from the last one skip the seek: after frames 0 to 4095 next_ is 4096,
    // and a request for 4096 goes straight on. Going back to the start for a loop does seek.
    if (first != next_ && sf_seek(f_, static_cast<sf_count_t>(first), SEEK_SET) < 0) return 0;
    const int ch = info_.channels;
    buffer_.resize(count * static_cast<size_t>(ch));
    sf_count_t got = sf_readf_short(f_, buffer_.data(), static_cast<sf_count_t>(count));
    if (got < 0) got = 0;
    for (sf_count_t k = 0; k < got; ++k) {
      const short* in = &buffer_[static_cast<size_t>(k) * ch];
      out[2 * k] = in[0];
      out[2 * k + 1] = ch > 1 ? in[1] : in[0];
    }
    next_ = first + static_cast<size_t>(got);
    return static_cast<size_t>(got);
  }

 private:
  std::unique_ptr<RangeFile> range_;  // what f_ reads, when it is an archive's entry
  SNDFILE* f_;
  SF_INFO info_;
  size_t next_ = 0;
  std::vector<short> buffer_;
};

// Frames a streamed voice reads at a time: about 0.1 s, 16 KB.
constexpr size_t kStreamWindow = 4096;

}  // namespace

std::unique_ptr<Source> OpenStream(const std::string& path, std::string* error) {
  std::string refused;
  int fd = sys::OpenRegularFile(path, sys::FileKind::Stream, &refused);
  if (fd < 0) {
    if (error) *error = refused.empty() ? "Couldn't open " + path : "File refused: " + refused;
    return nullptr;
  }
  SF_INFO info{};
  SNDFILE* f = sf_open_fd(fd, SFM_READ, &info, SF_TRUE);  // closes fd, also on failure
  if (!f) {
    if (error) *error = std::string("Not a sound file: ") + sf_strerror(nullptr);
    return nullptr;
  }
  // Frames() casts the count to size_t, where a negative one would turn into a huge length, so it
  // is refused here together with an empty file.
  if (info.frames <= 0 || info.channels <= 0 || info.samplerate <= 0 || info.samplerate > 384000) {
    sf_close(f);
    if (error) *error = "Not a sound file: no sound in it";
    return nullptr;
  }
  return std::make_unique<FileStream>(f, info);
}

std::unique_ptr<Source> OpenStream(std::unique_ptr<mount::EntryRange> range, std::string* error) {
  if (!range) {
    if (error) *error = "Couldn't open the archive entry";
    return nullptr;
  }
  auto file = std::make_unique<RangeFile>();
  file->range = std::move(range);
  static SF_VIRTUAL_IO io{&RangeFile::Length, &RangeFile::Seek, &RangeFile::Read, &RangeFile::Write,
                          &RangeFile::Tell};
  SF_INFO info{};
  SNDFILE* f = sf_open_virtual(&io, SFM_READ, &info, file.get());
  if (!f) {
    if (error) *error = std::string("Not a sound file: ") + sf_strerror(nullptr);
    return nullptr;
  }
  if (info.frames <= 0 || !UsableInfo(info)) {
    sf_close(f);
    if (error) *error = "Not a sound file: no sound in it";
    return nullptr;
  }
  // Moving the unique_ptr doesn't move the RangeFile itself, so the address given to libsndfile
  // stays valid for as long as the FileStream owns it.
  return std::make_unique<FileStream>(f, info, std::move(file));
}

// The divisor is 20 for an amplitude ratio times 100 for hundredths: -600 is -6 dB, 10^-0.3, about
// 0.5. The formula would still give 0.00001 at -10000, so that level is cut to a true zero.
double GainOf(int32_t hundredthsDb) {
  if (hundredthsDb <= -10000) return 0.0;
  return std::pow(10.0, hundredthsDb / 2000.0);
}

Voice::Voice(std::shared_ptr<const Pcm> pcm) : pcm_(std::move(pcm)) { channel_ = TakeChannel(); }

Voice::Voice(std::unique_ptr<Source> stream) : stream_(std::move(stream)) {
  window_.resize(kStreamWindow * 2);
  channel_ = TakeChannel();
}

// For a stream, a frame outside the window refills it starting at that frame: with frames 0 to
// 4095 loaded, asking for 4096 loads 4096 to 8191. Called from Mix with m_ held, which also guards
// the window.
bool Voice::FrameAt(size_t i, int16_t* l, int16_t* r) {
  if (pcm_) {
    if (i >= pcm_->frames()) return false;
    *l = pcm_->samples[2 * i];
    *r = pcm_->samples[2 * i + 1];
    return true;
  }
  if (i < windowFirst_ || i >= windowFirst_ + windowFrames_) {
    windowFirst_ = i;
    windowFrames_ = stream_->Read(i, kStreamWindow, window_.data());
    if (windowFrames_ == 0) return false;
  }
  *l = window_[2 * (i - windowFirst_)];
  *r = window_[2 * (i - windowFirst_) + 1];
  return true;
}

Voice::~Voice() {
  // The effect holds a pointer to this voice, so it must be off the channel before the channel is
  // given back and the members go.
  Halt();
  GiveChannel(channel_);
}

void Voice::Spin() {
  // A sound that reaches its end leaves the channel spinning and writing silence, so a later Play
  // must not register the effect twice.
  if (spinning_ || !g_silence) return;
  Mix_RegisterEffect(channel_, &Voice::Mix, nullptr, this);
  Mix_PlayChannel(channel_, g_silence, -1);
  spinning_ = true;
}

void Voice::Halt() {
  if (!spinning_) return;
  Mix_HaltChannel(channel_);  // waits for the mixing thread, then drops the effect
  Mix_UnregisterAllEffects(channel_);
  spinning_ = false;
}

void Voice::Play(bool loop) {
  {
    // Both flags are set before the channel starts, so the first Mix call already sees them. The
    // lock ends before Spin for the same reason as in Stop.
    std::lock_guard<std::mutex> lock(m_);
    playing_ = true;
    loop_ = loop;
  }
  Spin();
}

void Voice::SetLoop(bool loop) {
  std::lock_guard<std::mutex> lock(m_);
  loop_ = loop;
}

void Voice::Stop() {
  {
    // The lock must be gone before Halt: halting waits for the mixing thread, and that thread may
    // be in Mix waiting for m_, so holding it would deadlock.
    std::lock_guard<std::mutex> lock(m_);
    playing_ = false;
  }
  Halt();
}

void Voice::SetPositionFrames(double frames) {
  std::lock_guard<std::mutex> lock(m_);
  // Negative positions become 0. One past the end is kept, and Mix then ends the sound or wraps it
  // round.
  pos_ = std::max(0.0, frames);
}

double Voice::PositionSeconds() const {
  std::lock_guard<std::mutex> lock(m_);
  // The last step can carry pos_ past the end, so it is cut to the length: 44101 of 44100 frames
  // at 44100 Hz reads as 1.0 s.
  return SoundRate() > 0 ? std::min(pos_, static_cast<double>(TotalFrames())) / SoundRate() : 0.0;
}

double Voice::DurationSeconds() const {
  // Needs no lock, because the sound and its length don't change after construction.
  return SoundRate() > 0 ? static_cast<double>(TotalFrames()) / SoundRate() : 0.0;
}

bool Voice::Playing() const {
  std::lock_guard<std::mutex> lock(m_);
  return playing_;
}

bool Voice::SetVolume(int32_t hundredthsDb) {
  if (hundredthsDb < -10000 || hundredthsDb > 0) return false;
  std::lock_guard<std::mutex> lock(m_);
  volume_ = hundredthsDb;
  // The pan attenuates the other side on top of the volume.
  gainL_ = GainOf(volume_) * (pan_ > 0 ? GainOf(-pan_) : 1.0);
  // With volume -600 and pan -10000, the left gain stays about 0.5 and the right one is multiplied
  // by GainOf(-10000), which is 0.
  gainR_ = GainOf(volume_) * (pan_ < 0 ? GainOf(pan_) : 1.0);
  return true;
}

bool Voice::SetPan(int32_t hundredthsDb) {
  if (hundredthsDb < -10000 || hundredthsDb > 10000) return false;
  int32_t volume;
  {
    std::lock_guard<std::mutex> lock(m_);
    pan_ = hundredthsDb;
    volume = volume_;
  }
  // SetVolume works out both gains again from the stored pan. It takes m_ itself, and a std::mutex
  // can't be locked twice by one thread, so the block above has to end first.
  return SetVolume(volume);
}

bool Voice::SetRate(int32_t hertz) {
  if (hertz != 0 && (hertz < 100 || hertz > 200000)) return false;
  std::lock_guard<std::mutex> lock(m_);
  rate_ = hertz;
  return true;
}

// Runs on the mixing thread for each buffer of this voice's channel and overwrites the silent
// chunk's samples. A frame is 4 bytes, so a len of 4096 is 1024 frames.
void Voice::Mix(int, void* stream, int len, void* self) {
  auto* v = static_cast<Voice*>(self);
  auto* out = static_cast<int16_t*>(stream);
  const int frames = len / 4;
  std::lock_guard<std::mutex> lock(v->m_);
  const size_t n = v->TotalFrames();
  int f = 0;
  if (v->playing_ && n > 0 && g_rate > 0) {
    // Resampled by linear interpolation; at the device's own rate every sample passes unchanged.
    const double step = static_cast<double>(v->rate_ != 0 ? v->rate_ : v->SoundRate()) / g_rate;
    for (; f < frames; ++f) {
      if (v->pos_ >= static_cast<double>(n)) {
        if (!v->loop_) {
          v->playing_ = false;
          break;
        }
        // Keeps the overshoot so that a loop has no jump in time: position 1000.5 in 1000 frames
        // goes on at 0.5.
        v->pos_ = std::fmod(v->pos_, static_cast<double>(n));
      }
      size_t i = static_cast<size_t>(v->pos_);
      double frac = v->pos_ - static_cast<double>(i);
      // The last frame has no successor: a loop blends it into frame 0, and a single play blends
      // it with itself.
      size_t j = i + 1 < n ? i + 1 : (v->loop_ ? 0 : i);
      int16_t li = 0, ri = 0, lj = 0, rj = 0;
      if (!v->FrameAt(i, &li, &ri)) {  // a stream shorter than it said
        // The --f cancels the loop's increment, so the same output frame is tried again from the
        // start. Requiring i > 0 stops a stream that can't even give frame 0 from retrying
        // forever.
        if (v->loop_ && i > 0) {  // looping: its real end is where it starts over
          v->pos_ = 0;
          --f;
          continue;
        }
        v->playing_ = false;
        break;
      }
      // A whole position needs no neighbour, and a neighbour that can't be read is replaced by the
      // frame itself. At position 10.5, frames 10 and 11 count half each.
      if (frac == 0 || !v->FrameAt(j, &lj, &rj)) lj = li, rj = ri;
      double l = li + (lj - li) * frac;
      double r = ri + (rj - ri) * frac;
      out[2 * f] = static_cast<int16_t>(std::clamp(std::lrint(l * v->gainL_), -32768L, 32767L));
      out[2 * f + 1] = static_cast<int16_t>(std::clamp(std::lrint(r * v->gainR_), -32768L, 32767L));
      v->pos_ += step;
    }
  }
  // Whatever wasn't filled becomes silence: a sound that ends after 300 of 1024 frames has the
  // other 724 cleared, and a stopped voice has all of them cleared.
  if (f < frames) std::memset(out + 2 * f, 0, static_cast<size_t>(frames - f) * 4);
}

}  // namespace vantor::audio
