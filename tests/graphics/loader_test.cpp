// The picture readers in-process: every DDS kind, BMP 24/32, PNG, TGA, JPG, the size-table value
// and the colour packing of a Draw.
#include <squish.h>

#include <bit>
#include <cstring>
#include <random>
#include <vector>

#include "graphics/dds.h"
#include "graphics_fixture.h"
#include "graphics/state.h"
#include "graphics/texture.h"

using namespace gfxtest;
using namespace vantor;

namespace {

// 8 x 8: four solid 4 x 4 blocks (red, green, blue, white) with alphas 255, 136, 0, 255 — values
// every DDS kind stores exactly.
uint32_t Quadrant(int x, int y) {
  // The index counts quadrants row by row: (6, 1) gives 0 * 2 + 1 = 1, the half-clear green
  // 0x8800FF00, and (1, 6) gives index 2, blue with alpha 0.
  static const uint32_t colours[4] = {0xFFFF0000, 0x8800FF00, 0x000000FF, 0xFFFFFFFF};
  return colours[(y / 4) * 2 + (x / 4)];
}

// The caller must pass a fourcc and squish flags that name the same kind: the fourcc only labels
// the header, while the flags decide how the blocks are packed. The masks and the bit count stay 0
// because flag 0x4 says the format is named by its code.
std::string Compressed(const char* fourcc, int flags) {
  std::vector<uint8_t> rgba(8 * 8 * 4);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      // squish takes bytes in the order red, green, blue, alpha, while Quadrant gives ARGB words,
      // so each channel is moved by shifts. 0x8800FF00 becomes 00 FF 00 88.
      uint32_t p = Quadrant(x, y);
      uint8_t* o = &rgba[(y * 8 + x) * 4];
      o[0] = p >> 16; o[1] = p >> 8; o[2] = p; o[3] = p >> 24;
    }
  // The size depends on the kind: 8 x 8 is four blocks, 32 bytes at DXT1's 8 bytes a block and 64
  // at the 16 bytes of DXT3 and DXT5.
  std::vector<uint8_t> blocks(squish::GetStorageRequirements(8, 8, flags));
  squish::CompressImage(rgba.data(), 8, 8, blocks.data(), flags);
  return DdsHeader(8, 8, 0x4, fourcc, 0, 0, 0, 0, 0) + std::string(blocks.begin(), blocks.end());
}

// Builds a file whose masks describe a little-endian ARGB word. With 32 bits and no alpha, the
// fourth byte is still written from Quadrant but no mask covers it, so the blue quadrant stores 0
// there and the reader must still give 255.
std::string Uncompressed(int bits, bool alpha) {
  std::string d =
      DdsHeader(8, 8, 0x40 | (alpha ? 0x1 : 0), nullptr, bits, 0xFF0000, 0xFF00, 0xFF, alpha ? 0xFF000000 : 0);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      uint32_t p = Quadrant(x, y);
      // Low byte first: 0x8800FF00 goes out as 00 FF 00 88, and at 24 bits the loop ends after
      // three bytes, which drops the alpha.
      for (int i = 0; i < bits / 8; ++i) d += char((p >> (8 * i)) & 0xFF);
    }
  return d;
}

// The surface belongs to the caller, who frees it. A failed load is recorded with its message but
// does not stop the test, so callers still have to check for null before they touch the surface.
SDL_Surface* Load(const std::string& bytes, const char* ext = "") {
  std::string error;
  SDL_Surface* s = LoadPictureMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), ext, &error);
  EXPECT_NE(s, nullptr) << error;
  return s;
}

