// Numeric helpers and the angle and car-contact helpers.
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "fake_engine.h"
#include "functions.h"
#include "system.h"

namespace {

TEST(Numbers, RoundingIsHalfToEvenAndWholePartIsFloor) {
  struct Case { double v, round, whole; } cases[] = {
      {0.5, 0, 0}, {1.5, 2, 1}, {2.5, 2, 2}, {-0.5, 0, -1}, {-1.5, -2, -2}, {2.4999, 2, 2}, {-2.6, -3, -3}};
  for (auto c : cases) {
    EXPECT_EQ(RoundHalfEven(c.v), c.round) << c.v;
    EXPECT_EQ(WholePart(c.v), c.whole) << c.v;
  }
}

// Both operands are rounded half to even before dividing: 11.5 becomes 12 and gives 6, and 10 by
// 2.5 becomes 10 by 2. The quotient is cut toward zero, so -9 by 2 is -4.
TEST(Numbers, IntegerDivisionRoundsFirstThenTruncates) {
  struct Case { double a, b; int q; } cases[] = {
      {11.5, 2, 6}, {10.5, 2, 5}, {3.01, 2, 1}, {-9, 2, -4}, {72, 9, 8}, {-10, 9, -1}, {10, 2.5, 5}};
  for (auto c : cases) EXPECT_EQ(IntDiv(c.a, c.b), c.q) << c.a << " \\ " << c.b;
}

TEST(Numbers, SixteenBitCounters) {
  EXPECT_EQ(Add16(32766, 1), 32767);
  EXPECT_EQ(AddClamped16(32767, 1), 32767);
  EXPECT_EQ(AddClamped16(-32768, -1), -32768);
  EXPECT_EQ(ToInt16(2.5), 2);
  EXPECT_EQ(ToInt16(-3.5), -4);
  // The range check follows the rounding: 32767.4 still fits, while 32767.5 below goes to the even
  // 32768 and overflows.
  EXPECT_EQ(ToInt16(32767.4), 32767);
  // Past a 16-bit counter the game stops with an overflow, as its runtime would.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (double past : {32767.5, -32768.6}) {
    // The statement runs in a child process, so neither the exit nor the hook touches other tests.
    // The hook answers OK at once, so no message box waits for a user.
    EXPECT_EXIT(
        {
          sys::SetMessageBoxHook([](const std::string&, const std::string&, int) { return int(sys::IDOK); });
          ToInt16(past);
        },
        ::testing::ExitedWithCode(1), "Overflow")
        << past;
  }
}

// 0.1f arrives as a double slightly above 0.1 and must still print short, and 1234567 must not
// turn into exponent form.
TEST(Numbers, TextIsPlainDecimal) {
  struct Case { double v; const char* text; } cases[] = {
      {0, "0"}, {12, "12"}, {-5, "-5"}, {0.5, "0.5"}, {0.1f, "0.1"}, {1234567, "1234567"}, {2.25, "2.25"}};
  for (auto c : cases) EXPECT_EQ(NumText(c.v), c.text);
}

// Angles grow from right towards positive Y, so straight down is 90. Coinciding points also give
// 90, through the case for a zero dx.
TEST(Angles, AngleToTable) {
  struct Case { float x2, y2, angle; } cases[] = {
      {10, 0, 0}, {0, 10, 90}, {-10, 0, 180}, {0, -10, 270}, {-10, -10, 225}, {10, 10, 45}, {-10, 10, 135},
      {10, -10, 315}, {0, 0, 90}};
  for (auto c : cases) EXPECT_NEAR(AngleTo(0, 0, c.x2, c.y2), c.angle, 1e-4) << c.x2 << "," << c.y2;
}

