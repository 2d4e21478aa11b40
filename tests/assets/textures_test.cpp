// The game's pictures as the build leaves them in <app folder>/textures: names,
// file kinds, sizes, colour keys, facings, and that drawing them twice gives the
// same bytes.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>
#include <squish.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

enum Kind { kDxt5, kArgb, kBmp24, kBmp32, kPng };

struct Expect {
  const char* name;
  int w, h;
  Kind kind;
  uint32_t key;  // RGB colour key the game passes, 0 = none
};

// Sizes follow the texture regions the game's draw calls read.
const Expect kPictures[] = {
    {"font_default.dds", 256, 256, kArgb, 0},  // 11 x 11 cells at 23c+1, 22 wide: up to 254
    {"car1.dds", 32, 64, kArgb, 0},   {"car2.dds", 32, 64, kArgb, 0},
    {"car3.dds", 32, 64, kArgb, 0},   {"car4.dds", 32, 64, kArgb, 0},
    {"car5.dds", 32, 64, kArgb, 0},   {"car6.dds", 32, 64, kArgb, 0},
    {"car7.dds", 32, 64, kArgb, 0},   {"car8.dds", 32, 64, kArgb, 0},
    {"car9.dds", 32, 64, kArgb, 0},   {"car10.dds", 32, 64, kArgb, 0},
    {"car_tire.dds", 4, 11, kArgb, 0}, {"car_tire_flat.dds", 11, 11, kArgb, 0},
    {"cargun.dds", 16, 64, kArgb, 0},  // region 16 x 64 shown 8 x 32
    {"bullet.dds", 4, 32, kArgb, 0},   {"skidmark.dds", 4, 11, kArgb, 0},  // width 4, up to 11 long
    {"spark.bmp", 16, 4, kBmp24, 0},   // 4 x 1 sparks and 16 x 4 bars
    {"bunkerf.dds", 32, 64, kArgb, 0}, {"bunkerr.dds", 32, 64, kArgb, 0},
    {"spikes.dds", 8, 256, kArgb, 0},
    {"zombie_ani.dds", 160, 32, kArgb, 0},  // five 32-pixel frames
    {"zombie_dead.dds", 64, 64, kDxt5, 0},
    {"boss_ani.dds", 320, 64, kDxt5, 0},     // five 64-pixel frames
    {"boss_freeze.dds", 320, 64, kDxt5, 0},
    {"z_dead_1.bmp", 32, 32, kBmp32, 0xFF00FF}, {"z_dead_2.bmp", 32, 32, kBmp32, 0xFF00FF},
    {"z_dead_3.bmp", 32, 32, kBmp32, 0xFF00FF}, {"z_dead_4.bmp", 32, 32, kBmp32, 0xFF0000},
    {"z_dead_5.bmp", 32, 32, kBmp32, 0xFF0000}, {"z_dead_6.bmp", 32, 32, kBmp32, 0xFF0000},
    {"z_dead_7.bmp", 32, 32, kBmp32, 0xFF0000}, {"z_dead_8.bmp", 32, 32, kBmp32, 0xFF0000},
    {"ghost.dds", 32, 32, kArgb, 0},
    {"blood_1.bmp", 32, 32, kBmp32, 0xFF00FF},
    {"asfalt.bmp", 256, 256, kBmp24, 0},       {"ground.bmp", 256, 256, kBmp24, 0},
    {"ground_side.bmp", 256, 256, kBmp24, 0},  {"ground_topdown.bmp", 256, 256, kBmp24, 0},
    {"ground_corner.bmp", 256, 256, kBmp24, 0}, {"ground_corner2.bmp", 256, 256, kBmp24, 0},
    {"steeringwheel.dds", 64, 64, kDxt5, 0},   {"arrow.dds", 32, 32, kArgb, 0},
    {"minimap.dds", 64, 64, kArgb, 0},
    {"dot_red.bmp", 2, 2, kBmp24, 0},          {"dot_green.bmp", 2, 2, kBmp24, 0},
    {"hp_main.bmp", 32, 32, kBmp32, 0xFFFFFF}, {"hp_car.bmp", 32, 32, kBmp32, 0xFF00FF},
    {"hp_tire.bmp", 3, 7, kBmp32, 0xFF00FF},   // 3 x 7 tyres, 2 x 6 guns
    {"checkpoint.dds", 128, 128, kDxt5, 0},    {"checkpoint_arrow.dds", 16, 16, kArgb, 0},
    {"checkpoint_pulse.dds", 32, 32, kArgb, 0}, {"dot_checkpoint.dds", 5, 5, kArgb, 0},
    {"smeter_main.dds", 90, 60, kArgb, 0},     {"smeter_arrow.dds", 4, 35, kArgb, 0},
    {"smeter_max.dds", 90, 60, kArgb, 0},      {"smeter_turbo.dds", 90, 60, kArgb, 0},
    {"smeter_turbobar.dds", 90, 60, kArgb, 0},
    {"particles.png", 128, 128, kPng, 0},      // cells read up to (64,64)+32
    {"light.dds", 1024, 1024, kDxt5, 0},
    {"crate.bmp", 32, 32, kBmp24, 0},          {"crate_broken.dds", 64, 64, kDxt5, 0},
    {"tool_repair.dds", 32, 32, kArgb, 0},     {"tool_nitro.dds", 32, 32, kArgb, 0},
    {"tool_bomb.dds", 32, 32, kArgb, 0},
    {"Tool_text_freeze.dds", 256, 64, kDxt5, 0}, {"Tool_text_nitro.dds", 256, 64, kDxt5, 0},
    {"tool_bullets.dds", 16, 16, kArgb, 0},    {"bomb_explosion.dds", 128, 128, kDxt5, 0},
    {"bonus_bomb.bmp", 32, 32, kBmp24, 0},     {"bonus_froze.bmp", 32, 32, kBmp24, 0},
    {"bonus_cargunl.bmp", 32, 32, kBmp24, 0},
};