TEST(Dds, EveryKindDecodesTheTopLevel) {
  struct Case {
    const char* name;
    std::string bytes;
    bool keepsAlpha;   // false: alpha reads 255
    bool binaryAlpha;  // DXT1: 0 below half, else 255 (and transparent texels are black)
  };
  // DXT3 keeps four bits of alpha, and 0x88 is 8 * 17, so 136 survives exactly. This is why the
  // comparison below needs no tolerance.
  const Case cases[] = {
      {"A8R8G8B8", Uncompressed(32, true), true, false},
      {"X8R8G8B8", Uncompressed(32, false), false, false},
      {"R8G8B8", Uncompressed(24, false), false, false},
      {"DXT1", Compressed("DXT1", squish::kDxt1), true, true},
      {"DXT3", Compressed("DXT3", squish::kDxt3), true, false},
      {"DXT5", Compressed("DXT5", squish::kDxt5), true, false},
  };
  for (const Case& c : cases) {
    SDL_Surface* s = Load(c.bytes);
    ASSERT_NE(s, nullptr) << c.name;
    EXPECT_EQ(s->w, 8);
    EXPECT_EQ(s->h, 8);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        uint32_t want = Quadrant(x, y);
        // The two adjustments follow what a kind can store. For DXT1 the green quadrant's alpha
        // 136 is at least 128 and becomes 255, giving 0xFF00FF00, while the blue one's alpha 0
        // turns the whole expected pixel to 0, colour included.
        if (!c.keepsAlpha) want |= 0xFF000000;
        if (c.binaryAlpha) want = (want >> 24) < 128 ? 0 : (want | 0xFF000000);
        EXPECT_EQ(PixelAt(s, x, y), want) << c.name << " at " << x << "," << y << std::hex << " got " << PixelAt(s, x, y);
      }
    SDL_FreeSurface(s);
  }
}

TEST(Dds, OddSizesAndSixteenBitMasks) {
  // 5 x 3 DXT1 needs 2 x 1 blocks; R5G6B5 widens each channel to 8 bits.
  std::vector<uint8_t> rgba(5 * 3 * 4, 0xFF);
  // Two blocks of 8 bytes, 16 in all. A size worked out from 5 * 3 pixels alone would miss the
  // part of the second block that lies beyond the picture.
  std::vector<uint8_t> blocks(squish::GetStorageRequirements(5, 3, squish::kDxt1));
  squish::CompressImage(rgba.data(), 5, 3, blocks.data(), squish::kDxt1);
  std::string dxt = DdsHeader(5, 3, 0x4, "DXT1", 0, 0, 0, 0, 0) + std::string(blocks.begin(), blocks.end());
  SDL_Surface* s = Load(dxt);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->w, 5);
  EXPECT_EQ(s->h, 3);
  // The last pixel is in the second block, at its column 0 and row 2, so it is right only if the
  // width was rounded up to two blocks and the cut block was still decoded.
  EXPECT_EQ(PixelAt(s, 4, 2), kWhite);
  SDL_FreeSurface(s);

  std::string rgb565 = DdsHeader(2, 1, 0x40, nullptr, 16, 0xF800, 0x07E0, 0x001F, 0);
  // The length is given because the bytes include a zero, at which a plain C string would end.
  // Read low byte first, 00 F8 is 0xF800: red is 31 of 31 and widens to 255.
  rgb565 += std::string("\x00\xF8", 2);  // pure red
  rgb565 += std::string("\x1F\x00", 2);  // pure blue
  s = Load(rgb565);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(PixelAt(s, 0, 0), kRed);
  EXPECT_EQ(PixelAt(s, 1, 0), kBlue);
  SDL_FreeSurface(s);
}