// The bearing as the C library's arctangent gives it, step by step: the quick path must give the
// very same float (recordings' end hashes hold every bit of every zombie's angles).
float ReferenceAngle(float x1, float y1, float x2, float y2) {
  float dx = static_cast<float>(static_cast<double>(x2) - x1);
  float dy = static_cast<float>(static_cast<double>(y2) - y1);
  double t = dx != 0 ? std::atan(static_cast<double>(dy) / dx) : static_cast<double>(1.5707964f);
  // The arctangent covers only half a turn, so up to two half turns are added: for (10, -10), -45
  // becomes 135 and then 315; for (-10, -10), 45 becomes 225.
  if (t < 0) t += M_PI;
  if (y2 < y1) t += M_PI;
  // A target straight to the left gives an arctangent of zero, which would read as right, so it is
  // set to half a turn.
  if (dy == 0 && x2 < x1) t = static_cast<double>(3.1415927f);
  return static_cast<float>(t * 57.29577951308238);
}

void ExpectSameBits(float x1, float y1, float x2, float y2) {
  const float got = AngleTo(x1, y1, x2, y2), want = ReferenceAngle(x1, y1, x2, y2);
  // Comparing bits tells 0 from -0 and lets equal NaN patterns match, neither of which == does.
  ASSERT_EQ(std::bit_cast<uint32_t>(got), std::bit_cast<uint32_t>(want))
      << "from (" << x1 << ", " << y1 << ") to (" << x2 << ", " << y2 << "): " << got << " against " << want;
}

TEST(Angles, AngleToGivesTheLibraryArctangentsBearingBitForBit) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  const float odd[] = {0.0f, -0.0f, 1e-45f, -1e-45f, 1e-30f, 0.5f, 1, -1, 2.4142137f, 0.66f, 0.6600001f, 1e30f, -1e30f, 3e38f, inf, -inf, nan};
  for (float a : odd)
    for (float b : odd) {
      ExpectSameBits(0, 0, a, b);
      ExpectSameBits(a, b, 1, -1);
      ExpectSameBits(a, -0.0f, b, 0.0f);
    }
  // Whole-number grids around the origin and around the field's middle (where zombies walk).
  for (int x = -40; x <= 40; ++x)
    for (int y = -40; y <= 40; ++y) {
      ExpectSameBits(0, 0, static_cast<float>(x), static_cast<float>(y));
      ExpectSameBits(1100.5f, 1100.25f, 1100.5f + x * 0.125f, 1100.25f + y * 0.375f);
    }
  // A few million random pairs on and far off the field.
  std::mt19937 gen(2024);
  std::uniform_real_distribution<float> field(-300, 2600), far(-1e7f, 1e7f);
  std::uniform_int_distribution<int> scale(-60, 60);
  for (int n = 0; n < 1'000'000; ++n) {
    ExpectSameBits(field(gen), field(gen), field(gen), field(gen));
    const float near = field(gen);
    // The offset is at most about 0.01, which gives nearly vertical bearings.
    ExpectSameBits(near, field(gen), near + far(gen) * 1e-9f, field(gen));
    // Powers of two from -60 to 60 give extreme ratios of dy to dx without overflowing a float.
    ExpectSameBits(0, 0, std::ldexp(far(gen), scale(gen)), std::ldexp(far(gen), scale(gen)));
  }
}

// The result can stay out of range: 721 stops at 361 and -361 at -1, so callers must not let an
// angle drift by several turns.
TEST(Angles, NormalizeAngleMakesOneCorrectionEachWay) {
  struct Case { float in, out; } cases[] = {
      {360, 0}, {720, 0}, {721, 361}, {-1, 359}, {-361, -1}, {359.5f, 359.5f}, {0, 0}, {361, 1}};
  for (auto c : cases) {
    float a = c.in;
    EXPECT_FLOAT_EQ(NormalizeAngle(a), c.out) << c.in;
    EXPECT_FLOAT_EQ(a, c.out) << c.in;
  }
}

// The angle moves one turn when it lies more than 180 from the reference: 350 near 10 becomes -10,
// 190 is exactly 180 away and stays, and 600 near 0 stops at 240.
TEST(Angles, UnwrapNear) {
  struct Case { float ref, in, out; } cases[] = {
      {10, 350, -10}, {10, 190, 190}, {350, 10, 370}, {0, 600, 240}, {100, 120, 120}};
  for (auto c : cases) {
    float a = c.in;
    UnwrapNear(c.ref, a);
    EXPECT_FLOAT_EQ(a, c.out) << c.ref << " " << c.in;
  }
}