void PrintTo(const Expect& e, std::ostream* os) { *os << e.name; }

fs::path TexDir() {
  const char* bin = std::getenv("KV_BIN_DIR");
  return fs::path(bin ? bin : ".") / "textures";
}

std::vector<uint8_t> ReadAll(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

// Straight RGBA texels, rows top to bottom.
struct Pixels {
  int w = 0, h = 0;
  std::vector<uint8_t> rgba;
  const uint8_t* At(int x, int y) const { return &rgba[(size_t(y) * w + x) * 4]; }
  int Alpha(int x, int y) const { return At(x, y)[3]; }
};

// Parses the DDS header (magic + 124-byte surface description) and decodes the texels.
Pixels ReadDds(const fs::path& p, Kind* kind) {
  const std::vector<uint8_t> b = ReadAll(p);
  Pixels px;
  if (b.size() < 128 || std::string(b.begin(), b.begin() + 4) != "DDS ") {
    ADD_FAILURE() << p << ": no DDS magic";
    return px;
  }
  EXPECT_EQ(U32(b, 4), 124u) << p;
  px.h = int(U32(b, 12)), px.w = int(U32(b, 16));
  const size_t pf = 4 + 72;  // pixel format block
  EXPECT_EQ(U32(b, pf), 32u) << p;
  const uint32_t flags = U32(b, pf + 4);
  EXPECT_NE(U32(b, 4 + 104), 0u) << p << ": texture caps";
  px.rgba.resize(size_t(px.w) * px.h * 4);
  if (flags & 0x4) {
    EXPECT_EQ(std::string(b.begin() + pf + 8, b.begin() + pf + 12), "DXT5") << p;
    *kind = kDxt5;
    const size_t need = size_t((px.w + 3) / 4) * ((px.h + 3) / 4) * 16;
    EXPECT_EQ(U32(b, 20), need) << p << ": linear size";
    if (b.size() != 128 + need) {
      ADD_FAILURE() << p << ": " << b.size() << " bytes, expected " << 128 + need;
      return px;
    }
    squish::DecompressImage(px.rgba.data(), px.w, px.h, b.data() + 128, squish::kDxt5);
  } else {
    *kind = kArgb;
    EXPECT_EQ(flags, 0x41u) << p << ": RGB with alpha";
    EXPECT_EQ(U32(b, pf + 12), 32u) << p;
    EXPECT_EQ(U32(b, pf + 16), 0x00FF0000u) << p;
    EXPECT_EQ(U32(b, pf + 20), 0x0000FF00u) << p;
    EXPECT_EQ(U32(b, pf + 24), 0x000000FFu) << p;
    EXPECT_EQ(U32(b, pf + 28), 0xFF000000u) << p;
    EXPECT_EQ(U32(b, 20), uint32_t(px.w * 4)) << p << ": pitch";
    if (b.size() != 128 + px.rgba.size()) {
      ADD_FAILURE() << p << ": " << b.size() << " bytes";
      return px;
    }
    for (size_t i = 0; i < px.rgba.size(); i += 4) {
      px.rgba[i] = b[128 + i + 2], px.rgba[i + 1] = b[128 + i + 1];
      px.rgba[i + 2] = b[128 + i], px.rgba[i + 3] = b[128 + i + 3];
    }
  }
  return px;
}

// Loads through SDL_image, the engine's loader for BMP and PNG, as 32-bit RGBA.
Pixels ReadWithSdl(const fs::path& p) {
  Pixels px;
  SDL_Surface* s = IMG_Load(p.c_str());
  if (!s) {
    ADD_FAILURE() << p << ": " << IMG_GetError();
    return px;
  }
  SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ABGR8888, 0);  // bytes R G B A
  SDL_FreeSurface(s);
  px.w = c->w, px.h = c->h;
  px.rgba.resize(size_t(px.w) * px.h * 4);
  for (int y = 0; y < c->h; ++y)
    std::memcpy(&px.rgba[size_t(y) * px.w * 4], static_cast<uint8_t*>(c->pixels) + y * c->pitch, px.w * 4);
  SDL_FreeSurface(c);
  return px;
}

