// The MP3 player: songs decoded and played on voices of their own, watched through their
// positions and heard through the disk audio driver.
#include <chrono>
#include <thread>

#include "music/music.h"
#include "module.h"
#include "sound_fixture.h"
#include "text_fixture.h"

namespace {

using namespace soundtest;
using texttest::ReadText;
using texttest::TempFolder;

class MusicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* f : {"tone3s.mp3", "low4s.mp3", "high4s.mp3"}) {
      std::filesystem::copy_file(std::filesystem::path(KV_MUSIC_FIXTURES) / f, dir.path() / f);
    }
    vantor::Module().AppPath = dir.path().string();
  }
  void TearDown() override {
    for (_MP3Player* p : players) p->Release();
    vantor::Module().AppPath.clear();
  }
  _MP3Player* Player() { return players.emplace_back(vantor::NewMP3Player()); }
  bool Load(_MP3Player* p, const char* name) {
    Bstr n(name);
    VARIANT_BOOL ok = VARIANT_FALSE;
    EXPECT_EQ(p->LoadMP3(n.ref(), &ok), S_OK);
    return ok != 0;
  }
  static int32_t Position(_MP3Player* p) {
    int32_t s = -1;
    EXPECT_EQ(p->get_GetCurrentPosition(&s), S_OK);
    return s;
  }
  static int32_t Duration(_MP3Player* p) {
    int32_t s = -1;
    EXPECT_EQ(p->get_GetDuration(&s), S_OK);
    return s;
  }
  static void Play(_MP3Player* p, bool startOver = false) {
    VARIANT_BOOL b = startOver ? VARIANT_TRUE : VARIANT_FALSE;
    EXPECT_EQ(p->PlayMP3(&b), S_OK);
  }
  static void Stop(_MP3Player* p, bool pause = false) {
    VARIANT_BOOL b = pause ? VARIANT_TRUE : VARIANT_FALSE;
    EXPECT_EQ(p->StopMP3(&b), S_OK);
  }
  // Waits (bounded) until the song's position reaches `seconds`.
  static bool WaitPosition(_MP3Player* p, int32_t seconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (Position(p) < seconds) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  // The furthest a song can have moved since the output stood at `mark`: the whole seconds the
  // output took since, and one more for the rounding of both.
  int32_t MostSecondsSince(size_t mark) { return static_cast<int32_t>((out.Frames() - mark) / SecondsToFrames(1.0)) + 1; }
  std::string Log() const { return ReadText(dir.path() / "log.txt"); }

  TempFolder dir;
  Output out{dir.path() / "out.raw", "4"};  // about six times real time
  std::vector<_MP3Player*> players;
};

TEST(MusicSeconds, WholeSecondsHalvesToEven) {
  const std::pair<double, int32_t> cases[] = {{150.5, 150}, {151.5, 152}, {0.5, 0}, {1.5, 2},
                                              {2.49, 2},    {2.51, 3},    {0.0, 0}};
  for (auto [in, whole] : cases) EXPECT_EQ(vantor::WholeSeconds(in), whole) << in;
}

TEST_F(MusicTest, DurationAndPositionBeforePlay) {
  _MP3Player* p = Player();
  EXPECT_EQ(Duration(p), 0);  // no song yet
  EXPECT_EQ(Position(p), 0);
  ASSERT_TRUE(Load(p, "tone3s.mp3")) << Log();
  EXPECT_EQ(Duration(p), 3);
  EXPECT_EQ(Position(p), 0);
  // Loaded, not playing: the position stays.
  out.WaitFor(out.Frames() + SecondsToFrames(1.0));
  EXPECT_EQ(Position(p), 0);
}

TEST_F(MusicTest, PauseAndResumeContinue) {
  _MP3Player* p = Player();
  ASSERT_TRUE(Load(p, "low4s.mp3"));
  Play(p);
  ASSERT_TRUE(WaitPosition(p, 1));
  Stop(p, true);
  int32_t kept = Position(p);
  size_t mark = out.Frames() + 4096;
  out.WaitFor(mark + SecondsToFrames(0.5));
  EXPECT_EQ(Position(p), kept);
  EXPECT_EQ(Listen(out.Read(mark, mark + SecondsToFrames(0.5))).first, -1);  // silent while paused
  Play(p);
  EXPECT_GE(Position(p), kept);  // resumed, not started over
  ASSERT_TRUE(WaitPosition(p, kept + 1));
}

