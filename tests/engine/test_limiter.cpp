// The frame limiter's arithmetic against a replaceable counter and tick source.
#include <gtest/gtest.h>

#include <algorithm>

#include "extra/limiter.h"
#include "system.h"

namespace {

// A clock that only moves when told to, or a little on every read.
struct FakeClock {
  int64_t counter = 100000000;  // a machine that has been up a while
  int64_t step = 0;  // added on every counter read
  uint32_t ticks = 0;
  int64_t slept = 0;
  sys::Clock clock{[this] { return ticks; }, [this] { counter += step; return counter; },
                   [] { return int64_t{10000000}; }, [this](uint32_t ms) { slept += ms; counter += ms * 10000; }, {}};
  FakeClock() { sys::SetClock(&clock); }
  ~FakeClock() { sys::SetClock(nullptr); }
};

class LimiterTest : public ::testing::Test {
 protected:
  void SetUp() override { vantor::Limiter() = vantor::LimiterState{}; }
};

TEST(LimiterPeriod, WholeCountsOfFrequencyOverRate) {
  struct Row { int64_t frequency; int16_t rate; int64_t period; };
  for (const Row& r : {Row{10000000, 49, 204082}, Row{10000000, 50, 200000}, Row{1000000000, 49, 20408163},
                       Row{10000000, 2048, 4883}, Row{10000000, -49, -204082}, Row{0, 49, 0}})
    EXPECT_EQ(vantor::FramePeriodCounts(r.frequency, r.rate), r.period) << r.frequency << "/" << r.rate;
}

TEST_F(LimiterTest, FirstCallMakesOnePassAndFpsReadsOne) {
  FakeClock c;
  c.counter = 5000000;
  c.ticks = 5000;
  EXPECT_EQ(vantor::Limiter().CurrentFps, 0);
  EXPECT_EQ(vantor::Limiter().WaitPasses, 0);
  vantor::LimitFrameRate(49);
  EXPECT_EQ(vantor::Limiter().WaitPasses, 1);
  EXPECT_EQ(vantor::Limiter().CurrentFps, 1);  // the window since tick 0 has long closed
  EXPECT_EQ(vantor::Limiter().FrameMarkCount, 5000000);
}

TEST_F(LimiterTest, WaitEndsOnePeriodAfterThePreviousWait) {
  FakeClock c;
  vantor::LimitFrameRate(49);
  int64_t mark = vantor::Limiter().FrameMarkCount;
  c.counter += 50000;  // the frame's own work
  c.step = 1000;       // each pass sees time move on
  vantor::LimitFrameRate(49);
  EXPECT_GE(vantor::Limiter().FrameMarkCount - mark, 204082);
  EXPECT_LT(vantor::Limiter().FrameMarkCount - mark, 204082 + 3000);
  EXPECT_GT(c.slept, 0) << "a long wait sleeps instead of spinning";
  EXPECT_GT(vantor::Limiter().WaitPasses, 1);
}

// The kernel wakes a sleeper late by its own margin; the wait learns it, sleeps until that much
// before the end and spins only for the rest, so frames end on time with little spinning.
TEST_F(LimiterTest, LearnsTheWakeUpLatenessAndSpinsOnlyThatMargin) {
  struct Row { int64_t late; };  // counts of 100 ns
  for (Row row : {Row{500}, Row{3000}, Row{0}}) {
    vantor::Limiter() = vantor::LimiterState{};
    FakeClock c;
    c.clock.sleepUntil = [&c, row](int64_t until) { c.counter = std::max(c.counter, until + row.late); };
    sys::SetClock(&c.clock);
    c.step = 10;  // each spinning pass takes 1 us
    vantor::LimitFrameRate(49);
    int64_t spun = 0;
    for (int frame = 0; frame < 60; ++frame) {
      int64_t mark = vantor::Limiter().FrameMarkCount;
      c.counter += 50000;  // the frame's work
      vantor::LimitFrameRate(49);
      int64_t period = vantor::Limiter().FrameMarkCount - mark;
      EXPECT_GE(period, 204082) << row.late;
      if (frame >= 40) {
        EXPECT_LT(period, 204082 + 100) << "late by " << row.late << ": frame " << frame;
        spun += vantor::Limiter().WaitPasses;
      }
    }
    // Settled: the margin is the lateness (at least 30 us), not the old 2 ms of spinning.
    int64_t margin = vantor::WakeMargin(vantor::Limiter());
    EXPECT_GE(margin, std::max<int64_t>(row.late, 300)) << row.late;
    EXPECT_LE(margin, std::max<int64_t>(row.late, 300) + 200) << row.late;
    EXPECT_LT(spun / 20, (std::max<int64_t>(row.late, 300) + 200) / 10 + 5) << "passes a frame, late by " << row.late;
  }
}

// Wake-ups that other programs' work delays by milliseconds (here every third one) say nothing
// about the next: the margin stays at the usual lateness, so the frames after them do not spin.
TEST_F(LimiterTest, WakeUpsDelayedByOtherWorkDoNotMakeTheNextFramesSpin) {
  FakeClock c;
  int wakes = 0;
  c.clock.sleepUntil = [&](int64_t until) {
    c.counter = std::max(c.counter, until + (++wakes % 3 == 0 ? 30000 : 500));  // 3 ms or 50 us late
  };
  sys::SetClock(&c.clock);
  c.step = 10;  // each spinning pass takes 1 us
  vantor::LimitFrameRate(49);
  for (int frame = 0; frame < 80; ++frame) {
    int64_t mark = vantor::Limiter().FrameMarkCount;
    c.counter += 50000;  // the frame's work
    const bool delayed = (wakes + 1) % 3 == 0;
    vantor::LimitFrameRate(49);
    int64_t period = vantor::Limiter().FrameMarkCount - mark;
    EXPECT_GE(period, 204082);
    if (frame < 20) continue;
    EXPECT_LE(vantor::WakeMargin(vantor::Limiter()), 500 + 200) << "frame " << frame;
    EXPECT_LE(vantor::Limiter().WaitPasses, 30) << "frame " << frame;
    if (!delayed) {
      EXPECT_LT(period, 204082 + 100) << "frame " << frame;
    }
  }
}

TEST_F(LimiterTest, SlowFrameMakesOnePassAndDoesNotCatchUp) {
  FakeClock c;
  vantor::LimitFrameRate(49);
  EXPECT_EQ(c.slept, 0);
  c.counter += 300000;  // longer than a period
  vantor::LimitFrameRate(49);
  EXPECT_EQ(vantor::Limiter().WaitPasses, 1);
  EXPECT_EQ(c.slept, 0);
}

TEST_F(LimiterTest, NegativeLimitNeverWaits) {
  FakeClock c;
  for (int i = 0; i < 3; ++i) {
    c.counter += 10;
    vantor::LimitFrameRate(-49);
    EXPECT_EQ(vantor::Limiter().WaitPasses, 1);
  }
  EXPECT_EQ(c.slept, 0);
}

TEST_F(LimiterTest, FpsWindowClosesOnTheFirstFrameAfterASecond) {
  FakeClock c;
  c.ticks = 10;
  vantor::LimitFrameRate(-1);  // no waiting; only counting
  EXPECT_EQ(vantor::Limiter().CurrentFps, 0);  // 10 is not more than 0 + 1000
  for (int frame = 1; frame <= 60; ++frame) {
    c.ticks = 10 + frame * 20;
    vantor::LimitFrameRate(-1);
  }
  // Ticks 1010 closed the first window with 51 frames, the rest are counting.
  EXPECT_EQ(vantor::Limiter().CurrentFps, 51);
  EXPECT_EQ(vantor::Limiter().LastFpsTick, 1010);
}

}  // namespace
