// Geometry and angle helpers, through the interface and through raw vtable slots.
#include <cmath>
#include <set>

#include "extra_fixture.h"

namespace {

// Expected from GetAngle for two equal points and from GetDistance when the result does not fit a
// float.
constexpr HRESULT kOverflow = static_cast<HRESULT>(0x800A0006u);

struct AngleCase {
  float x1, y1, x2, y2, expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// AngleCase.
void PrintTo(const AngleCase& c, std::ostream* os) {
  *os << "(" << c.x1 << "," << c.y1 << ")->(" << c.x2 << "," << c.y2 << ")";
}

class GetAngleTest : public ::testing::TestWithParam<AngleCase> {};

TEST_P(GetAngleTest, DegreesClockwiseFromRight) {
  const auto& c = GetParam();
  ComPtr<_Extra> x = NewExtra();
  float angle = -1;
  ASSERT_EQ(x->GetAngle(c.x1, c.y1, c.x2, c.y2, &angle), S_OK);
  EXPECT_NEAR(angle, c.expected, 1e-3);
  EXPECT_GE(angle, 0.0f);
  EXPECT_LT(angle, 360.0f);
}

// With y growing downwards, (0,10) lies at 90 degrees. The step (1.7320508, 1) gives 30, since its
// slope is 1 over the root of 3. The last row checks that large coordinates do not swallow a step
// of 1.
INSTANTIATE_TEST_SUITE_P(
    AxesAndQuadrants, GetAngleTest,
    ::testing::Values(AngleCase{0, 0, 10, 0, 0}, AngleCase{0, 0, 0, 10, 90}, AngleCase{0, 0, -10, 0, 180},
                      AngleCase{0, 0, 0, -10, 270}, AngleCase{0, 0, 10, 10, 45}, AngleCase{0, 0, -10, 10, 135},
                      AngleCase{0, 0, -10, -10, 225}, AngleCase{0, 0, 10, -10, 315},
                      AngleCase{0, 0, 100, 1, 0.5729387f}, AngleCase{0, 0, 100, -1, 359.4270613f},
                      AngleCase{0, 0, 1, 100, 89.4270613f}, AngleCase{5, 5, 5 + 1.7320508f, 6, 30},
                      AngleCase{-3, 7, -4, 7 - 1.7320508f, 240}, AngleCase{1e6f, 1e6f, 1e6f + 1, 1e6f, 0}));

// Equal points have no direction. The 123 must survive the failed call.
TEST(GetAngle, EqualPointsFailWithOverflowAndStoreNothing) {
  ComPtr<_Extra> x = NewExtra();
  for (float p : {0.0f, 12.5f, -3e7f}) {
    float angle = 123;
    EXPECT_EQ(x->GetAngle(p, p, p, p, &angle), kOverflow);
    EXPECT_EQ(angle, 123);
  }
}

// The true angle is about 6e-9 degrees below 360, while floats there are about 3e-5 apart.
// Rounding alone would therefore give 360, which must not come out.
TEST(GetAngle, NeverGivesThreeSixty) {
  ComPtr<_Extra> x = NewExtra();
  float angle = -1;
  ASSERT_EQ(x->GetAngle(0, 0, 1e7f, -1e-3f, &angle), S_OK);  // 359.99999999...
  EXPECT_GE(angle, 0.0f);
  EXPECT_LT(angle, 360.0f);
}

TEST(GetDistance, EuclideanAndOverflowWhenTooFar) {
  ComPtr<_Extra> x = NewExtra();
  float d = -1;
  ASSERT_EQ(x->GetDistance(0, 0, 3, 4, &d), S_OK);
  EXPECT_FLOAT_EQ(d, 5);
  ASSERT_EQ(x->GetDistance(-1, 2, -1, 2, &d), S_OK);
  EXPECT_EQ(d, 0);
  // Each difference is 6e38 and the distance about 8.5e38, past the float limit of about 3.4e38.
  // The 0 checked next is left from the call before.
  ASSERT_EQ(x->GetDistance(3e38f, 3e38f, -3e38f, -3e38f, &d), kOverflow);  // fine in double, not as a float
  EXPECT_EQ(d, 0);
}

struct WrapCase {
  float in, out;
};

class WrapAngleTest : public ::testing::TestWithParam<WrapCase> {};

// At most one turn is added or taken off, so 719 becomes 359, but 720 only gets to 360 and -361
// only to -1.
TEST_P(WrapAngleTest, OneCorrectionEachWay) {
  ComPtr<_Extra> x = NewExtra();
  float a = GetParam().in;
  ASSERT_EQ(x->WrapAngle(&a), S_OK);
  EXPECT_FLOAT_EQ(a, GetParam().out) << "from " << GetParam().in;
}

INSTANTIATE_TEST_SUITE_P(Table, WrapAngleTest,
                         ::testing::Values(WrapCase{360, 0}, WrapCase{359.5f, 359.5f}, WrapCase{-0.5f, 359.5f},
                                           WrapCase{719, 359}, WrapCase{720, 360}, WrapCase{-361, -1},
                                           WrapCase{0, 0}, WrapCase{359, 359}, WrapCase{180, 180},
                                           WrapCase{-360, 0}));

// Pi and Rad are 0 until an engine starts; GoToAngle then moves along X whatever the angle.
// Run in a fresh process, since the library's state lives as long as the process.
void CheckValuesBeforeStart() {
  ComPtr<_Extra> x = NewExtra();
  float pi = -1, rad = -1, px = 1, py = 2;
  x->get_Pi(&pi);
  x->get_Rad(&rad);
  // With Rad at 0, 90 degrees turns into 0 radians, so the whole step of 5 goes to x: (1, 2)
  // becomes (6, 2).
  x->GoToAngle(&px, &py, 90, 5);
  std::exit(pi == 0 && rad == 0 && px == 6 && py == 2 ? 0 : 1);
}

TEST(GeometryBeforeStart, PiAndRadAreZero) {
  // This style runs the test program anew for the child instead of only forking, so an engine
  // started by an earlier test is not carried over.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(CheckValuesBeforeStart(), ::testing::ExitedWithCode(0), "");
}

TEST_F(ExtraTest, PiAndRadAfterStart) {
  float pi = 0, rad = 0;
  ASSERT_EQ(extra_->get_Pi(&pi), S_OK);
  ASSERT_EQ(extra_->get_Rad(&rad), S_OK);
  EXPECT_EQ(pi, 3.1415927f);
  EXPECT_EQ(rad, 0.017453292f);
}

TEST_F(ExtraTest, GoToAngleStepsAlongTheDirection) {
  float px = 10, py = 20;
  ASSERT_EQ(extra_->GoToAngle(&px, &py, 90, 5), S_OK);
  // The cosine of 90 degrees is not exactly 0 in floating point, so x may move by a tiny amount.
  EXPECT_NEAR(px, 10, 1e-5);
  EXPECT_FLOAT_EQ(py, 25);
  ASSERT_EQ(extra_->GoToAngle(&px, &py, 0, -2), S_OK);  // backwards
  EXPECT_NEAR(px, 8, 1e-5);
  // Stepping the distance along GetAngle lands on the target.
  const float targets[][2] = {{13, -7}, {-40, 3}, {-1, -1}, {250, 250}};
  for (const auto& t : targets) {
    // GoToAngle moves the point in place, so the start is set again for each target.
    float ax = 1, ay = 2, angle = 0, dist = 0;
    ASSERT_EQ(extra_->GetAngle(ax, ay, t[0], t[1], &angle), S_OK);
    ASSERT_EQ(extra_->GetDistance(ax, ay, t[0], t[1], &dist), S_OK);
    ASSERT_EQ(extra_->GoToAngle(&ax, &ay, angle, dist), S_OK);
    EXPECT_NEAR(ax, t[0], 0.05);
    EXPECT_NEAR(ay, t[1], 0.05);
  }
}

TEST(RndNum, StaysInRangeAndDiffersCallToCall) {
  ComPtr<_Extra> x = NewExtra();
  std::set<float> seen;
  for (int i = 0; i < 2000; ++i) {
    float r = -1;
    ASSERT_EQ(x->RndNum(10, 20, &r), S_OK);
    ASSERT_GE(r, 10);
    ASSERT_LT(r, 20);
    seen.insert(r);
  }
  // Leaves room for some repeated values among the 2000 draws.
  EXPECT_GT(seen.size(), 1900u);  // thousands of calls in one clock tick still differ
  float r = 0;
  for (int i = 0; i < 200; ++i) {
    // The first bound can come out and the second cannot, whichever is larger.
    ASSERT_EQ(x->RndNum(5, 1, &r), S_OK);  // reversed bounds: (1, 5]
    ASSERT_GT(r, 1);
    ASSERT_LE(r, 5);
  }
  ASSERT_EQ(x->RndNum(3, 3, &r), S_OK);
  EXPECT_EQ(r, 3);
  ASSERT_EQ(x->RndNum(0, 1e-30f, &r), S_OK);  // a span too small for float steps stays below the top
  EXPECT_LT(r, 1e-30f);
}

struct PointCase {
  double x, y;
  bool inside;
};

TEST(IsPointInRect, AllFourEdgesBelongToTheRectangle) {
  ComPtr<_Extra> x = NewExtra();
  RECT r{10, 20, 30, 40};
  // The outside points are close enough to an edge that rounding to whole numbers would move them
  // onto it: 9.99 to 10, 30.01 to 30.
  const PointCase cases[] = {{10, 20, true},  {30, 40, true},   {20, 30, true},  {9.99, 30, false},
                             {30.01, 30, false}, {20, 19.5, false}, {20, 40.5, false}, {30, 20, true}};
  for (const auto& c : cases) {
    VARIANT vx = VariantFromR8(c.x), vy = VariantFromR8(c.y);
    VARIANT_BOOL in = 7;
    ASSERT_EQ(x->IsPointInRect(&vx, &vy, &r, &in), S_OK);
    EXPECT_EQ(in, c.inside ? VARIANT_TRUE : VARIANT_FALSE) << c.x << "," << c.y;
  }
}

// Text with blanks around the number and a float passed by reference are converted before the
// comparison; a word that is no number fails with a type mismatch.
TEST(IsPointInRect, TakesAnyNumericVariant) {
  ComPtr<_Extra> x = NewExtra();
  RECT r{0, 0, 100, 100};
  VARIANT_BOOL in = 0;
  VARIANT a = VariantFromI2(50), b = VariantFromString(" 99.5 ");
  ASSERT_EQ(x->IsPointInRect(&a, &b, &r, &in), S_OK);
  EXPECT_EQ(in, VARIANT_TRUE);
  float f = 101;
  VARIANT byref;
  VariantInit(&byref);
  byref.vt = VT_R4 | VT_BYREF;
  byref.byref = &f;
  ASSERT_EQ(x->IsPointInRect(&a, &byref, &r, &in), S_OK);
  EXPECT_EQ(in, VARIANT_FALSE);
  VARIANT word = VariantFromString("left");
  EXPECT_EQ(x->IsPointInRect(&word, &a, &r, &in), static_cast<HRESULT>(0x800A000Du));
  VariantClear(&b);
  VariantClear(&word);
}

TEST(IsRectInRect, IsACornerTest) {
  ComPtr<_Extra> x = NewExtra();
  // Only the corners of a are looked up in b, edges included, so swapping the rectangles can
  // change the answer. In the fourth row the two overlap, yet the corners of a at y -5 and 50 all
  // miss b.
  struct {
    RECT a, b;
    bool hit;
  } cases[] = {
      {{10, 10, 20, 20}, {0, 0, 100, 100}, true},     // a inside b
      {{0, 0, 100, 100}, {10, 10, 20, 20}, false},    // b inside a: no corner of a in b
      {{-5, -5, 0, 0}, {0, 0, 10, 10}, true},         // corners touch
      {{5, -5, 15, 50}, {0, 0, 10, 10}, false},       // crossing without a corner inside
      {{8, 8, 30, 30}, {0, 0, 10, 10}, true},         // only the top-left corner inside
      {{-9, -9, 2, 2}, {0, 0, 10, 10}, true},         // only the bottom-right
      {{5, -9, 30, 3}, {0, 0, 10, 10}, true},         // only the bottom-left
      {{-9, 4, 3, 30}, {0, 0, 10, 10}, true},         // only the top-right
      {{-20, 5, -1, 30}, {0, 0, 10, 10}, false},
  };
  for (auto& c : cases) {
    VARIANT_BOOL hit = 7;
    ASSERT_EQ(x->IsRectInRect(&c.a, &c.b, &hit), S_OK);
    EXPECT_EQ(hit, c.hit ? VARIANT_TRUE : VARIANT_FALSE) << c.a.left << "," << c.a.top;
  }
}

TEST_F(ExtraTest, MouseOverAreaUsesTheLastMousePositionEdgesExcluded) {
  int32_t mx = 100, my = 200;
  // The position is set through the engine and read through Extra, so the two objects share this
  // state.
  ASSERT_EQ(engine_->SetMousePos(&mx, &my), S_OK);
  // The mouse at (100, 200) must lie strictly between the edges: x 90 with width 20 spans 90 to
  // 110 and hits, x 80 ends exactly at 100 and misses. A negative width is not turned round.
  struct {
    float x, y, w, h;
    bool over;
  } cases[] = {{90, 190, 20, 20, true}, {100, 190, 20, 20, false}, {80, 190, 20, 20, false},
               {90, 200, 20, 20, false}, {99.5f, 199.5f, 1, 1, true}, {110, 190, -20, 20, false}};
  for (const auto& c : cases) {
    VARIANT_BOOL over = 7;
    ASSERT_EQ(extra_->IsMouseOverArea(c.x, c.y, c.w, c.h, &over), S_OK);
    EXPECT_EQ(over, c.over ? VARIANT_TRUE : VARIANT_FALSE) << c.x << "," << c.y;
  }
}

// Callers bind by slot: after the seven IUnknown/IDispatch slots, GetDistance is member 36 and
// GetAngle member 37 of _Extra.
TEST(ExtraAbi, GeometryThroughRawVtableSlots) {
  ComPtr<_Extra> x = NewExtra();
  // The object begins with the pointer to its vtable. The functions taken from it need the object
  // itself as first argument, and a member inserted before these two would shift slots 43 and 44.
  void** vtable = *reinterpret_cast<void***>(x.get());
  using Geometry = HRESULT (*)(void*, float, float, float, float, float*);
  auto distance = reinterpret_cast<Geometry>(vtable[7 + 36]);
  auto angle = reinterpret_cast<Geometry>(vtable[7 + 37]);
  float r = -1;
  ASSERT_EQ(angle(x.get(), 0, 0, 10, 10, &r), S_OK);
  EXPECT_FLOAT_EQ(r, 45);
  r = -1;
  EXPECT_EQ(angle(x.get(), 3, 3, 3, 3, &r), kOverflow);
  EXPECT_EQ(r, -1);
  ASSERT_EQ(distance(x.get(), 0, 0, 10, 10, &r), S_OK);
  EXPECT_FLOAT_EQ(r, std::sqrt(200.0f));
}

}  // namespace