TEST(Angles, DistanceIsEuclidean) {
  EXPECT_FLOAT_EQ(Distance(0, 0, 3, 4), 5);
  EXPECT_FLOAT_EQ(Distance(-1, -1, -1, -1), 0);
}

class GeometryTest : public GameTest {};

// Here 0 points up and 90 right, a quarter turn away from AngleTo's bearings; a negative distance
// goes the opposite way.
TEST_F(GeometryTest, PlaceAtUsesOffsetAngles) {
  struct Case { float b, d, x, y; } cases[] = {{0, 10, 0, -10}, {90, 10, 10, 0}, {0, -10, 0, 10}, {180, 10, 0, 10}};
  for (auto c : cases) {
    float x, y;
    PlaceAt(x, y, 0, 0, c.b, c.d);
    EXPECT_NEAR(x, c.x, 1e-4) << c.b << " " << c.d;
    EXPECT_NEAR(y, c.y, 1e-4) << c.b << " " << c.d;
  }
}

TEST_F(GeometryTest, PlaceAtMayWriteIntoItsCentre) {
  float x = 5, y = 5;
  PlaceAt(x, y, x, y, 90, 10);
  EXPECT_NEAR(x, 15, 1e-4);
  EXPECT_NEAR(y, 5, 1e-4);
}

// Points on an arm count as outside. Swapping the arms selects the wedge across the apex, not
// everything outside the first, so (10, -10) is false in both.
TEST_F(GeometryTest, InWedgeBothWaysRound) {
  struct Case { float px, py; bool inside, swapped; } cases[] = {
      {10, 10, true, false}, {10, 0, false, false}, {-10, -10, false, true}, {0, 10, false, false},
      {10, -10, false, false}, {-10, 10, false, false}};
  for (auto c : cases) {
    EXPECT_EQ(InWedge(0, 0, 10, 0, 0, 10, c.px, c.py), c.inside) << c.px << "," << c.py;
    EXPECT_EQ(InWedge(0, 0, 0, 10, 10, 0, c.px, c.py), c.swapped) << c.px << "," << c.py;
  }
}

TEST_F(GeometryTest, PointInCarFollowsTheTurnedBox) {
  G.CarX = 500;
  G.CarY = 400;
  // CarX and CarY are the top-left corner; the centre lies 16 and 32 further on, and the box turns
  // about it.
  const float cx = 516, cy = 432;
  // At angle 0 the box is long in X, reaching about 40 to the right but 42 to the left, and about
  // 19 each way in Y.
  struct Case { float angle, dx, dy; bool inside; } cases[] = {
      {0, 0, 0, true},    {0, 38, 0, true},    {0, 0, 15, true},  {0, 0, 25, false}, {0, 46, 0, false},
      {0, -40, 0, true},  {0, -46, 0, false},  {90, 0, 38, true}, {90, 38, 0, false}, {90, 15, 0, true},
      {180, -38, 0, true}, {270, 0, -38, true},
      // A few tenths of a pixel inside and outside each side, upright and turned.
      {0, 39.99f, 0, true}, {0, 40.59f, 0, false}, {0, 0, 18.93f, true}, {0, 0, 19.53f, false},
      {0, -41.9f, 0, true}, {0, -42.5f, 0, false}, {0, 0, -18.95f, true}, {0, 0, -19.55f, false},
      {30, 29.49f, 29.49f, true}, {30, 29.91f, 29.91f, false}, {30, -13.88f, 13.88f, true},
      {30, -14.31f, 14.31f, false}, {30, -30.9f, -30.9f, true}, {30, -31.32f, -31.32f, false},
      {30, 14.06f, -14.06f, true}, {30, 14.48f, -14.48f, false}};
  for (auto c : cases) {
    G.CarAngle = c.angle;
    EXPECT_EQ(PointInCar(cx + c.dx, cy + c.dy), c.inside) << c.angle << ": " << c.dx << "," << c.dy;
  }
}

}  // namespace
