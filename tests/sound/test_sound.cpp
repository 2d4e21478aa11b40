// Sound effects, heard: the engine's mixed output is read back from the disk audio driver.
#include <SDL.h>

#include "sound/audio.h"
#include "engine_object.h"
#include "sound_fixture.h"
#include "system.h"
#include "text_fixture.h"

namespace {

using namespace soundtest;
using texttest::ReadText;
using texttest::TempFolder;

class SoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteTone(dir.path() / "tone.wav", kRate, 1, 0.3, 1000, 0.9);
    WriteTone(dir.path() / "short.wav", kRate, 1, 0.1, 500, 0.5);
    int32_t hwnd = 0;
    Bstr path(dir.path().string());
    VARIANT_BOOL ok = VARIANT_FALSE;
    e->Vantor_Start_OnlySound(&hwnd, path.ref(), &ok);
    ASSERT_EQ(ok, VARIANT_TRUE);
    ASSERT_TRUE(e->sound.SoundAvailable) << Log();
    Create("Tone", "tone.wav");
    Create("short", "short.wav");
    sys::SetMessageBoxHook([this](const std::string& text, const std::string& title, int) {
      boxes.push_back(title + "|" + text);
      return sys::IDOK;
    });
  }
  void TearDown() override {
    sys::SetMessageBoxHook(nullptr);
    e->Vantor_Unload();
    e->Release();
  }
  std::string Log() const { return ReadText(dir.path() / "log.txt"); }
  void Create(const char* name, const char* file) {
    Bstr n(name), f(file);
    EXPECT_EQ(e->CreateSound(n.ref(), f.ref()), S_OK);
  }
  void Play(const char* name, bool loop = false, int32_t volume = 100, int32_t pan = 0, int32_t rate = 0) {
    Bstr n(name);
    VARIANT_BOOL l = loop ? VARIANT_TRUE : VARIANT_FALSE;
    EXPECT_EQ(e->SoundPlay(n.ref(), &l, &volume, &pan, &rate), S_OK);
  }
  void Stop(const char* name, bool pause = false) {
    Bstr n(name);
    VARIANT_BOOL p = pause ? VARIANT_TRUE : VARIANT_FALSE;
    EXPECT_EQ(e->SoundStop(n.ref(), &p), S_OK);
  }
  // What the output holds from just before `act` on, once at least `seconds` more are written.
  // Everything written is read, so a late start of the sound cannot fall outside.
  template <class F>
  Heard After(double seconds, F act) {
    size_t from = out.Frames();
    act();
    out.WaitFor(from + static_cast<size_t>(seconds * kRate));
    return Listen(out.Read(from, out.Frames()));
  }
  size_t Seconds(double s) const { return static_cast<size_t>(s * kRate); }

  TempFolder dir;
  Output out{dir.path() / "out.raw"};
  vantor::EngineObject* e = new vantor::EngineObject();
  std::vector<std::string> boxes;
};

TEST_F(SoundTest, PlayedSoundIsHeardAndVolumeIsInDecibels) {
  // Names are case-insensitive.
  Heard full = After(0.6, [&] { Play("TONE"); });
  EXPECT_NEAR(full.peakLeft, 29490, 30);  // 0.9 of full scale, unchanged at volume 100
  EXPECT_NEAR(full.peakRight, 29490, 30);
  // Once, 0.3 seconds long.
  EXPECT_NEAR((full.last - full.first) / static_cast<double>(kRate), 0.3, 0.01);

  Heard half = After(0.6, [&] { Play("tone", false, 50); });
  ASSERT_GT(half.peakLeft, 0);
  EXPECT_NEAR(20 * std::log10(static_cast<double>(half.peakLeft) / full.peakLeft), -50.0, 0.5);

  // Without a volume the sound plays at full volume.
  Heard unset = After(0.6, [&] {
    Bstr n("tone");
    EXPECT_EQ(e->SoundPlay(n.ref(), nullptr, nullptr, nullptr, nullptr), S_OK);
  });
  EXPECT_NEAR(unset.peakLeft, full.peakLeft, 2);
}

TEST_F(SoundTest, PannedFullyToOneSideTheOtherIsSilent) {
  Heard h = After(0.5, [&] { Play("tone", false, 100, -100); });
  EXPECT_GT(h.peakLeft, 29000);
  EXPECT_EQ(h.peakRight, 0);
  Heard l = After(0.5, [&] { Play("tone", false, 100, 100); });  // and fully right, the left
  EXPECT_GT(l.peakRight, 29000);
  EXPECT_EQ(l.peakLeft, 0);
  // Half way: the other side 50 dB down.
  Heard r = After(0.5, [&] { Play("tone", false, 100, 50); });
  EXPECT_GT(r.peakRight, 29000);
  EXPECT_NEAR(20 * std::log10(static_cast<double>(r.peakLeft) / r.peakRight), -50.0, 0.5);
}