// Every plain layout against the rule written out per pixel: each channel is (v * 255 + max / 2)
// / max of its masked bits, alpha 255 when the file has none. Some layouts take a copy, a table
// or the division; all must agree. Rows go into a buffer wider than the picture.
TEST(Dds, PlainLayoutsMatchTheWideningRule) {
  struct Case {
    const char* name;
    // In flags, 0x40 says the r, g and b masks hold colour, 0x20000 says r alone masks a luminance
    // value, and 0x1 says the alpha mask counts. A mask of 0 means the file lacks that channel.
    uint32_t flags, bits, r, g, b, a;
  };
  const Case cases[] = {
      {"A8R8G8B8", 0x41, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
      {"X8R8G8B8", 0x40, 32, 0xFF0000, 0xFF00, 0xFF, 0},
      {"X8R8G8B8, alpha mask but no alpha flag", 0x40, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
      {"alpha flag with an empty alpha mask", 0x41, 32, 0xFF0000, 0xFF00, 0xFF, 0},
      {"A8B8G8R8", 0x41, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000},
      {"A2R10G10B10", 0x41, 32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000},
      {"G16R16", 0x40, 32, 0xFFFF, 0xFFFF0000, 0xFFFF0000, 0},
      {"R8G8B8", 0x40, 24, 0xFF0000, 0xFF00, 0xFF, 0},
      {"B8G8R8", 0x40, 24, 0xFF, 0xFF00, 0xFF0000, 0},
      {"R5G6B5", 0x40, 16, 0xF800, 0x07E0, 0x001F, 0},
      {"A1R5G5B5", 0x41, 16, 0x7C00, 0x03E0, 0x001F, 0x8000},
      {"A4R4G4B4", 0x41, 16, 0x0F00, 0x00F0, 0x000F, 0xF000},
      {"L16", 0x20000, 16, 0xFFFF, 0, 0, 0},
      {"A8L8", 0x20001, 16, 0x00FF, 0, 0, 0xFF00},
  };
  // The early return is needed because a mask of 0 has no lowest set bit to shift by. The mask's
  // bits must be contiguous, since the shifted mask serves as the channel's maximum. For a 5-bit
  // 16 the result is (16 * 255 + 15) / 31 = 132. The 64-bit product leaves room for wide masks.
  auto widen = [](uint32_t px, uint32_t mask, uint32_t absent) {
    if (!mask) return absent;
    int shift = std::countr_zero(mask);
    uint64_t max = mask >> shift, v = (px & mask) >> shift;
    return static_cast<uint32_t>((v * 255 + max / 2) / max);
  };
  // A fixed seed gives the same pixels on each run, so a failure can be repeated.
  std::mt19937 gen(11);
  // The odd width makes rows of 14, 21 or 28 bytes. The file holds them back to back without
  // padding, so a reader that rounded rows up would drift from the second row on wherever the
  // length is not already a multiple.
  const int w = 7, h = 5;
  for (const Case& c : cases) {
    std::string file = DdsHeader(w, h, c.flags, nullptr, c.bits, c.r, c.g, c.b, c.a);
    const size_t bytes = c.bits / 8;
    std::vector<uint32_t> stored;
    for (int i = 0; i < w * h; ++i) {
      uint32_t px = gen();
      // The stored value must hold only the bits that reach the file, as the expected pixel is
      // worked out from it. At 4 bytes the mask is skipped: shifting a 32-bit 1 by 32 is
      // undefined.
      if (bytes < 4) px &= (1u << (8 * bytes)) - 1;
      stored.push_back(px);
      for (size_t k = 0; k < bytes; ++k) file += char(px >> (8 * k));
    }
    // Taken only after the last append, because growing the string may move its bytes.
    const auto* data = reinterpret_cast<const uint8_t*>(file.data());
    DdsLayout layout;
    std::string error;
    ASSERT_TRUE(ReadDdsLayout(data, file.size(), &layout, &error)) << c.name << ": " << error;
    // Counted in pixels, 10 for a width of 7, whereas DecodeDdsPixels takes its row step in bytes,
    // hence the * 4 in the call.
    const size_t stride = w + 3;
    // The fill marks what the decoder has not written. The three pixels after each row must still
    // hold it afterwards, which shows that the decoder steps by the given stride and stops at the
    // picture's width.
    std::vector<uint32_t> out(stride * h, 0x5A5A5A5A);
    DecodeDdsPixels(data, layout, out.data(), stride * 4);
    // Here a layout counts as luminance when the colour flag is missing. Its single mask r then
    // feeds red, green and blue alike: an A8L8 pixel 0xC040 is expected as 0xC0404040.
    const bool luminance = !(c.flags & 0x40);
    // The alpha mask counts only together with flag 0x1. The case with a mask but no flag
    // therefore expects 255, as does the one with the flag but an empty mask.
    const uint32_t alpha = (c.flags & 0x1) ? c.a : 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        uint32_t px = stored[size_t(y) * w + x];
        uint32_t want = widen(px, alpha, 255) << 24 | widen(px, c.r, 0) << 16 |
                        widen(px, luminance ? c.r : c.g, 0) << 8 | widen(px, luminance ? c.r : c.b, 0);
        ASSERT_EQ(out[y * stride + x], want) << c.name << " at " << x << "," << y << std::hex << " stored " << px;
      }
      for (size_t x = w; x < stride; ++x) ASSERT_EQ(out[y * stride + x], 0x5A5A5A5Au) << c.name << ": past the row";
    }
  }
}

