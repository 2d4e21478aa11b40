// Sprites the engine paints itself on the software renderer's target (graphics/soft_paint.h):
// they come out exactly as the renderer draws them, in order with whatever the renderer draws,
// across presents and with copies kept between frames.
#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "graphics_fixture.h"
#include "graphics/soft_paint.h"
#include "graphics/state.h"

using namespace gfxtest;
using namespace vantor;

namespace {

// One size shared by the surface, the back buffer and the pixel copies, so that indexes into any
// of them agree.
constexpr int kW = 96, kH = 80;

// A software renderer on a surface of its own, with a few pictures made for it.
struct Renderer {
  // Members are initialised in the order they are declared, so the surface exists before the
  // renderer that draws on it is made.
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
  std::vector<SDL_Surface*> pictures;
  std::vector<SDL_Texture*> textures;

  // The same seed gives the same pictures, which is what lets two runs with separate renderers be
  // compared pixel by pixel.
  explicit Renderer(uint32_t seed) {
    std::mt19937 gen(seed);
    // Random alpha (both ends included), a solid picture, a soft round one.
    pictures.push_back(MakePicture(24, 20, [&](int, int) {
      // One pixel in five gets alpha 0, one in five alpha 255 and the rest whatever came up,
      // because blending often treats the two ends apart from the values between them.
      uint32_t p = gen();
      return p % 5 == 0 ? p & 0xFFFFFF : (p % 5 == 1 ? p | 0xFF000000 : p);
    }));
    pictures.push_back(MakePicture(32, 32, [&](int, int) { return gen() | 0xFF000000; }));
    pictures.push_back(MakePicture(16, 16, [](int x, int y) {
      // Alpha falls by 4 for each unit of squared distance from (8, 8): 255 in the middle, 3 at a
      // squared distance of 63 and held to 0 from 64 on, which is a radius of 8.
      int d = (x - 8) * (x - 8) + (y - 8) * (y - 8);
      return uint32_t(std::max(0, 255 - d * 4)) << 24 | 0x30C0F0;
    }));
    // Texture i is made from picture i. Tests use one index for both, as the engine's painting
    // reads the surface while the renderer needs the texture.
    for (SDL_Surface* p : pictures) textures.push_back(SDL_CreateTextureFromSurface(renderer, p));
  }
  ~Renderer() {
    // The order matters: textures belong to the renderer and must go before it, and the renderer
    // draws on the surface, which goes last.
    for (SDL_Texture* t : textures) SDL_DestroyTexture(t);
    for (SDL_Surface* p : pictures) SDL_FreeSurface(p);
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
  }
};

// SDL reads pixels from the current render target only, so t is made current for the read and the
// former target is put back, leaving the renderer as it was found.
std::vector<uint32_t> ReadTarget(SDL_Renderer* r, SDL_Texture* t) {
  std::vector<uint32_t> out(kW * kH);
  SDL_Texture* was = SDL_GetRenderTarget(r);
  SDL_SetRenderTarget(r, t);
  EXPECT_EQ(SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_ARGB8888, out.data(), kW * 4), 0) << SDL_GetError();
  SDL_SetRenderTarget(r, was);
  return out;
}

// ---- the blend, one copy at a time, against SDL's own blit

struct BlitCase {
  const char* what;
  SDL_Rect from;
  int x, y;
  // The top byte fades the whole picture and the lower three scale red, green and blue. 0xFFFFFFFF
  // changes nothing.
  uint32_t argb;
  bool blend;
};