TEST_F(SoundTest, LoopingKeepsPlayingAndStopSilences) {
  size_t start = out.Frames();
  Play("short", true);
  out.WaitFor(start + Seconds(1.0));
  // A 0.1-second sound still sounding in every 50 ms after its first second.
  size_t at = out.Frames();
  out.WaitFor(at + Seconds(0.5));
  for (size_t f = at; f + Seconds(0.05) <= at + Seconds(0.5); f += Seconds(0.05)) {
    EXPECT_GT(Listen(out.Read(f, f + Seconds(0.05))).peakLeft, 10000) << "at frame " << f;
  }
  Stop("short");
  size_t stopped = out.Frames() + 4096;  // what was already mixed may still arrive
  out.WaitFor(stopped + Seconds(0.5));
  Heard after = Listen(out.Read(stopped, stopped + Seconds(0.5)));
  EXPECT_EQ(after.peakLeft, 0);
  EXPECT_EQ(after.first, -1);
}

TEST_F(SoundTest, StopAllWithPauseKeepsThePosition) {
  Play("tone", true);
  Play("short", true);
  out.WaitFor(out.Frames() + Seconds(0.25));
  Bstr all("");
  VARIANT_BOOL pause = VARIANT_TRUE;
  EXPECT_EQ(e->SoundStop(all.ref(), &pause), S_OK);
  double kept = e->sound.SoundBuffers[0]->PositionSeconds();
  EXPECT_GT(kept, 0.0);
  EXPECT_FALSE(e->sound.SoundBuffers[0]->Playing());
  EXPECT_FALSE(e->sound.SoundBuffers[1]->Playing());
  size_t mark = out.Frames() + 4096;
  out.WaitFor(mark + Seconds(0.2));
  EXPECT_EQ(Listen(out.Read(mark, mark + Seconds(0.2))).first, -1);
  EXPECT_EQ(e->sound.SoundBuffers[0]->PositionSeconds(), kept);
  // Without pause: rewound.
  pause = VARIANT_FALSE;
  EXPECT_EQ(e->SoundStop(all.ref(), &pause), S_OK);
  EXPECT_EQ(e->sound.SoundBuffers[0]->PositionSeconds(), 0.0);
}

TEST_F(SoundTest, ManySoundsPlayAtOnceButOneNeverOverlapsItself) {
  // Both sounds together: 0.9 + 0.5 of full scale at some point, clipped to the maximum.
  Heard both = After(0.5, [&] {
    Play("tone");
    Play("short");
  });
  EXPECT_GT(both.peakLeft, 29600);
  // Playing a playing sound again restarts it: still only one tone's loudness.
  Heard again = After(0.6, [&] {
    Play("tone");
    Play("tone");
  });
  EXPECT_NEAR(again.peakLeft, 29490, 30);
}

TEST_F(SoundTest, RateOf22PlaysTwiceAsLongAndRatesPast200kHzArePassedOver) {
  Heard own = After(0.6, [&] { Play("tone"); });
  Heard slow = After(1.0, [&] { Play("tone", false, 100, 0, 22); });
  ASSERT_GT(own.last, own.first);
  ASSERT_GT(slow.last, slow.first);
  double ratio = static_cast<double>(slow.last - slow.first) / (own.last - own.first);
  EXPECT_NEAR(ratio, 44100.0 / 22000.0, 0.02);
  // 200 kHz is the highest rate; above it the rate is passed over and the one before stays.
  struct Case {
    int32_t rate;
    double lengthAgainstOwn;
  } cases[] = {{200, 44100.0 / 200000.0}, {201, 44100.0 / 200000.0}, {22, 44100.0 / 22000.0}, {201, 44100.0 / 22000.0}};
  for (const Case& c : cases) {
    Heard h = After(1.0, [&] { Play("tone", false, 100, 0, c.rate); });
    ASSERT_GT(h.last, h.first) << c.rate;
    EXPECT_NEAR(static_cast<double>(h.last - h.first) / (own.last - own.first), c.lengthAgainstOwn, 0.02) << c.rate;
  }
}

TEST_F(SoundTest, VolumeZeroSetsButDoesNotStart) {
  Heard none = After(0.5, [&] { Play("tone", false, 0); });
  EXPECT_EQ(none.first, -1);
  EXPECT_FALSE(e->sound.SoundBuffers[0]->Playing());
  // A looping sound given volume 0 goes silent and keeps running.
  Play("short", true);
  out.WaitFor(out.Frames() + Seconds(0.2));
  Play("short", true, 0);
  EXPECT_TRUE(e->sound.SoundBuffers[1]->Playing());
  size_t mark = out.Frames() + 4096;
  out.WaitFor(mark + Seconds(0.2));
  EXPECT_EQ(Listen(out.Read(mark, mark + Seconds(0.2))).first, -1);
  // SoundVolume brings it back where it runs.
  Bstr n("short");
  int32_t v = 100;
  EXPECT_EQ(e->SoundVolume(n.ref(), &v), S_OK);
  Heard back = After(0.3, [] {});
  EXPECT_GT(back.peakLeft, 10000);
}