TEST_F(MusicTest, StopThenPlayStartsOver) {
  _MP3Player* p = Player();
  ASSERT_TRUE(Load(p, "low4s.mp3"));
  Play(p);
  ASSERT_TRUE(WaitPosition(p, 2));
  Stop(p);
  EXPECT_EQ(Position(p), 0);
  // From the start, not from where it stopped: no further than the output went since.
  size_t mark = out.Frames();
  Play(p);
  EXPECT_LE(Position(p), MostSecondsSince(mark));
  ASSERT_TRUE(WaitPosition(p, 3));
  mark = out.Frames();
  Play(p, true);  // start over while playing
  EXPECT_LE(Position(p), MostSecondsSince(mark));
}

TEST_F(MusicTest, SetVolume) {
  _MP3Player* p = Player();
  ASSERT_TRUE(Load(p, "tone3s.mp3"));
  auto peakWhilePlaying = [&](int32_t* volume) {
    Stop(p);
    size_t from = out.Frames() + 4096;  // past what was mixed before the stop
    if (volume) {
      EXPECT_EQ(p->SetVolume(volume), S_OK);
    }
    Play(p);
    WaitPosition(p, 1);
    return Listen(out.Read(from, out.Frames())).peakLeft;
  };
  int full = peakWhilePlaying(nullptr);
  EXPECT_GT(full, 10000);  // the tone is loud at full volume
  int32_t v = 150;
  EXPECT_NEAR(peakWhilePlaying(&v), full, 2);
  EXPECT_EQ(v, 100);  // written back to the caller
  v = 50;
  int half = peakWhilePlaying(&v);
  EXPECT_NEAR(20 * std::log10(static_cast<double>(half) / full), -50.0, 0.6);
  // Below 1: stopped and rewound.
  v = 0;
  EXPECT_EQ(p->SetVolume(&v), S_OK);
  EXPECT_EQ(Position(p), 0);
  size_t mark = out.Frames() + 4096;
  out.WaitFor(mark + SecondsToFrames(0.3));
  EXPECT_EQ(Listen(out.Read(mark, mark + SecondsToFrames(0.3))).first, -1);
}

TEST_F(MusicTest, TwoPlayersPlayAtTheSameTime) {
  _MP3Player* low = Player();
  _MP3Player* high = Player();
  ASSERT_TRUE(Load(low, "low4s.mp3"));
  ASSERT_TRUE(Load(high, "high4s.mp3"));
  size_t from = out.Frames();
  Play(low);
  ASSERT_TRUE(WaitPosition(low, 1));
  int alone = Listen(out.Read(from, out.Frames())).peakLeft;
  from = out.Frames();
  Play(high);
  ASSERT_TRUE(WaitPosition(high, 1));
  EXPECT_GE(Position(low), 1);
  int together = Listen(out.Read(from, out.Frames())).peakLeft;
  EXPECT_GT(together, alone * 3 / 2);  // two tones add up
}

TEST_F(MusicTest, SecondLoadReplacesTheSong) {
  _MP3Player* p = Player();
  ASSERT_TRUE(Load(p, "low4s.mp3"));
  Play(p);
  ASSERT_TRUE(WaitPosition(p, 1));
  ASSERT_TRUE(Load(p, "tone3s.mp3"));
  EXPECT_EQ(Position(p), 0);
  EXPECT_EQ(Duration(p), 3);
  size_t mark = out.Frames() + 4096;
  out.WaitFor(mark + SecondsToFrames(0.3));
  EXPECT_EQ(Listen(out.Read(mark, mark + SecondsToFrames(0.3))).first, -1);  // the first song stopped
}