Pixels Load(const char* name) {
  const fs::path p = TexDir() / name;
  const std::string n = name;
  if (n.size() > 4 && n.substr(n.size() - 4) == ".dds") {
    Kind k;
    return ReadDds(p, &k);
  }
  return ReadWithSdl(p);
}

class PictureFile : public ::testing::TestWithParam<Expect> {};

TEST_P(PictureFile, HasItsKindAndSize) {
  const Expect& e = GetParam();
  const fs::path p = TexDir() / e.name;
  ASSERT_TRUE(fs::exists(p)) << p;
  const std::vector<uint8_t> b = ReadAll(p);
  ASSERT_GT(b.size(), 54u);
  switch (e.kind) {
    case kDxt5:
    case kArgb: {
      Kind k;
      const Pixels px = ReadDds(p, &k);
      EXPECT_EQ(k, e.kind);
      EXPECT_EQ(px.w, e.w);
      EXPECT_EQ(px.h, e.h);
      break;
    }
    case kBmp24:
    case kBmp32: {
      ASSERT_EQ(b[0], 'B');
      ASSERT_EQ(b[1], 'M');
      EXPECT_EQ(U32(b, 2), b.size());
      EXPECT_EQ(int(U32(b, 18)), e.w);
      EXPECT_EQ(int(U32(b, 22)), e.h);
      EXPECT_EQ(b[28], e.kind == kBmp32 ? 32 : 24);
      const Pixels px = ReadWithSdl(p);
      EXPECT_EQ(px.w, e.w);
      EXPECT_EQ(px.h, e.h);
      break;
    }
    case kPng: {
      const uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
      ASSERT_TRUE(std::equal(sig, sig + 8, b.begin()));
      const auto be = [&](size_t at) { return int(b[at] << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3]); };
      EXPECT_EQ(be(16), e.w);
      EXPECT_EQ(be(20), e.h);
      break;
    }
  }
}