TEST_F(SoundTest, UnknownNamesDoNothingAndLogNothing) {
  std::string before = Log();
  Heard h = After(0.3, [&] {
    Play("nothing");
    Stop("nothing");
    Bstr n("nothing");
    int32_t v = 50, f = 22;
    EXPECT_EQ(e->SoundVolume(n.ref(), &v), S_OK);
    EXPECT_EQ(e->SoundFrequency(n.ref(), &f), S_OK);
  });
  EXPECT_EQ(h.first, -1);
  EXPECT_EQ(Log(), before);
}

TEST_F(SoundTest, CreateSoundErrors) {
  // A name already used, in any case: the message box, nothing added.
  Create("TONE", "short.wav");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "DirectX Error|Error importing sound KeyName.\r\n'tone' already exists!");
  EXPECT_EQ(e->sound.SoundCount, 2);
  // A missing file: the file check's line, no name.
  Create("gone", "gone.wav");
  EXPECT_NE(Log().find("File is missing : " + dir.path().string() + "/gone.wav\r\n"), std::string::npos);
  EXPECT_EQ(e->sound.SoundCount, 2);
  // A file that does not load: its line, the name kept without a sound.
  std::ofstream(dir.path() / "bad.wav", std::ios::binary) << "RIFF\x10\0\0\0WAVEjunkjunk";
  Create("bad", "bad.wav");
  EXPECT_NE(Log().find("Error in CreateSound(" + dir.path().string() + "/bad.wav) : "), std::string::npos) << Log();
  EXPECT_EQ(e->sound.SoundCount, 3);
  Heard h = After(0.2, [&] { Play("bad"); });
  EXPECT_EQ(h.first, -1);
  Create("BAD", "tone.wav");
  EXPECT_EQ(boxes.size(), 2u);
}

TEST(SoundScale, GainOfHundredthsOfADecibel) {
  EXPECT_EQ(vantor::audio::GainOf(0), 1.0);
  EXPECT_NEAR(vantor::audio::GainOf(-2000), 0.1, 1e-12);
  EXPECT_NEAR(vantor::audio::GainOf(-5000), std::pow(10.0, -2.5), 1e-12);
  EXPECT_EQ(vantor::audio::GainOf(-10000), 0.0);
}

// ---- no sound device

TEST(NoSoundDevice, EveryMemberDoesNothingAndTheEngineStillStarts) {
  setenv("SDL_AUDIODRIVER", "kv-no-such-driver", 1);
  TempFolder dir;
  WriteTone(dir.path() / "tone.wav", kRate, 1, 0.1, 1000, 0.5);
  auto* e = new vantor::EngineObject();
  int32_t window = sys::CreateAppWindow("sound", 320, 240, SDL_WINDOW_HIDDEN);
  Bstr path(dir.path().string());
  float w = 320, h = 240, sw = 0, sh = 0;
  VARIANT_BOOL fs = VARIANT_FALSE, top = VARIANT_FALSE, ok = VARIANT_FALSE;
  e->Vantor_Start(&window, path.ref(), &w, &h, &fs, &sw, &sh, &top, &ok);
  EXPECT_EQ(ok, VARIANT_TRUE);
  EXPECT_FALSE(e->sound.SoundAvailable);
  std::string log = ReadText(dir.path() / "log.txt");
  EXPECT_NE(log.find("Error in Initilize_Soundcard() : "), std::string::npos) << log;
  EXPECT_NE(log.find("Engine Init: Step 1, 2, 3, 4, 5, 6, 7, DONE!"), std::string::npos) << log;

  Bstr name("tone"), file("missing.wav"), good("tone.wav");
  VARIANT_BOOL loop = VARIANT_FALSE, pause = VARIANT_FALSE;
  int32_t vol = 100, pan = 0, rate = 0;
  EXPECT_EQ(e->CreateSound(name.ref(), file.ref()), S_OK);  // the file is not even looked for
  EXPECT_EQ(e->CreateSound(name.ref(), good.ref()), S_OK);
  EXPECT_EQ(e->SoundPlay(name.ref(), &loop, &vol, &pan, &rate), S_OK);
  EXPECT_EQ(e->SoundVolume(name.ref(), &vol), S_OK);
  EXPECT_EQ(e->SoundFrequency(name.ref(), &rate), S_OK);
  EXPECT_EQ(e->SoundStop(name.ref(), &pause), S_OK);
  EXPECT_EQ(e->sound.SoundCount, 0);
  EXPECT_EQ(ReadText(dir.path() / "log.txt"), log);

  // The sound-only start also succeeds.
  auto* s = new vantor::EngineObject();
  int32_t none = 0;
  ok = VARIANT_FALSE;
  s->Vantor_Start_OnlySound(&none, path.ref(), &ok);
  EXPECT_EQ(ok, VARIANT_TRUE);
  EXPECT_FALSE(s->sound.SoundAvailable);
  s->Vantor_Unload();
  s->Release();
  e->Vantor_Unload();
  e->Release();
  sys::DestroyAppWindow(window);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
}

}  // namespace