TEST_F(MusicTest, FilesThatDoNotLoad) {
  std::ofstream(dir.path() / "junk.mp3", std::ios::binary) << std::string(3000, '\x5a');
  _MP3Player* p = Player();
  EXPECT_FALSE(Load(p, "missing.mp3"));
  EXPECT_NE(Log().find("Error loading MP3 file: " + dir.path().string() + "/missing.mp3\r\n"), std::string::npos)
      << Log();
  EXPECT_FALSE(Load(p, "junk.mp3"));
  EXPECT_NE(Log().find("Error loading MP3 file: " + dir.path().string() + "/junk.mp3\r\n"), std::string::npos);
  // Nothing loaded: the members do nothing.
  int32_t v = 150;
  EXPECT_EQ(p->SetVolume(&v), S_OK);
  EXPECT_EQ(v, 150);
  Play(p);
  EXPECT_EQ(Position(p), 0);
  EXPECT_EQ(Duration(p), 0);
}

// With SetLoop the song starts over at its end, also a song loaded after it was set, and when it
// is set false while the song plays, the song ends at its end again.
TEST_F(MusicTest, SetLoopStartsTheSongOverAtItsEnd) {
  _MP3Player* p = Player();
  _MP3Player2* p2 = nullptr;
  ASSERT_EQ(p->QueryInterface(IID__MP3Player2, reinterpret_cast<void**>(&p2)), S_OK);
  p2->Release();  // the player's own reference keeps it
  // Whether the position falls back below two seconds within four seconds of output.
  auto wrapsWithin4s = [&] {
    const size_t until = out.Frames() + SecondsToFrames(4.0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (out.Frames() < until && std::chrono::steady_clock::now() < deadline) {
      if (Position(p) < 2) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  };
  for (bool loop : {true, false}) {
    SCOPED_TRACE(loop ? "looping" : "once");
    EXPECT_EQ(p2->SetLoop(loop ? VARIANT_TRUE : VARIANT_FALSE), S_OK);
    ASSERT_TRUE(Load(p, "tone3s.mp3"));
    Play(p);
    ASSERT_TRUE(WaitPosition(p, 2));
    EXPECT_EQ(wrapsWithin4s(), loop);
    if (!loop) {
      EXPECT_EQ(Position(p), 3);  // stays at its end, silent
      size_t mark = out.Frames() + 4096;
      out.WaitFor(mark + SecondsToFrames(0.3));
      EXPECT_EQ(Listen(out.Read(mark, mark + SecondsToFrames(0.3))).first, -1);
      continue;
    }
    EXPECT_GT(Listen(out.Read(out.Frames() - SecondsToFrames(0.2), out.Frames())).peakLeft, 10000);
    // Turned off while it plays: this round is its last.
    EXPECT_EQ(p2->SetLoop(VARIANT_FALSE), S_OK);
    ASSERT_TRUE(WaitPosition(p, 2));
    EXPECT_FALSE(wrapsWithin4s());
    EXPECT_EQ(Position(p), 3);
  }
}

// A machine without sound runs silently: the song loads, knows its length, and plays unheard.
TEST(MusicNoDevice, LoadsAndPlaysSilently) {
  setenv("SDL_AUDIODRIVER", "kv-no-such-driver", 1);
  TempFolder dir;
  std::filesystem::copy_file(std::filesystem::path(KV_MUSIC_FIXTURES) / "tone3s.mp3", dir.path() / "tone3s.mp3");
  vantor::Module().AppPath = dir.path().string();
  _MP3Player* p = vantor::NewMP3Player();
  Bstr n("tone3s.mp3");
  VARIANT_BOOL ok = VARIANT_FALSE;
  EXPECT_EQ(p->LoadMP3(n.ref(), &ok), S_OK);
  EXPECT_EQ(ok, VARIANT_TRUE);
  std::string log = ReadText(dir.path() / "log.txt");
  EXPECT_EQ(log.find("Error loading MP3 file: "), std::string::npos) << log;
  EXPECT_NE(log.find("tone3s.mp3 plays silently"), std::string::npos) << log;
  int32_t seconds = 0;
  EXPECT_EQ(p->get_GetDuration(&seconds), S_OK);
  EXPECT_EQ(seconds, 3);
  VARIANT_BOOL b = VARIANT_FALSE;
  EXPECT_EQ(p->PlayMP3(&b), S_OK);
  p->Release();
  vantor::Module().AppPath.clear();
  setenv("SDL_AUDIODRIVER", "dummy", 1);
}

}  // namespace
