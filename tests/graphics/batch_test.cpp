// Sprites gathered into one call (renderers with a GPU) land as the same sprites sent one by one
// would: in order across texture and blending changes, tinted and faded by their vertex colours,
// sent before a clear, a present or the texture's end. Run on the software renderer, which draws
// the gathered geometry with the same rasteriser.
#include <algorithm>
#include <cstring>
#include <vector>

#include "graphics_fixture.h"
#include "graphics/state.h"

using namespace gfxtest;
using namespace vantor;

namespace {

constexpr int kSide = 48;

struct Quad {
  int texture;  // index into the test's textures
  float x, y, w, h;
  uint32_t argb;
  SDL_BlendMode blend;
};

struct Canvas {
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, kSide, kSide, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
  std::vector<SDL_Texture*> textures;

  Canvas() {
    // Half-transparent red, opaque green, white with soft alpha: blending and tint both show.
    const uint32_t fills[3] = {0x80FF0000, 0xFF00FF00, 0xFFFFFFFF};
    for (uint32_t fill : fills) {
      SDL_Surface* s = MakePicture(8, 8, [fill](int x, int y) { return fill == 0xFFFFFFFF ? (uint32_t((x + y) * 16) << 24 | 0xFFFFFF) : fill; });
      textures.push_back(SDL_CreateTextureFromSurface(renderer, s));
      SDL_FreeSurface(s);
    }
    SDL_SetRenderDrawColor(renderer, 10, 20, 30, 255);
    SDL_RenderClear(renderer);
  }
  ~Canvas() {
    for (SDL_Texture* t : textures)
      if (t) SDL_DestroyTexture(t);
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
  }
  std::vector<uint32_t> Pixels() {
    SDL_RenderFlush(renderer);
    std::vector<uint32_t> out(kSide * kSide);
    for (int y = 0; y < kSide; ++y)
      std::memcpy(&out[y * kSide], static_cast<uint8_t*>(surface->pixels) + y * surface->pitch, kSide * 4);
    return out;
  }
};

void Corners(const Quad& q, SDL_FPoint pos[4], SDL_FPoint uv[4]) {
  const SDL_FPoint p[4] = {{q.x, q.y}, {q.x + q.w, q.y}, {q.x + q.w, q.y + q.h}, {q.x, q.y + q.h}};
  const SDL_FPoint t[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int i = 0; i < 4; ++i) pos[i] = p[i], uv[i] = t[i];
}

// The same quads one call each, colour in the vertices too.
std::vector<uint32_t> OneByOne(const std::vector<Quad>& quads) {
  Canvas c;
  static const int kIndices[6] = {0, 1, 2, 0, 2, 3};
  for (const Quad& q : quads) {
    SDL_FPoint pos[4], uv[4];
    Corners(q, pos, uv);
    SDL_Color col{Uint8(q.argb >> 16), Uint8(q.argb >> 8), Uint8(q.argb), Uint8(q.argb >> 24)};
    SDL_Vertex v[4];
    for (int i = 0; i < 4; ++i) v[i] = SDL_Vertex{pos[i], col, uv[i]};
    SDL_SetTextureBlendMode(c.textures[q.texture], q.blend);
    SDL_RenderGeometry(c.renderer, c.textures[q.texture], v, 4, kIndices, 6);
  }
  return c.Pixels();
}

std::vector<uint32_t> Batched(const std::vector<Quad>& quads) {
  Canvas c;
  SpriteBatch batch;
  for (const Quad& q : quads) {
    SDL_FPoint pos[4], uv[4];
    Corners(q, pos, uv);
    batch.Add(c.renderer, c.textures[q.texture], q.blend, pos, uv, q.argb);
  }
  batch.Flush();
  EXPECT_TRUE(batch.Empty());
  return c.Pixels();
}

struct Sequence {
  const char* name;
  std::vector<Quad> quads;
};

const Sequence kSequences[] = {
    {"one texture, overlapping",
     {{0, 2, 2, 20, 20, 0xFFFFFFFF, SDL_BLENDMODE_BLEND}, {0, 10, 10, 20, 20, 0xFFFFFFFF, SDL_BLENDMODE_BLEND},
      {0, 18, 18, 20, 20, 0xFFFFFFFF, SDL_BLENDMODE_BLEND}}},
    {"textures take turns: each lands over the one before",
     {{0, 2, 2, 20, 20, 0xFFFFFFFF, SDL_BLENDMODE_BLEND}, {1, 10, 10, 20, 20, 0xFFFFFFFF, SDL_BLENDMODE_BLEND},
      {0, 18, 18, 20, 20, 0xFFFFFFFF, SDL_BLENDMODE_BLEND}, {1, 26, 26, 20, 20, 0xFFFFFFFF, SDL_BLENDMODE_BLEND}}},
    {"blending changes within one texture",
     {{0, 4, 4, 30, 30, 0xFFFFFFFF, SDL_BLENDMODE_NONE}, {0, 12, 12, 30, 30, 0xFFFFFFFF, SDL_BLENDMODE_BLEND},
      {0, 20, 20, 20, 20, 0xFFFFFFFF, SDL_BLENDMODE_NONE}}},
    {"tint and fade per sprite",
     {{2, 0, 0, 24, 24, 0xFFFF0000, SDL_BLENDMODE_BLEND}, {2, 12, 12, 24, 24, 0x8000FF00, SDL_BLENDMODE_BLEND},
      {2, 24, 24, 24, 24, 0x400000FF, SDL_BLENDMODE_BLEND}, {1, 30, 0, 16, 16, 0x80808080, SDL_BLENDMODE_BLEND}}},
};

TEST(SpriteBatch, LandsAsOneCallPerSprite) {
  for (const Sequence& s : kSequences) {
    std::vector<uint32_t> want = OneByOne(s.quads), got = Batched(s.quads);
    int off = 0;
    for (size_t i = 0; i < want.size(); ++i) off += want[i] != got[i];
    EXPECT_EQ(off, 0) << s.name;
    // The sequence drew something: the canvas is no longer its clear colour everywhere.
    EXPECT_NE(std::count(got.begin(), got.end(), 0xFF0A141Eu), static_cast<long>(got.size())) << s.name;
  }
}

TEST(SpriteBatch, TextureAboutToGoIsSentFirst) {
  Canvas c;
  SpriteBatch batch;
  SDL_FPoint pos[4], uv[4];
  Corners({1, 0, 0, 16, 16, 0xFFFFFFFF, SDL_BLENDMODE_BLEND}, pos, uv);
  batch.Add(c.renderer, c.textures[1], SDL_BLENDMODE_BLEND, pos, uv, 0xFFFFFFFF);
  FlushBatchesUsing(c.textures[0]);  // another texture: stays queued
  EXPECT_FALSE(batch.Empty());
  FlushBatchesUsing(c.textures[1]);
  EXPECT_TRUE(batch.Empty());
  SDL_DestroyTexture(c.textures[1]);
  c.textures[1] = nullptr;
  batch.Flush();  // nothing left that points at it
  EXPECT_EQ(c.Pixels()[8 * kSide + 8], 0xFF00FF00u);
}

// Through the engine's drawing state: sprites queued before a clear stay under it, and the
// present sends what is queued.
TEST(SpriteBatch, ClearAndPresentSendTheQueuedSprites) {
  Canvas c;
  GraphicsState g;
  g.renderer = c.renderer;
  std::string why;
  ASSERT_TRUE(CreateBackBuffer(g, kSide, kSide, &why)) << why;
  g.software = false;  // the GPU path, drawn here by the software rasteriser
  SpriteVars sv{};
  sv.SrcRect = {0, 0, 8, 8};
  sv.Scaling = {2, 2};
  sv.Translation = {4, 4};
  DrawSprite(g, c.textures[1], 8, 8, sv, 0xFFFFFFFF, true);
  EXPECT_FALSE(g.batch.Empty());
  SDL_SetRenderDrawColor(c.renderer, 0, 0, 255, 255);
  FlushSprites(g);
  SDL_RenderFillRect(c.renderer, nullptr);  // whatever comes next lands over the sprite
  sv.Translation = {24, 24};
  DrawSprite(g, c.textures[1], 8, 8, sv, 0xFFFFFFFF, true);
  PresentBackBuffer(g);
  EXPECT_TRUE(g.batch.Empty());
  std::vector<uint32_t> shown(kSide * kSide);
  ASSERT_EQ(SDL_SetRenderTarget(c.renderer, g.frames[g.shown]), 0);
  ASSERT_EQ(SDL_RenderReadPixels(c.renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, shown.data(), kSide * 4), 0);
  EXPECT_EQ(shown[10 * kSide + 10], 0xFF0000FFu);  // the first sprite, under the fill
  EXPECT_EQ(shown[30 * kSide + 30], 0xFF00FF00u);  // the second, sent by the present
  DestroyBackBuffer(g);
  g.renderer = nullptr;
}

// On OpenGL the batch hands its work to the driver in pieces (SDL's queue run, then glFlush) all
// through the frame. Here a software renderer with SDL's queue on (drawing into its window's
// pixels only when the queue runs) stands in for the driver and a counter for glFlush: each
// hand-over finds the quads so far already drawn, a long run of one texture is handed over more
// than once, and the pixels are those of the quads sent one by one.
struct HandOvers {
  static inline SDL_Surface* shown = nullptr;
  static inline int count = 0;
  static inline int drawnBefore = 0;  // hand-overs that found the first quad already drawn
  static void Flush() {
    ++count;
    drawnBefore += (PixelAt(shown, 1, 1) & 0xFFFFFF) != 0x0A141E;
  }
};

TEST(SpriteBatch, HandsItsWorkToTheDriverInPieces) {
  std::vector<Quad> quads;
  for (int i = 0; i < 1300; ++i)
    quads.push_back({2, float(i % 40), float(i * 7 % 40), 8, 8, 0xFF000000u | (uint32_t(i) * 2654435761u >> 8),
                     SDL_BLENDMODE_BLEND});
  std::vector<uint32_t> want = OneByOne(quads);

  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
  SDL_Window* window = SDL_CreateWindow("batch", 0, 0, kSide, kSide, SDL_WINDOW_HIDDEN);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  ASSERT_NE(renderer, nullptr) << SDL_GetError();
  SDL_Surface* picture = MakePicture(8, 8, [](int x, int y) { return uint32_t((x + y) * 16) << 24 | 0xFFFFFF; });
  SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, picture);
  SDL_FreeSurface(picture);
  SDL_SetRenderDrawColor(renderer, 10, 20, 30, 255);
  SDL_RenderClear(renderer);
  SDL_RenderFlush(renderer);
  HandOvers::shown = SDL_GetWindowSurface(window);
  ASSERT_NE(HandOvers::shown, nullptr) << SDL_GetError();
  ASSERT_EQ(HandOvers::shown->format->BytesPerPixel, 4);
  HandOvers::count = HandOvers::drawnBefore = 0;