// Compressed blocks decode to what the compression library's whole-picture decoder gives, also
// where the picture's edge cuts a block.
TEST(Dds, BlocksMatchTheWholePictureDecoder) {
  // Random bytes will do as input because DXT blocks have no invalid patterns. They also reach
  // block modes and index mixes that a picture of solid colours would not.
  std::mt19937 gen(5);
  for (auto [fourcc, flags] : {std::pair{"DXT1", int(squish::kDxt1)}, {"DXT3", int(squish::kDxt3)}, {"DXT5", int(squish::kDxt5)}})
    for (auto [w, h] : {std::pair{1, 1}, {4, 4}, {5, 3}, {7, 9}, {16, 8}, {13, 21}}) {
      std::vector<uint8_t> blocks(squish::GetStorageRequirements(w, h, flags));
      for (uint8_t& b : blocks) b = static_cast<uint8_t>(gen());
      std::string file = DdsHeader(w, h, 0x4, fourcc, 0, 0, 0, 0, 0) + std::string(blocks.begin(), blocks.end());
      std::vector<uint8_t> rgba(size_t(w) * h * 4);
      squish::DecompressImage(rgba.data(), w, h, blocks.data(), flags);
      DdsPicture pic;
      std::string error;
      ASSERT_TRUE(DecodeDds(reinterpret_cast<const uint8_t*>(file.data()), file.size(), &pic, &error)) << error;
      ASSERT_EQ(pic.width, w);
      ASSERT_EQ(pic.height, h);
      for (int i = 0; i < w * h; ++i) {
        const uint8_t* p = &rgba[size_t(i) * 4];
        // squish writes red, green, blue, alpha bytes, so the expected ARGB word is put together
        // channel by channel. Pixel i has the same index in both buffers, which requires DecodeDds
        // to leave no gap between rows.
        uint32_t want = uint32_t{p[3]} << 24 | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
        ASSERT_EQ(pic.argb[i], want) << fourcc << " " << w << "x" << h << " pixel " << i;
      }
    }
}

// Uncompressed 24-bit BMPs are read by the engine itself: every row length (with its padding),
// both row orders and both common header sizes give what SDL's reader and a conversion give.
TEST(Pictures, PlainBmpReadsAsSdlReadsIt) {
  std::mt19937 gen(3);
  // The widths 1, 2, 3, 4, 5 and 7 give 1, 2, 3, 0, 1 and 3 bytes of padding, so each possible
  // amount occurs. More than one row is needed to notice a wrong row length or order, hence the
  // height of 3 beside 1.
  for (int dib : {40, 124})
    for (bool topDown : {false, true})
      for (int w : {1, 2, 3, 4, 5, 7})
        for (int h : {1, 3}) {
          SCOPED_TRACE(testing::Message() << "header " << dib << (topDown ? " top-down " : " bottom-up ") << w << "x" << h);
          // BMP rows are padded to a multiple of four bytes: width 5 has 15 bytes of pixels and
          // takes (15 + 3) & ~3 = 16.
          const int pitch = (w * 3 + 3) & ~3;
          // Starts as zeros, so fields that are not set below, such as the compression method,
          // read as 0, meaning plain pixels.
          std::string f(14 + dib, '\0');
          auto put32 = [&](size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) f[at + i] = char(v >> (8 * i)); };
          f[0] = 'B', f[1] = 'M';
          put32(2, uint32_t(14 + dib + pitch * h));
          put32(10, uint32_t(14 + dib));
          put32(14, uint32_t(dib));
          put32(18, uint32_t(w));
          // A negative height is how a BMP says that its first stored row is the top one. The cast
          // keeps the two's complement bits: -3 is written as 0xFFFFFFFD.
          put32(22, uint32_t(topDown ? -h : h));
          f[26] = 1, f[28] = 24;
          for (int i = 0; i < pitch * h; ++i) f += char(gen());  // the padding too: it must be skipped
          // The stream reads straight from f, which has to stay unchanged until the stream is
          // closed. IMG_LoadBMP_RW leaves the closing to its caller.
          SDL_RWops* rw = SDL_RWFromConstMem(f.data(), int(f.size()));
          SDL_Surface* read = IMG_LoadBMP_RW(rw);
          SDL_RWclose(rw);
          ASSERT_NE(read, nullptr) << IMG_GetError();
          // The conversion makes a new surface, so the one first read is freed at once and only
          // the ARGB copy is kept for comparing.
          SDL_Surface* want = SDL_ConvertSurfaceFormat(read, SDL_PIXELFORMAT_ARGB8888, 0);
          SDL_FreeSurface(read);
          SDL_Surface* got = Load(f, "bmp");
          ASSERT_NE(got, nullptr);
          ASSERT_EQ(got->w, want->w);
          ASSERT_EQ(got->h, want->h);
          for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) ASSERT_EQ(PixelAt(got, x, y), PixelAt(want, x, y)) << x << "," << y;
          SDL_FreeSurface(got);
          SDL_FreeSurface(want);
        }
}