TEST(SoftBlit, CopiesAsTheRendererBlits) {
  // At (-7, -5) the 24 x 20 copy keeps 17 x 15 pixels. A region starting at (-6, -3) has nothing
  // in its first six columns and three rows, so what remains, 18 x 17, lands at (26, 23) and not
  // at (20, 20).
  const BlitCase cases[] = {
      {"plain, inside", {0, 0, 24, 20}, 10, 12, 0xFFFFFFFF, true},
      {"faded", {2, 3, 20, 15}, 40, 30, 0x47FFFFFF, true},
      {"tinted", {0, 0, 24, 20}, 5, 5, 0xFFC81E5A, true},
      {"faded and tinted", {0, 0, 24, 20}, 60, 50, 0x80FF0000, true},
      {"nearly gone", {0, 0, 24, 20}, 60, 50, 0x01FFFFFE, true},
      {"opaque, no blend", {0, 0, 24, 20}, 30, 20, 0xFFFFFFFF, false},
      {"opaque, tinted, no blend", {0, 0, 24, 20}, 30, 20, 0xFF102030, false},
      {"cut on the left and top", {0, 0, 24, 20}, -7, -5, 0xC0FFFFFF, true},
      {"cut on the right and bottom", {0, 0, 24, 20}, kW - 9, kH - 4, 0xFFFFFFFF, true},
      {"region before the picture", {-6, -3, 24, 20}, 20, 20, 0xFFFFFFFF, true},
      {"region past the picture", {10, 8, 40, 40}, 20, 20, 0xFF8080FF, true},
      {"wholly off", {0, 0, 24, 20}, kW, 10, 0xFFFFFFFF, true},
  };
  std::mt19937 gen(7);
  Renderer r(11);
  SDL_Surface* pic = r.pictures[0];
  for (const BlitCase& c : cases) {
    SCOPED_TRACE(c.what);
    SDL_Surface* dst = MakePicture(kW, kH, [&](int, int) { return static_cast<uint32_t>(gen()); });
    // Copied before either blit, so both begin on the same random background. Taking the pixels as
    // one run requires rows without padding.
    std::vector<uint32_t> mine(static_cast<uint32_t*>(dst->pixels), static_cast<uint32_t*>(dst->pixels) + kW * kH);
    // SoftBlit takes row steps in pixels, hence the surface's byte pitch divided by 4.
    SoftBlit({static_cast<const uint32_t*>(pic->pixels), pic->w, pic->h, pic->pitch / 4}, c.from, {mine.data(), kW, kH, kW},
             c.x, c.y, c.argb, c.blend);
    SDL_SetSurfaceBlendMode(pic, c.blend ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    SDL_SetSurfaceColorMod(pic, (c.argb >> 16) & 255, (c.argb >> 8) & 255, c.argb & 255);
    SDL_SetSurfaceAlphaMod(pic, c.argb >> 24);
    // SDL_BlitSurface writes the clipped area back into its destination rectangle, so it is given
    // local copies and not the case's own values.
    SDL_Rect from = c.from, to{c.x, c.y, c.from.w, c.from.h};
    SDL_BlitSurface(pic, &from, dst, &to);
    int wrong = 0;
    // Counts differing pixels, so a bad case gives one failure line and not up to 7680.
    for (int i = 0; i < kW * kH; ++i) wrong += mine[i] != static_cast<uint32_t*>(dst->pixels)[i];
    EXPECT_EQ(wrong, 0);
    SDL_FreeSurface(dst);
  }
}

// Turned copies: SDL_RenderCopyEx against PaintTurned, over random turns, flips,
// stretches and centres, blended as drawn and made opaque on a clear picture as the turned
// copies kept between frames are.
TEST(PaintTurned, TurnsAsTheRendererTurns) {
  Renderer r(21);
  SDL_Texture* target = SDL_CreateTexture(r.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, kW, kH);
  ASSERT_NE(target, nullptr);
  std::mt19937 gen(99);
  // Gives 0 to n - 1. The rectangles below call it inside braces, where the order from left to
  // right is fixed, so the seed yields the same cases with any compiler.
  auto pick = [&](int n) { return static_cast<int>(gen() % n); };
  const double quarter[] = {0, 90, 180, 270, -90, 360, 450};
  const uint32_t colours[] = {0xFFFFFFFF, 0x80FFFFFF, 0xFF20C040, 0x3380FF00};
  int wrongCases = 0;
  for (int i = 0; i < 300; ++i) {
    const int p = pick(3);
    SDL_Surface* pic = r.pictures[p];
    SDL_Texture* tex = r.textures[p];
    // Up to 3 in from each side and 4 smaller than the picture, so the region stays inside it.
    // Clipping of the source is left to the SoftBlit cases.
    const SDL_Rect from{pick(4), pick(4), pic->w - 4, pic->h - 4};
    // Places from -20 on and sizes of 4 to 53 by 4 to 43, so copies are stretched or shrunk and
    // many hang over an edge of the target.
    const SDL_Rect to{pick(kW) - 20, pick(kH) - 20, 4 + pick(50), 4 + pick(40)};
    // About a third are quarter turns, including the same angles written as -90, 360 and 450. The
    // rest run from -360 to 359.99 in hundredths of a degree.
    const double degrees = pick(3) == 0 ? quarter[pick(7)] : (pick(72000) - 36000) / 100.0;
    // The two bits are SDL's horizontal and vertical flips, and 3 is both at once.
    const int flip = pick(4);
    const SDL_Point centre{pick(to.w + 1), pick(to.h + 1)};
    const uint32_t colour = colours[pick(4)];
    const bool blend = pick(3) != 0;
    std::vector<uint32_t> under(kW * kH), theirs(kW * kH);
    // Blended copies go over random pixels, and opaque ones over a clear picture.
    for (uint32_t& v : under) v = blend ? static_cast<uint32_t>(gen()) : 0;
    SDL_SetTextureBlendMode(tex, blend ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    SDL_SetTextureColorMod(tex, (colour >> 16) & 255, (colour >> 8) & 255, colour & 255);
    SDL_SetTextureAlphaMod(tex, colour >> 24);
    ASSERT_EQ(SDL_UpdateTexture(target, nullptr, under.data(), kW * 4), 0);
    ASSERT_EQ(SDL_SetRenderTarget(r.renderer, target), 0);
    ASSERT_EQ(SDL_RenderCopyEx(r.renderer, tex, &from, &to, degrees, &centre, static_cast<SDL_RendererFlip>(flip)), 0);
    ASSERT_EQ(SDL_RenderReadPixels(r.renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, theirs.data(), kW * 4), 0);
    // The plan is made from size, angle, centre and flip without the place on the target. Its box
    // is relative to the unturned rectangle's corner, so to.x and to.y are added when painting.
    const Turn t = PlanTurn(to.w, to.h, degrees, SDL_FPoint{static_cast<float>(centre.x), static_cast<float>(centre.y)}, flip);
    std::vector<uint32_t> mine = under;
    PaintTurned({static_cast<const uint32_t*>(pic->pixels), pic->w, pic->h, pic->pitch / 4}, from, t,
                {mine.data(), kW, kH, kW}, to.x + t.box.x, to.y + t.box.y, colour, blend);
    // Compared bit for bit, with no tolerance, alpha included.
    if (mine != theirs) {
      ++wrongCases;
      ADD_FAILURE() << "picture " << p << " from " << from.x << "," << from.y << " " << from.w << "x" << from.h << " to "
                    << to.x << "," << to.y << " " << to.w << "x" << to.h << " turned " << degrees << " flip " << flip
                    << " about " << centre.x << "," << centre.y << " colour " << std::hex << colour << std::dec
                    << (blend ? " blended" : " opaque");
      // Stops after the sixth wrong case, as one cause tends to spoil many and the messages would
      // repeat.
      if (wrongCases > 5) break;
    }
  }
  // The target is let go before it is destroyed, and it is destroyed before r takes down the
  // renderer it belongs to.
  SDL_SetRenderTarget(r.renderer, nullptr);
  SDL_DestroyTexture(target);
}

TEST(SoftBlit, ThisRendererPassesTheCheck) {
  Renderer r(3);
  EXPECT_TRUE(SoftBlitMatches(r.renderer));
}

// ---- whole scenes: painted by the engine where it can, or all by the renderer, the same frames

enum class Op { Upright, Scaled, Turned, Fill, Present };
// The defaults let a scene list only what differs. Fill uses just the place, with a size and
// colour of its own, and Present uses none of the fields.
struct Step {
  Op op;
  int picture = 0;
  float x = 0, y = 0;
  uint32_t argb = 0xFFFFFFFF;
  float turn = 0, scale = 1;
};

struct Frames {
  std::vector<uint32_t> drawing, shown;
};

Frames Play(const std::vector<Step>& steps, bool painted) {
  // The seed is fixed so that both runs of a scene draw identical pictures.
  Renderer r(5);
  GraphicsState g;
  g.renderer = r.renderer;
  std::string why;
  EXPECT_TRUE(CreateBackBuffer(g, kW, kH, &why)) << why;
  EXPECT_TRUE(g.software);
  EXPECT_TRUE(g.softDraw);
  // Overrides the choice made by CreateBackBuffer, so it has to come after that call and after the
  // check that painting was found possible.
  g.softDraw = painted;
  for (const Step& s : steps) {
    switch (s.op) {
      case Op::Present: PresentBackBuffer(g); break;
      case Op::Fill: {  // straight on the renderer, as a caller of SDL's own may
        // Alpha 150 lets what lies beneath show through, so a sprite painted too late or too early
        // changes the result.
        SDL_SetRenderDrawBlendMode(r.renderer, SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColor(r.renderer, 200, 40, 90, 150);
        SDL_Rect box{static_cast<int>(s.x), static_cast<int>(s.y), 20, 14};
        SDL_RenderFillRect(r.renderer, &box);
        break;
      }
      default: {
        SDL_Surface* p = r.pictures[s.picture];
        SpriteVars sv{};
        sv.SrcRect = {0, 0, p->w, p->h};
        // Turn and scale are applied whatever the op, so Upright, Scaled and Turned differ only by
        // the values in the step. The centre is half the scaled size: 24 x 20 at 1.5 turns about
        // (18, 15).
        sv.Scaling = {s.scale, s.scale};
        sv.Rotation = s.turn;
        sv.Center = {p->w * s.scale / 2, p->h * s.scale / 2};
        sv.Translation = {s.x, s.y};
        // Picture 1 is the one with alpha 255 throughout, which the flag passes on. The surface
        // goes along with the texture, since the engine paints from the first and the renderer
        // draws the second.
        DrawSprite(g, r.textures[s.picture], p->w, p->h, sv, s.argb, s.picture == 1, p);
      }
    }
  }
  // Both frames are read, as the last steps of a scene may come after its last present and exist
  // only on the frame being drawn. The reads must come before DestroyBackBuffer, and that before r
  // takes the renderer away.
  Frames f{ReadTarget(r.renderer, g.frames[1 - g.shown]), ReadTarget(r.renderer, g.frames[g.shown])};
  DestroyBackBuffer(g);
  return f;
}

void ExpectSameFrames(const std::vector<Step>& steps) {
  // The same steps are played twice on separate renderers, and the only difference is whether the
  // engine may paint.
  const Frames with = Play(steps, true), without = Play(steps, false);  // painted, and all by the renderer
  int drawing = 0, shown = 0;
  for (size_t i = 0; i < with.drawing.size(); ++i) {
    drawing += with.drawing[i] != without.drawing[i];
    shown += with.shown[i] != without.shown[i];
  }
  EXPECT_EQ(drawing, 0) << "pixels that differ on the frame being drawn";
  EXPECT_EQ(shown, 0) << "pixels that differ on the frame shown";
}

TEST(SoftPaint, EngineAndRendererTakeTurnsInOrder) {
  // The renderer fills, the engine paints over and beside it, the renderer again: each sees what
  // came before it, across a present.
  ExpectSameFrames({{Op::Upright, 1, 0, 0, 0xFFFFFFFF},
                    {Op::Fill, 0, 38, 30},
                    {Op::Upright, 0, 2, 2, 0xFFFFFFFF},
                    {Op::Upright, 0, 70, 60, 0xFFFFFFFF},
                    {Op::Present},
                    {Op::Upright, 0, 40, 30, 0xFF40FF40},
                    {Op::Fill, 0, 0, 60},
                    {Op::Turned, 2, 50, 10, 0xFFFFFFFF, 0.7f},
                    {Op::Upright, 0, 2, 40, 0xFFFFFFFF}});
}

TEST(SoftPaint, TurnedSpritesKeptBetweenFramesMatchTheRenderer) {
  // Drawn again on later frames, a turned sprite comes from the copy kept of it: faded ones too,
  // whose kept copy blends by other steps than a fresh one.
  std::vector<Step> steps;
  // Four rounds, because the two frames take turns: each is drawn on twice, and the sprites of the
  // later rounds can come from kept copies.
  for (int frame = 0; frame < 4; ++frame) {
    steps.push_back({Op::Turned, 0, 20, 10, 0xFFFFFFFF, 0.6f});
    steps.push_back({Op::Turned, 2, 50, 40, 0x4DFFFFFF, 2.1f, 1.5f});
    steps.push_back({Op::Turned, 0, 30, 30, 0xFFC81E5A, -1.2f});
    // 1.5707964 radians is a quarter turn, here of the solid picture and at about half strength.
    steps.push_back({Op::Turned, 1, 60, 5, 0x80FFFFFF, 1.5707964f});
    steps.push_back({Op::Upright, 2, 28, 12, 0xC0FFFFFF});
    steps.push_back({Op::Present});
  }
  ExpectSameFrames(steps);
}

TEST(SoftPaint, RandomScenesMatchTheRenderer) {
  std::mt19937 gen(1234);
  auto pick = [&](int n) { return static_cast<int>(gen() % n); };
  const uint32_t colours[] = {0xFFFFFFFF, 0x80FFFFFF, 0xFFC81E5A, 0x33FF8000, 0xFFFFFFFE, 0x05FFFFFF};
  for (int scene = 0; scene < 12; ++scene) {
    SCOPED_TRACE(scene);
    std::vector<Step> steps;
    for (int i = 0; i < 60; ++i) {
      // Places run from -30 to 105 across and -30 to 89 down on a 96 x 80 frame, so some sprites
      // are cut by an edge and some miss the frame.
      Step s{Op::Upright, pick(3), static_cast<float>(pick(kW + 40) - 30), static_cast<float>(pick(kH + 40) - 30),
             colours[pick(6)]};
      // Six steps in ten stay upright, and the rest mix in the renderer's fills, presents and
      // turned or scaled sprites, so the two ways of drawing alternate often.
      switch (pick(10)) {
        case 0: s.op = Op::Present; break;
        case 1: s.op = Op::Fill; break;
        // 0 to 6.27 radians in hundredths, just short of a full turn.
        case 2: s.op = Op::Turned, s.turn = static_cast<float>(pick(628)) / 100; break;
        case 3: s.op = Op::Scaled, s.scale = 1.5f; break;
        default: break;
      }
      if (pick(4) == 0) s.x += 0.5f;  // a half pixel: the renderer's own rounding of the place
      steps.push_back(s);
    }
    ExpectSameFrames(steps);
  }
}

}  // namespace