// Keyed pictures: the background is exactly the key with alpha 0, so a key compared
// as a full 32-bit ARGB value (the key as passed has alpha 0) clears it; the corners
// are background in all of them. Unkeyed bitmaps are opaque all over.
class BitmapFile : public ::testing::TestWithParam<Expect> {};

TEST_P(BitmapFile, ColourKeyOrOpaque) {
  const Expect& e = GetParam();
  const Pixels px = ReadWithSdl(TexDir() / e.name);
  ASSERT_EQ(px.w, e.w);
  if (e.key == 0) {
    for (size_t i = 3; i < px.rgba.size(); i += 4) ASSERT_EQ(px.rgba[i], 255) << e.name;
    return;
  }
  int opaque = 0;
  for (int y = 0; y < px.h; ++y)
    for (int x = 0; x < px.w; ++x) opaque += px.Alpha(x, y) == 255;
  EXPECT_GT(opaque, 0) << e.name << " has something to show";
  for (int x : {0, px.w - 1}) {
    for (int y : {0, px.h - 1}) {
      const uint8_t* c = px.At(x, y);
      const uint32_t argb = uint32_t(c[3]) << 24 | c[0] << 16 | c[1] << 8 | c[2];
      EXPECT_EQ(argb, e.key) << e.name << " corner " << x << "," << y;
    }
  }
}

std::string TestName(const ::testing::TestParamInfo<Expect>& i) {
  std::string n = i.param.name;
  for (char& c : n)
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  return n;
}

std::vector<Expect> Bitmaps() {
  std::vector<Expect> v;
  for (const Expect& e : kPictures)
    if (e.kind == kBmp24 || e.kind == kBmp32) v.push_back(e);
  return v;
}

INSTANTIATE_TEST_SUITE_P(All, PictureFile, ::testing::ValuesIn(kPictures), TestName);
INSTANTIATE_TEST_SUITE_P(All, BitmapFile, ::testing::ValuesIn(Bitmaps()), TestName);

TEST(PictureSet, NothingMissingNothingExtra) {
  std::vector<std::string> found;
  for (const auto& ent : fs::directory_iterator(TexDir())) found.push_back(ent.path().filename().string());
  for (const Expect& e : kPictures)
    EXPECT_NE(std::find(found.begin(), found.end(), e.name), found.end()) << e.name;
  EXPECT_EQ(std::size(kPictures), 71u);
  // The review sheet is the only other file.
  EXPECT_EQ(found.size(), 72u);
  EXPECT_TRUE(fs::exists(TexDir() / "contact_sheet.png"));
}

// The font texture: ink in every cell that holds a character, nothing in the
// one-pixel gaps between cells, the space cell empty, white so the colour tints it.
TEST(FontTexture, CellsOfTheDefaultLayout) {
  const Pixels px = Load("font_default.dds");
  ASSERT_EQ(px.w, 256);
  for (int i = 0; i <= 10; ++i) {
    for (int t = 0; t < 256; ++t) {
      ASSERT_EQ(px.Alpha(23 * i, t), 0) << "gap column " << 23 * i;
      ASSERT_EQ(px.Alpha(t, 23 * i), 0) << "gap row " << 23 * i;
    }
  }
  auto ink = [&](int cell, int* white) {
    const int x0 = 23 * (cell % 11) + 1, y0 = 23 * (cell / 11) + 1;
    int n = 0;
    *white = 0;
    for (int y = y0; y < y0 + 22; ++y)
      for (int x = x0; x < x0 + 22; ++x) {
        if (px.Alpha(x, y) < 200) continue;
        ++n;
        const uint8_t* c = px.At(x, y);
        *white += c[0] > 240 && c[1] > 240 && c[2] > 240;
      }
    return n;
  };
  int white = 0;
  EXPECT_EQ(ink(0, &white), 0) << "space";
  EXPECT_EQ(ink(37, &white), 0) << "spare cell after Z";
  EXPECT_EQ(ink(120, &white), 0) << "last row is empty";
  const int cells[] = {1, 10, 11, 36, 44, 69, 77, 87, 88, 98, 99, 101, 103, 104};
  for (int c : cells) {
    EXPECT_GT(ink(c, &white), 10) << "cell " << c;
    EXPECT_GT(white, 5) << "cell " << c << " is white";
  }
}

