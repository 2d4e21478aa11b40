// Recording a scripted game through the real frame loop and replaying it: the clock, the random
// numbers and the keys come from the test while recording and from the file while replaying.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "clock.h"
#include "fake_engine.h"
#include "frame_input.h"
#include "main_loop.h"
#include "pause.h"
#include "profile.h"
#include "replay.h"
#include "state_hash.h"
#include "steps.h"
#include "system.h"

class RecordedGameTest : public ::testing::Test {
 protected:
  fake::FakeEngine eng_;
  sys::Clock clock_;
  uint32_t ticks_ = 7000000;
  std::string file_;

  void SetUp() override {
    file_ = (std::filesystem::temp_directory_path() /
             ("kv-replay-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".kvr"))
                .string();
    clock_.ticks = [this] { return ticks_; };
    clock_.counter = [this] { return static_cast<int64_t>(ticks_) * 1000000 + 12345; };
    sys::SetClock(&clock_);
    eng_.recordKeys = false;
    Fresh();
  }
  void TearDown() override {
    replay::Stop();
    input::ResetForTest();
    ResetGameClockForTest();
    sys::SetClock(nullptr);
    SetEngineObjectsForTest(nullptr, nullptr);
    Tex = TextureSlots{};
    ResetGameState();
    std::filesystem::remove(file_);
  }
  void Fresh() {
    ResetGameState();
    Tex = TextureSlots{};
    input::ResetForTest();
    ResetGameClockForTest();
    SetEngineObjectsForTest(&eng_, &eng_);
    eng_.down.clear();
    eng_.prevDown.clear();
  }
  void Start() {
    LoadTextures();
    LoadFonts();
    SetStartValues();
    G.Running = true;
  }
  // Keys held by frame number: driving, turning, firing, turbo, bombs, the debug keys.
  void Script(int f) {
    eng_.down.clear();
    if (f % 200 < 150) eng_.Hold(DIK_UP);
    if (f % 90 > 60) eng_.Hold(f % 180 > 90 ? DIK_LEFT : DIK_RIGHT);
    if (f % 40 < 25) eng_.Hold(DIK_LCONTROL);
    if (f % 150 > 130) eng_.Hold(DIK_RSHIFT);
    if (f % 250 == 100) eng_.Hold(DIK_LMENU);
    if (f == 50) eng_.Hold(DIK_0);
    if (f % 300 == 299) eng_.Hold(DIK_T);
  }
  // Plays `frames` frames while recording, with the clock running unevenly; returns the end line.
  std::string Record(int frames) {
    std::string error;
    EXPECT_TRUE(replay::StartRecording(file_, &error)) << error;
    Start();
    for (int f = 0; f < frames && G.Running; ++f) {
      Script(f);
      ticks_ += 20 + (f % 3);
      RunFrame();
    }
    G.Running = false;
    EXPECT_TRUE(replay::SaveRecording(HashGameState(), &error)) << error;
    return EndLine(frames);
  }
  // Replays the file from a fresh state with no keys and another clock; returns the end line.
  std::string Replay(int* framesRun = nullptr) {
    replay::Stop();
    Fresh();
    ticks_ = 123;
    std::string error;
    EXPECT_TRUE(replay::StartReplay(file_, &error)) << error;
    Start();
    int n = 0;
    while (G.Running && !replay::ReplayOver()) {
      ticks_ += 7;
      RunFrame();
      ++n;
    }
    G.Running = false;
    if (framesRun) *framesRun = n;
    return EndLine(n);
  }
};
