// Replay files (round trip, damaged and foreign files) and recorded games played again.
#include <gtest/gtest.h>

#include <fstream>

#include "atomic_file.h"

#include "replay.h"
#include "test_replay_fixture.h"

namespace {

// Checks replay files first as bytes in memory, then as whole games. Sample() builds data with
// something in each field, which goes through Encode and Decode and is also the source of the
// damaged variants. The game tests record a scripted game into file_, play that file back from a
// fresh state and compare the end lines and state hashes. Two of them write out the recording loop
// themselves, because they need to press extra keys at exact frames.
ReplayData Sample() {
  ReplayData d;
  d.build = replay::ThisBuild();
  for (int i = 0; i < 500; ++i) d.frames.push_back({i < 300 ? 0x2u : 0x402u, i % 97 == 0 ? 0x400u : 0u});
  for (uint32_t t = 4000000000u, i = 0; i < 1000; ++i, t += 20) d.ticks.push_back(t);  // wraps past 2^32
  d.seeds = {0xDEADBEEF, 0, 42};
  d.randoms = {128.5f, 2047.0f};
  d.endHash = 0x0123456789ABCDEFull;
  return d;
}

// Covers each field that Sample() fills; a field added to the format belongs both there and here,
// or its loss would go unnoticed.
bool SameData(const ReplayData& a, const ReplayData& b) {
  return a.build == b.build && a.frames == b.frames && a.ticks == b.ticks && a.seeds == b.seeds &&
         a.randoms == b.randoms && a.endHash == b.endHash;
}

TEST(ReplayFile, RoundTrip) {
  const ReplayData d = Sample();
  ReplayData back;
  std::string error;
  ASSERT_TRUE(replay::Decode(replay::Encode(d), back, &error)) << error;
  EXPECT_TRUE(SameData(d, back));
  ReplayData empty;
  empty.build = replay::ThisBuild();
  // A recording without frames is valid. The target still holds the sample from above, so Decode
  // has to replace old contents and not add to them.
  ASSERT_TRUE(replay::Decode(replay::Encode(empty), back, &error)) << error;
  EXPECT_TRUE(back.frames.empty());
}

TEST(ReplayFile, DamagedAndForeignFilesAreRefused) {
  const std::string good = replay::Encode(Sample());
  // Apart from the first two, each case is the good file cut short or changed in one place. The
  // texts show what the header bytes lead to: byte 8 is reported as the version, byte 10 as the
  // build, which is 0 or 1, and byte 16 as the checksum.
  struct Case {
    const char* what;
    std::string bytes;
    const char* says;
  } cases[] = {
      {"empty", "", "not a Karvola replay"},
      {"another file", "PNG\r\n\x1a\n and more bytes than a header holds", "not a Karvola replay"},
      {"cut short", good.substr(0, good.size() - 9), "damaged"},
      {"header only", good.substr(0, 28), "damaged"},
      {"a flipped byte", [&] { std::string b = good; b[b.size() - 5] ^= 0x40; return b; }(), "damaged"},
      {"a newer version", [&] { std::string b = good; b[8] = 9; return b; }(), "version 9"},
      {"the other build", [&] { std::string b = good; b[10] = static_cast<char>(1 - replay::ThisBuild()); return b; }(),
       "recorded with"},
      {"a huge claimed size", [&] { std::string b = good; b[15] = '\x7f'; return b; }(), "damaged"},
      {"a wrong checksum", [&] { std::string b = good; b[16] ^= 1; return b; }(), "checksum"},
  };
  for (auto& c : cases) {
    ReplayData d;
    std::string error;
    EXPECT_FALSE(replay::Decode(c.bytes, d, &error)) << c.what;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.what << ": " << error;
  }
}

TEST_F(RecordedGameTest, AReplayEndsWhereAndAsTheRecordingDid) {
  const std::string recorded = Record(600);
  int frames = 0;
  const std::string replayed = Replay(&frames);
  EXPECT_EQ(frames, 600);
  EXPECT_EQ(replayed, recorded);
  // The hash now comes from the replayed state, so this compares it with the one stored in the
  // file when the recording was saved.
  EXPECT_EQ(HashGameState(), replay::RecordedEndHash());
  EXPECT_TRUE(replay::ReplayFault().empty());
}

TEST_F(RecordedGameTest, EscapeEndsTheRecordingAndTheReplayAtTheSameFrame) {
  std::string error;
  ASSERT_TRUE(replay::StartRecording(file_, &error));
  Start();
  int f = 0;
  for (; G.Running; ++f) {
    Script(f);
    // Must come after Script(), which starts by clearing the held keys.
    if (f == 77) eng_.Hold(DIK_ESCAPE);
    ticks_ += 20;
    RunFrame();
  }
  ASSERT_TRUE(replay::SaveRecording(HashGameState(), &error));
  const std::string recorded = EndLine(f);
  int frames = 0;
  EXPECT_EQ(Replay(&frames), recorded);
  // The frame in which Escape is pressed still counts: 0 to 77 makes 78.
  EXPECT_EQ(frames, 78);
}

TEST_F(RecordedGameTest, AReplayShortOfWhatTheGameAsksStopsWithAReason) {
  Record(200);
  std::string bytes;
  ASSERT_TRUE(sys::ReadFileBytes(file_, bytes));
  ReplayData d;
  ASSERT_TRUE(replay::Decode(bytes, d, nullptr));
  // The shortened data is encoded again, so the file itself is valid and opens; the lack shows
  // only when the game asks for a reading that is not there.
  d.ticks.resize(d.ticks.size() / 2);
  ASSERT_TRUE(sys::WriteFileAtomically(file_, replay::Encode(d)));
  int frames = 0;
  Replay(&frames);
  EXPECT_LT(frames, 200);
  EXPECT_NE(replay::ReplayFault().find("clock readings"), std::string::npos) << replay::ReplayFault();
}

TEST_F(RecordedGameTest, APauseWhileRecordingIsNoPartOfTheGame) {
  std::string error;
  ASSERT_TRUE(replay::StartRecording(file_, &error));
  Start();
  for (int f = 0; f < 300; ++f) {
    Script(f);
    if (f == 120) eng_.Hold(DIK_P);  // pauses
    // Overrides the script, whose keys would otherwise reach the pause screen.
    if (f > 120 && f < 160) eng_.down.clear();
    if (f == 160) eng_.down = {DIK_ESCAPE};  // closes the pause screen
    ticks_ += 20;
    RunFrame();
    if (f == 140) {
      EXPECT_TRUE(pausing::Active());
    }
  }
  EXPECT_FALSE(pausing::Active());
  // Record() and Replay() both clear this before they make their end line, so a recording written
  // out by hand has to do the same to be comparable.
  G.Running = false;
  ASSERT_TRUE(replay::SaveRecording(HashGameState(), &error));
  std::string bytes;
  ReplayData d;
  ASSERT_TRUE(sys::ReadFileBytes(file_, bytes));
  ASSERT_TRUE(replay::Decode(bytes, d, &error));
  EXPECT_EQ(d.frames.size(), 300u - 41u) << "frames 120 to 160, paused, are no frames of the game";
  // Uses the recorded 259 frames and not the 300 that were run, since the replay counts only what
  // is in the file.
  const std::string recorded = EndLine(d.frames.size());
  EXPECT_EQ(Replay(), recorded);
}

}  // namespace