double AlphaCentroidY(const Pixels& px, int x0, int w, bool dark_only) {
  double sum = 0, n = 0;
  for (int y = 0; y < px.h; ++y)
    for (int x = x0; x < x0 + w; ++x) {
      const uint8_t* c = px.At(x, y);
      if (c[3] < 128) continue;
      if (dark_only && c[0] + c[1] + c[2] > 200) continue;
      sum += y, ++n;
    }
  return n ? sum / n : -1;
}

// The car is drawn turned by heading - 90: its nose (headlights) is at the bottom of
// the file, its tail lights at the top; the corners stay clear around the body.
TEST(Facing, CarNoseDown) {
  for (int stage = 1; stage <= 8; ++stage) {
    const std::string name = "car" + std::to_string(stage) + ".dds";
    const Pixels px = Load(name.c_str());
    ASSERT_EQ(px.h, 64);
    auto count = [&](int y0, int y1, bool head) {
      int n = 0;
      for (int y = y0; y < y1; ++y)
        for (int x = 0; x < px.w; ++x) {
          const uint8_t* c = px.At(x, y);
          if (c[3] < 200) continue;
          n += head ? (c[0] > 230 && c[1] > 230 && c[2] > 150 && c[2] < 225) :  // warm white, not the stripes
                       (c[0] > 200 && c[1] < 60 && c[2] < 60);
        }
      return n;
    };
    EXPECT_GT(count(54, 62, true), 4) << name << ": headlights at the bottom";
    EXPECT_EQ(count(0, 10, true), 0) << name;
    EXPECT_GT(count(2, 7, false), 2) << name << ": tail lights at the top";
    EXPECT_EQ(px.Alpha(0, 0), 0) << name;
    EXPECT_EQ(px.Alpha(31, 63), 0) << name;
  }
}

// Bumpers line up with the car picture: the front one at the nose, the rear at the tail.
TEST(Facing, BumpersAtTheirEnds) {
  const Pixels f = Load("bunkerf.dds"), r = Load("bunkerr.dds");
  ASSERT_EQ(f.h, 64);
  ASSERT_EQ(r.h, 64);
  EXPECT_GT(AlphaCentroidY(f, 0, 32, false), 55);
  EXPECT_LT(AlphaCentroidY(r, 0, 32, false), 8);
}

// The ghost is drawn turned by heading + 90, so it faces up: its dark eyes sit high.
TEST(Facing, GhostFacesUp) {
  const Pixels g = Load("ghost.dds");
  const double eyes = AlphaCentroidY(g, 0, 32, true);
  ASSERT_GT(eyes, 0);
  EXPECT_LT(eyes, 16);
}