TEST(Pictures, BmpPngTgaJpg) {
  TempFolder dir;
  SDL_Surface* src = MakePicture(8, 8, Quadrant);
  // BMP 24-bit: opaque.
  SDL_Surface* bgr = SDL_ConvertSurfaceFormat(src, SDL_PIXELFORMAT_BGR24, 0);
  // Going through a 24-bit surface is what makes this file opaque: the format has no alpha to
  // save, so the reader must supply 255.
  SDL_SaveBMP(bgr, (dir.path() / "p24.bmp").string().c_str());
  // BMP 32-bit with alpha, PNG with alpha.
  SDL_SaveBMP(src, (dir.path() / "p32.bmp").string().c_str());
  SavePng(src, dir.path() / "p.png");
  // TGA: uncompressed true colour, 32-bit BGRA, top-left origin.
  std::string tga(18, '\0');
  // Type 2 is uncompressed true colour. Bytes 12 and 14 are the low halves of the width and
  // height. In 0x28, the 8 is the number of alpha bits and 0x20 puts the first row at the top, so
  // the rows below are written without turning them over.
  tga[2] = 2;
  tga[12] = 8;
  tga[14] = 8;
  tga[16] = 32;
  tga[17] = 0x28;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      uint32_t p = Quadrant(x, y);
      tga += char(p); tga += char(p >> 8); tga += char(p >> 16); tga += char(p >> 24);
    }
  WriteBytes(dir.path() / "p.tga", tga);
  ASSERT_EQ(IMG_SaveJPG(bgr, (dir.path() / "p.jpg").string().c_str(), 100), 0);
  SDL_FreeSurface(bgr);

  struct Case {
    const char* file;
    bool alpha;
    int tolerance;
  };
  const Case cases[] = {{"p24.bmp", false, 0}, {"p32.bmp", true, 0}, {"p.png", true, 0}, {"p.tga", true, 0},
                        {"p.jpg", false, 12}};
  for (const Case& c : cases) {
    std::string error;
    SDL_Surface* s = LoadPictureFile((dir.path() / c.file).string(), &error);
    ASSERT_NE(s, nullptr) << c.file << ": " << error;
    EXPECT_EQ(s->format->format, SDL_PIXELFORMAT_ARGB8888);
    // One point per quadrant, each two pixels or more from the inner borders, because JPEG smears
    // colour across sharp edges. The smear would otherwise exceed the tolerance there.
    for (auto [x, y] : {std::pair{1, 1}, {6, 1}, {1, 6}, {6, 6}}) {
      uint32_t want = Quadrant(x, y), got = PixelAt(s, x, y);
      if (!c.alpha) want |= 0xFF000000;
      // Compared byte by byte so that the tolerance holds for each channel alone. On whole words,
      // one step of red would count as 65536. A tolerance of 0 asks for equality.
      for (int shift = 0; shift < 32; shift += 8)
        EXPECT_NEAR(int((got >> shift) & 0xFF), int((want >> shift) & 0xFF), c.tolerance)
            << c.file << " at " << x << "," << y << std::hex << " got " << got;
    }
    SDL_FreeSurface(s);
  }
  SDL_FreeSurface(src);
}

// ---- hostile pictures: each file is decoded as the format its header names, and the size that
// header gives is checked before any pixel is decoded.