  SpriteBatch batch;
  batch.SetGlFlush(&HandOvers::Flush);
  for (const Quad& q : quads) {
    SDL_FPoint pos[4], uv[4];
    Corners(q, pos, uv);
    batch.Add(renderer, texture, q.blend, pos, uv, q.argb);
  }
  batch.Flush();
  EXPECT_EQ(HandOvers::count, 2);  // after 512 and 1,024 quads; the rest goes with the frame
  EXPECT_EQ(HandOvers::drawnBefore, HandOvers::count);
  SDL_RenderFlush(renderer);
  int off = 0;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) off += (PixelAt(HandOvers::shown, x, y) & 0xFFFFFF) != (want[y * kSide + x] & 0xFFFFFF);
  EXPECT_EQ(off, 0);

  // A present starts the count again; without a glFlush nothing is handed over early.
  batch.Presented();
  batch.SetGlFlush(nullptr);
  for (int i = 0; i < 600; ++i) {
    SDL_FPoint pos[4], uv[4];
    Corners(quads[i], pos, uv);
    batch.Add(renderer, texture, SDL_BLENDMODE_BLEND, pos, uv, 0xFFFFFFFF);
  }
  batch.Flush();
  EXPECT_EQ(HandOvers::count, 2);
  EXPECT_EQ(GlFlushOf(renderer), nullptr);  // the software renderer uses no OpenGL library
  SDL_DestroyTexture(texture);
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
}

}  // namespace