// Zombies walk down their sheet: each of the five frames holds a zombie, the walk
// moves from frame to frame, and the arms reach to the bottom (forwards).
TEST(Facing, WalkSheets) {
  struct Sheet {
    const char* name;
    int frame;
  } sheets[] = {{"zombie_ani.dds", 32}, {"boss_ani.dds", 64}, {"boss_freeze.dds", 64}};
  for (const Sheet& s : sheets) {
    const Pixels px = Load(s.name);
    ASSERT_EQ(px.w, s.frame * 5) << s.name;
    std::vector<std::vector<uint8_t>> frames;
    for (int f = 0; f < 5; ++f) {
      std::vector<uint8_t> a;
      int ink = 0;
      for (int y = 0; y < px.h; ++y)
        for (int x = f * s.frame; x < (f + 1) * s.frame; ++x) {
          a.push_back(px.Alpha(x, y));
          ink += px.Alpha(x, y) > 128;
        }
      EXPECT_GT(ink, s.frame * s.frame / 8) << s.name << " frame " << f;
      EXPECT_GT(AlphaCentroidY(px, f * s.frame, s.frame, false), s.frame * 0.45) << s.name << " frame " << f;
      frames.push_back(a);
    }
    EXPECT_NE(frames[0], frames[2]) << s.name;
    EXPECT_NE(frames[0], frames[4]) << s.name;
  }
}

// The light overlay is turned by the car's heading (0 = right): the headlight cone
// is clear to the right of the middle and dark to the left.
TEST(Facing, LightConePointsRight) {
  const Pixels px = Load("light.dds");
  ASSERT_EQ(px.w, 1024);
  EXPECT_LT(px.Alpha(512, 512), 40) << "clear round the car";
  EXPECT_LT(px.Alpha(800, 512), 80) << "headlight cone";
  EXPECT_GT(px.Alpha(224, 512), 230) << "dark behind";
  EXPECT_GT(px.Alpha(512, 100), 230) << "dark beside";
  EXPECT_GT(px.Alpha(0, 0), 230);
}

// The particle cells the game reads hold something; DXT5 pictures keep their
// transparent surroundings after decoding.
TEST(Transparency, CellsAndSurroundings) {
  const Pixels particles = Load("particles.png");
  for (auto [cx, cy] : {std::pair{0, 0}, {32, 0}, {32, 64}, {64, 64}}) {
    int ink = 0;
    for (int y = cy; y < cy + 32; ++y)
      for (int x = cx; x < cx + 32; ++x) ink += particles.Alpha(x, y) > 64;
    EXPECT_GT(ink, 40) << "particle cell " << cx << "," << cy;
    EXPECT_EQ(particles.Alpha(cx, cy), 0) << "cell corner " << cx << "," << cy;
  }
  for (const char* name : {"checkpoint.dds", "crate_broken.dds", "Tool_text_freeze.dds",
                           "Tool_text_nitro.dds", "zombie_dead.dds", "boss_ani.dds", "bomb_explosion.dds"}) {
    const Pixels px = Load(name);
    EXPECT_LT(px.Alpha(0, 0), 8) << name;
    EXPECT_LT(px.Alpha(px.w - 1, px.h - 1), 8) << name;
  }
  const Pixels ring = Load("checkpoint.dds");
  EXPECT_LT(ring.Alpha(64, 64), 8) << "the ring is open in the middle";
}

// Drawing is deterministic: a second run writes the same bytes.
TEST(MakeTextures, SameBytesOnEveryRun) {
  const fs::path dir = fs::temp_directory_path() / ("kv_textures_" + std::to_string(getpid()));
  fs::remove_all(dir);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    execl(KV_MAKE_TEXTURES, KV_MAKE_TEXTURES, dir.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (const Expect& e : kPictures)
    EXPECT_EQ(ReadAll(dir / e.name), ReadAll(TexDir() / e.name)) << e.name;
  fs::remove_all(dir);
}

// An output folder that cannot be made is reported with a failing exit code.
TEST(MakeTextures, UnusableOutputFails) {
  const fs::path file = fs::temp_directory_path() / ("kv_textures_file_" + std::to_string(getpid()));
  { std::ofstream(file) << "x"; }
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const std::string out = (file / "textures").string();
    execl(KV_MAKE_TEXTURES, KV_MAKE_TEXTURES, out.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  fs::remove(file);
}

}  // namespace
