// Sprites far larger than the frame are cut to what can show before a renderer sees them: every
// texel that is kept lands exactly where the whole sprite would have put it.
#include <cmath>

#include <gtest/gtest.h>

#include "graphics/state.h"

namespace {

using vantor::ClipSpriteToFrame;
using vantor::SpriteQuad;

struct ClipCase {
  const char* what;
  int texW, texH;
  SpriteVars sv;
  bool cut;  // expected to be cut down
};

// A sprite turned about its centre (the region's middle unless given), which lands at (x, y).
SpriteVars Sprite(float x, float y, float scale, float turn, RECT src = {0, 0, 64, 64}, float cx = NAN, float cy = NAN) {
  SpriteVars sv{};
  sv.SrcRect = src;
  sv.Scaling = {scale, scale};
  sv.Rotation = turn;
  sv.Center = {std::isnan(cx) ? (src.right - src.left) * scale / 2 : cx,
               std::isnan(cy) ? (src.bottom - src.top) * scale / 2 : cy};
  sv.Translation = {x - sv.Center.x, y - sv.Center.y};
  return sv;
}

const ClipCase kCases[] = {
    {"on the frame, whole", 64, 64, Sprite(40, 40, 1, 0.3f), false},
    {"a frame past the edge, whole", 64, 64, Sprite(-10, 70, 1, 0.5f), false},
    {"scaled to 16,000 and turned", 64, 64, Sprite(32, 32, 250, 0.7f), true},
    {"scaled up, upright", 64, 64, Sprite(10, 50, 100, 0), true},
    {"mirrored and turned", 64, 64, Sprite(20, 30, -120, 2.0f), true},
    {"turned about a far centre", 64, 64, Sprite(30, 30, 60, 1.1f, {0, 0, 64, 64}, 900, 100), true},
    {"region outside the texture", 64, 64, Sprite(32, 32, 200, 0.2f, {-32, 16, 96, 48}), true},
};

class SpriteClip : public ::testing::TestWithParam<ClipCase> {};

// Where texel corner (u, v) of the sprite lands, from the full sprite's transform.
SDL_FPoint Place(const SpriteVars& sv, double u, double v) {
  double c = std::cos(-static_cast<double>(sv.Rotation)), s = std::sin(-static_cast<double>(sv.Rotation));
  double lx = (u - sv.SrcRect.left) * sv.Scaling.x - sv.Center.x, ly = (v - sv.SrcRect.top) * sv.Scaling.y - sv.Center.y;
  return {static_cast<float>(lx * c - ly * s + sv.Center.x + sv.Translation.x),
          static_cast<float>(lx * s + ly * c + sv.Center.y + sv.Translation.y)};
}

TEST_P(SpriteClip, KeepsEveryTexelWhereItWas) {
  const ClipCase& c = GetParam();
  const int frameW = 64, frameH = 64;
  SpriteVars cut;
  ASSERT_TRUE(ClipSpriteToFrame(c.texW, c.texH, frameW, frameH, c.sv, &cut));
  SDL_FPoint pos[4], uv[4];
  ASSERT_TRUE(SpriteQuad(c.texW, c.texH, cut, pos, uv));
  const RECT& r = cut.SrcRect;
  const int64_t area = int64_t{r.right - r.left} * (r.bottom - r.top);
  if (!c.cut) {
    EXPECT_EQ(std::memcmp(&cut, &c.sv, sizeof cut), 0);
    return;
  }
  EXPECT_LT(area, 64 * 64) << "nothing was cut";
  // The cut region's corners land where the whole sprite puts those texels (to 1/100 pixel of
  // a frame-sized area; the sprite's own numbers are floats).
  const double us[4] = {double(r.left), double(r.right), double(r.right), double(r.left)};
  const double vs[4] = {double(r.top), double(r.top), double(r.bottom), double(r.bottom)};
  const double scale = std::fabs(c.sv.Scaling.x);
  for (int i = 0; i < 4; ++i) {
    SDL_FPoint want = Place(c.sv, us[i], vs[i]);
    EXPECT_NEAR(pos[i].x, want.x, 0.02 + scale * 1e-4) << i;
    EXPECT_NEAR(pos[i].y, want.y, 0.02 + scale * 1e-4) << i;
  }
  // What was cut away cannot show: the kept quad still covers the whole frame or what the
  // full sprite covered of it. Its bounds stay near the frame.
  for (const SDL_FPoint& p : pos) {
    EXPECT_LT(std::fabs(p.x), 4.0 * frameW + 4 * scale);
    EXPECT_LT(std::fabs(p.y), 4.0 * frameH + 4 * scale);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SpriteClip, ::testing::ValuesIn(kCases), [](const auto& info) {
  std::string n = info.param.what;
  for (char& ch : n)
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
});

TEST(SpriteClip, NaNOrInfinityLeavesNothingToDraw) {
  const float bad[] = {NAN, INFINITY, -INFINITY};
  for (float b : bad) {
    SpriteVars sv = Sprite(30, 30, 2, 0.5f), out;
    sv.Rotation = b;
    EXPECT_FALSE(ClipSpriteToFrame(64, 64, 64, 64, sv, &out)) << b;
    sv = Sprite(b, 10, 2, 0.5f);
    EXPECT_FALSE(ClipSpriteToFrame(64, 64, 64, 64, sv, &out)) << b;
    sv = Sprite(10, 10, b, 0);
    EXPECT_FALSE(ClipSpriteToFrame(64, 64, 64, 64, sv, &out)) << b;
  }
}

}  // namespace