std::string Be32(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

// A TGA header: picture type, size, bits per pixel; then `payload` bytes.
std::string TgaFile(uint8_t type, uint16_t w, uint16_t h, uint8_t bits, size_t payload) {
  // The fields not set stay 0: no identification text and no colour table, so the payload begins
  // right after the 18 bytes. Sizes are stored low byte first, 8192 = 0x2000 as 00 20.
  std::string d(18, '\0');
  d[2] = char(type);
  d[12] = char(w & 0xFF), d[13] = char(w >> 8);
  d[14] = char(h & 0xFF), d[15] = char(h >> 8);
  d[16] = char(bits);
  d[17] = 0x28;
  return d + std::string(payload, '\x11');
}

TEST(HostilePictures, AreRefusedBeforeDecoding) {
  const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\"><rect width=\"8\" "
                          "height=\"8\" fill=\"red\"/></svg>";
  // A frame header for a 257 x 257 picture, then no scan: the JPEG decoder must refuse it. No
  // zero byte, so a text search for "<svg" through the whole file would find the picture below.
  const std::string sof = "\xFF\xD8\xFF\xC0\x01\x11\x08\x01\x01\x01\x01\x03";
  // A chunk before the header chunk whose bytes read as a small size where the header's would be.
  const std::string textFirst = std::string("\x89PNG\r\n\x1a\n", 8) + Be32(13) + "tEXt" + Be32(8) + Be32(8) +
                                "a\0b\0\0" + Be32(0) + Be32(13) + "IHDR" + Be32(200000) + Be32(200000) +
                                std::string("\x08\x06\x00\x00\x00", 5) + Be32(0) + std::string(20, '\0');
  // The text in says ties a refusal to its cause. Without it, a case could pass because the file
  // was turned down for some unrelated reason.
  struct Case {
    const char* what;
    std::string bytes;
    const char* ext;
    const char* says;  // in the error
  };
  // The sizes are chosen so that just the named fault is present. 16 x 16 at 24 bits needs 768
  // bytes and gets 720. The 16385 x 1 picture has its full payload, which leaves only its size to
  // object to. A run-length packet covers at most 128 pixels, so 8192 x 8192 needs over 500,000
  // packets and 100 bytes cannot hold them.
  const Case cases[] = {
      {"SVG behind a JPEG signature", "\xFF\xD8\xFF" + svg, "jpg", "JPEG"},
      {"SVG behind a JPEG frame header", sof + svg, "jpg", "Invalid data"},
      {"SVG named .tga", svg, "tga", "TGA"},
      {"SVG with no format named", svg, "svg", "unsupported"},
      {"PNG with another chunk first", textFirst, "png", "PNG header chunk"},
      {"PNG cut inside its header", std::string("\x89PNG\r\n\x1a\n", 8) + Be32(13) + "IHD", "png", "PNG"},
      {"TGA claiming 8192 x 8192", TgaFile(2, 8192, 8192, 32, 100), "tga", "TGA pixel data is truncated"},
      {"run-length TGA claiming 8192 x 8192", TgaFile(10, 8192, 8192, 32, 100), "tga", "TGA pixel data is truncated"},
      {"TGA one row short", TgaFile(2, 16, 16, 24, 16 * 15 * 3), "tga", "TGA pixel data is truncated"},
      {"TGA of no known type", TgaFile(4, 8, 8, 32, 8 * 8 * 4), "tga", "TGA picture type"},
      {"TGA with no pixel size", TgaFile(2, 8, 8, 0, 64), "tga", "TGA pixel size"},
      {"TGA too large for any texture", TgaFile(2, 16385, 1, 8, 16385), "tga", "TGA picture size"},
      {"BMP claiming 8192 x 8192", [] {
         // 54 bytes are the 14-byte file header and the 40-byte picture header, and the pixels
         // start right behind them. At 32 bits the claimed size needs 8192 * 8192 * 4 =
         // 268,435,456 bytes, of which 100 are there.
         std::string d(54, '\0');
         auto put = [&](size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) d[at + i] = char(v >> (8 * i)); };
         d[0] = 'B', d[1] = 'M';
         put(10, 54), put(14, 40), put(18, 8192), put(22, 8192);
         d[26] = 1, d[28] = 32;
         return d + std::string(100, '\0');
       }(), "bmp", "BMP pixel data is truncated"},
  };
  for (const Case& c : cases) {
    std::string error;
    SDL_Surface* s =
        LoadPictureMemory(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), c.ext, &error);
    EXPECT_EQ(s, nullptr) << c.what << ": decoded as " << (s ? s->w : 0) << " x " << (s ? s->h : 0);
    // A surface here is already a failure, but it is freed so that the remaining cases still run
    // without a leak.
    if (s) SDL_FreeSurface(s);
    EXPECT_NE(error.find(c.says), std::string::npos) << c.what << ": " << error;
  }
}

// A TGA has no signature at its start, so a file named .tga can only be told apart by first
// looking for the signatures of other formats. Both directions between PNG and BMP are tried as
// well.
TEST(HostilePictures, TheHeaderNamesTheFormatNotTheExtension) {
  TempFolder dir;
  SDL_Surface* src = MakePicture(8, 8, Quadrant);
  SavePng(src, dir.path() / "p.png");
  SDL_SaveBMP(src, (dir.path() / "p.bmp").string().c_str());
  SDL_FreeSurface(src);
  for (auto [file, ext] : {std::pair{"p.png", "tga"}, {"p.png", "bmp"}, {"p.bmp", "tga"}, {"p.bmp", "png"}}) {
    std::string bytes = ReadFile(dir.path() / file), error;
    SDL_Surface* s = LoadPictureMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), ext, &error);
    ASSERT_NE(s, nullptr) << file << " as ." << ext << ": " << error;
    // (6, 1) lies in the green quadrant with alpha 136, so this one pixel also shows that the
    // alpha came through.
    EXPECT_EQ(PixelAt(s, 6, 1), Quadrant(6, 1)) << file << " as ." << ext;
    SDL_FreeSurface(s);
  }
}

TEST(SizeValue, ParsesAsTheTableWritesIt) {
  struct Case {
    const char* value;
    bool ok;
    int w, h;
  };
  // Fractions round to the nearest whole number with ties to even: 10.5 gives 10 and 3.5 gives 4.
  // The x may be in either case with spaces around it, and what follows a second x is ignored.
  // Both numbers are required.
  const Case cases[] = {
      {"256x128", true, 256, 128},  {" 256X128 ", true, 256, 128}, {"64 x 32", true, 64, 32},
      {"10.5x3.5", true, 10, 4},    {"8x8x9", true, 8, 8},         {"256", false, 0, 0},
      {"axb", false, 0, 0},         {"abc", false, 0, 0},         {"16x", false, 0, 0},          {"", false, 0, 0},
  };
  for (const Case& c : cases) {
    int w = 0, h = 0;
    std::string error;
    EXPECT_EQ(ParseTextureSize(c.value, &w, &h, &error), c.ok) << c.value;
    if (c.ok) {
      EXPECT_EQ(w, c.w) << c.value;
      EXPECT_EQ(h, c.h) << c.value;
    } else {
      // A refusal must explain itself. What w and h hold after one is left open, so they are not
      // compared.
      EXPECT_FALSE(error.empty());
    }
  }
}

TEST(SpriteColour, AlphaRoundsTheDoubleProductTiesToEven) {
  struct Case {
    int16_t alpha;
    uint32_t a;
  };
  // Alpha is a percentage held to 0..100. The expected 127 for 50 fits 50 * 2.55 in doubles, which
  // falls just below 127.5. An exact tie would have gone to the even 128. 10 * 2.55 comes to 25.5
  // and goes to the even 26.
  const Case cases[] = {{100, 255}, {50, 127}, {10, 26}, {0, 0}, {1, 3}, {-5, 0}, {200, 255}};
  for (const Case& c : cases) EXPECT_EQ(SpriteColor(c.alpha, 255, 255, 255) >> 24, c.a) << c.alpha;
  EXPECT_EQ(SpriteColor(100, 255, 0, 128), 0xFFFF0080u);
  EXPECT_EQ(SpriteColor(100, 300, -4, 7), 0xFFFF0007u);  // held to 0..255
}

TEST(SpriteQuad, RegionOutsideTheTextureIsClipped) {
  SpriteVars sv{};
  // The braces above zero each field, and a scale of 0 would leave the quad without any size, so
  // it is set to 1 for natural size.
  sv.Scaling = {1, 1};
  sv.SrcRect = {24, 0, 40, 8};  // half of it beyond a 32-wide texture
  SDL_FPoint pos[4], uv[4];
  ASSERT_TRUE(SpriteQuad(32, 32, sv, pos, uv));
  // The region is 16 wide, from 24 to 40, and the texture ends at 32. The right edge of the quad
  // therefore moves in from 16 to 8 and its texture coordinate is 32 / 32 = 1, so the visible half
  // is cut and not squeezed.
  EXPECT_FLOAT_EQ(pos[1].x, 8);
  EXPECT_FLOAT_EQ(uv[1].x, 1);
  // From 40 to 60 nothing overlaps the 32-wide texture, and the false result tells the caller to
  // draw nothing.
  sv.SrcRect = {40, 0, 60, 8};
  EXPECT_FALSE(SpriteQuad(32, 32, sv, pos, uv));
}

}  // namespace
