/*
 * Turns DDS data into rows of 0xAARRGGBB pixels in two steps. ReadDdsLayout checks the header, the
 * picture's size and the length of its data, and describes the format in a DdsLayout;
 * DecodeDdsPixels then reads without further length checks. The second step must therefore get a
 * layout that the first accepted for the same data. DecodeDds runs both into a buffer of its own,
 * while a caller with its own target can run them separately and give its row pitch.
 */
#include "graphics/dds.h"

#include <squish.h>

#include <algorithm>
#include <bit>
#include <cstring>

namespace vantor {
namespace {

constexpr uint32_t kHeaderSize = 124;
// Pixels start after the 4-byte magic and the 124-byte header, at byte 128.
constexpr size_t kDataOffset = 4 + kHeaderSize;
constexpr uint32_t DDPF_ALPHAPIXELS = 0x1;
constexpr uint32_t DDPF_FOURCC = 0x4;
constexpr uint32_t DDPF_RGB = 0x40;
constexpr uint32_t DDPF_LUMINANCE = 0x20000;

// The top byte is widened first: shifting it by 24 as an int could reach the sign bit.
uint32_t U32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t{p[3]} << 24); }
constexpr uint32_t FourCC(char a, char b, char c, char d) {
  return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

// One channel of a masked pixel, widened to 8 bits: (v * 255 + max / 2) / max. Narrow channels
// (every 16-bit layout, 8-bit ones) look the result up in a table filled once per picture.
class Channel {
 public:
  // Mask 0x7E0 gives shift 5 and maximum 63; a stored 32 then widens to (8160 + 31) / 63 = 130.
  // With a mask of 0 nothing is set up and Get returns the absent value.
  Channel(uint32_t mask, uint32_t absent) : mask_(mask), absent_(absent) {
    if (!mask) return;
    shift_ = std::countr_zero(mask);
    max_ = mask >> shift_;
    if (max_ < kTableSize)
      for (uint32_t v = 0; v <= max_; ++v) table_[v] = static_cast<uint8_t>(Widen(v));
  }
  uint32_t Get(uint32_t px) const {
    if (!mask_) return absent_;
    uint32_t v = (px & mask_) >> shift_;
    return max_ < kTableSize ? table_[v] : Widen(v);
  }

 private:
  static constexpr uint32_t kTableSize = 4096;
  // 64 bits are needed because a wide mask's value times 255 can exceed 32 bits. Adding half the
  // maximum rounds to nearest.
  uint32_t Widen(uint32_t v) const { return static_cast<uint32_t>((uint64_t{v} * 255 + max_ / 2) / max_); }
  uint32_t mask_ = 0, absent_ = 0;
  int shift_ = 0;
  uint32_t max_ = 0;
  uint8_t table_[kTableSize];
};

bool Fail(std::string* error, const char* why) {
  if (error) *error = why;
  return false;
}

// The pitch is in bytes and may be larger than the width times 4, so rows are not stepped through
// as uint32_t.
uint32_t* Row(uint32_t* pixels, size_t pitch, size_t y) {
  return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(pixels) + y * pitch);
}

// Block by block, each 4 x 4 block cut to the picture's edge.
void DecodeBlocks(const uint8_t* blocks, const DdsLayout& l, uint32_t* pixels, size_t pitch) {
  const size_t blockBytes = l.blockFlags == squish::kDxt1 ? 8 : 16;
  uint8_t rgba[16 * 4];
  for (int by = 0; by < l.height; by += 4) {
    // A whole block is always decompressed and only the part inside the picture copied: a height
    // of 10 has block rows at 0, 4 and 8, the last one giving 2 rows.
    const int rows = std::min(4, l.height - by);
    for (int bx = 0; bx < l.width; bx += 4, blocks += blockBytes) {
      squish::Decompress(rgba, blocks, l.blockFlags);
      const int columns = std::min(4, l.width - bx);
      for (int y = 0; y < rows; ++y) {
        uint32_t* out = Row(pixels, pitch, size_t(by + y)) + bx;
        const uint8_t* in = rgba + y * 16;
        for (int x = 0; x < columns; ++x, in += 4)
          out[x] = uint32_t{in[3]} << 24 | uint32_t{in[0]} << 16 | uint32_t{in[1]} << 8 | in[2];
      }
    }
  }
}

void DecodePlain(const uint8_t* data, const DdsLayout& l, uint32_t* pixels, size_t pitch) {
  const size_t bytes = l.bitCount / 8;
  const size_t inPitch = size_t(l.width) * bytes;
  const bool luminance = !(l.pixelFlags & DDPF_RGB);
  // The alpha mask counts only when its flag is set; otherwise the picture is opaque, whatever the
  // mask field holds.
  const uint32_t alphaMask = (l.pixelFlags & DDPF_ALPHAPIXELS) ? l.masks[3] : 0;
  // The usual layouts: the stored pixel already is 0xAARRGGBB, or lacks only its alpha.
  const bool eightBitRgb = !luminance && l.masks[0] == 0xFF0000 && l.masks[1] == 0xFF00 && l.masks[2] == 0xFF;
  if (eightBitRgb && bytes == 4 && (alphaMask == 0xFF000000 || alphaMask == 0)) {
    for (int y = 0; y < l.height; ++y) {
      uint32_t* out = Row(pixels, pitch, size_t(y));
      // A plain copy gives 0xAARRGGBB only because uint32_t is stored with its low byte first, as
      // in the file.
      std::memcpy(out, data + size_t(y) * inPitch, inPitch);
      if (!alphaMask)
        for (int x = 0; x < l.width; ++x) out[x] |= 0xFF000000;
    }
    return;
  }
  if (eightBitRgb && bytes == 3 && alphaMask == 0) {
    for (int y = 0; y < l.height; ++y) {
      const uint8_t* in = data + size_t(y) * inPitch;
      uint32_t* out = Row(pixels, pitch, size_t(y));
      for (int x = 0; x < l.width; ++x, in += 3) out[x] = 0xFF000000 | uint32_t{in[2]} << 16 | uint32_t{in[1]} << 8 | in[0];
    }
    return;
  }
  // Luminance pictures feed the first mask to all three colours, which gives grey. Alpha without a
  // mask reads as 255.
  const Channel r(l.masks[0], 0), g(luminance ? l.masks[0] : l.masks[1], 0), b(luminance ? l.masks[0] : l.masks[2], 0),
      a(alphaMask, 255);
  for (int y = 0; y < l.height; ++y) {
    const uint8_t* in = data + size_t(y) * inPitch;
    uint32_t* out = Row(pixels, pitch, size_t(y));
    for (int x = 0; x < l.width; ++x, in += bytes) {
      uint32_t px = in[0] | (in[1] << 8);
      if (bytes > 2) px |= uint32_t{in[2]} << 16;
      if (bytes > 3) px |= uint32_t{in[3]} << 24;
      out[x] = a.Get(px) << 24 | r.Get(px) << 16 | g.Get(px) << 8 | b.Get(px);
    }
  }
}

}  // namespace

bool IsDds(const uint8_t* data, size_t size) { return size >= 4 && std::memcmp(data, "DDS ", 4) == 0; }

// *out is reset at the start and filled only on success, so after a failure it holds a default
// layout.
bool ReadDdsLayout(const uint8_t* data, size_t size, DdsLayout* out, std::string* error) {
  *out = DdsLayout{};
  if (!IsDds(data, size)) return Fail(error, "Invalid data: not a DDS file");
  if (size < kDataOffset) return Fail(error, "Invalid data: DDS header is truncated");
  const uint8_t* h = data + 4;
  if (U32(h) != kHeaderSize) return Fail(error, "Invalid data: DDS header size is wrong");
  uint32_t height = U32(h + 8), width = U32(h + 12);
  const uint8_t* pf = h + 72;
  uint32_t pfFlags = U32(pf + 4), fourCC = U32(pf + 8), bitCount = U32(pf + 12);
  uint32_t rMask = U32(pf + 16), gMask = U32(pf + 20), bMask = U32(pf + 24), aMask = U32(pf + 28);

  // Done before any size arithmetic: the limits keep the casts to int and the products below in
  // range, and a zero width would make the pitch a zero divisor.
  if (width == 0 || height == 0 || width > kMaxPictureSide || height > kMaxPictureSide ||
      int64_t{width} * height > kMaxPicturePixels)
    return Fail(error, "Invalid data: DDS picture size is out of range");

  size_t available = size - kDataOffset;
  DdsLayout l;
  l.width = static_cast<int>(width);
  l.height = static_cast<int>(height);
  // Block compression wins when a header sets this flag together with an uncompressed one.
  if (pfFlags & DDPF_FOURCC) {
    if (fourCC == FourCC('D', 'X', 'T', '1')) l.blockFlags = squish::kDxt1;
    else if (fourCC == FourCC('D', 'X', 'T', '3')) l.blockFlags = squish::kDxt3;
    else if (fourCC == FourCC('D', 'X', 'T', '5')) l.blockFlags = squish::kDxt5;
    else return Fail(error, "Invalid data: unsupported DDS compression");
    // Partial blocks count as whole ones: 10 by 6 needs 3 * 2 = 6 blocks, which is 48 bytes for
    // DXT1 and 96 for the others.
    size_t blocks = size_t{(width + 3) / 4} * ((height + 3) / 4);
    size_t need = blocks * (l.blockFlags == squish::kDxt1 ? 8 : 16);
    if (available < need) return Fail(error, "Invalid data: DDS block data is truncated");
  } else if (pfFlags & (DDPF_RGB | DDPF_LUMINANCE)) {
    if (bitCount != 16 && bitCount != 24 && bitCount != 32)
      return Fail(error, "Invalid data: unsupported DDS pixel size");
    bool luminance = !(pfFlags & DDPF_RGB);
    if (!rMask || (!luminance && (!gMask || !bMask))) return Fail(error, "Invalid data: DDS colour masks are missing");
    size_t pitch = size_t{width} * (bitCount / 8);
    // Counts the complete rows present: 100 bytes at a pitch of 30 hold 3, so a height of 4 is
    // refused. Bytes beyond the picture are ignored.
    if (available / pitch < height) return Fail(error, "Invalid data: DDS pixel data is truncated");
    l.pixelFlags = pfFlags;
    l.bitCount = bitCount;
    l.masks[0] = rMask, l.masks[1] = gMask, l.masks[2] = bMask, l.masks[3] = aMask;
  } else {
    return Fail(error, "Invalid data: unsupported DDS pixel format");
  }
  *out = l;
  return true;
}

void DecodeDdsPixels(const uint8_t* data, const DdsLayout& layout, uint32_t* pixels, size_t pitch) {
  // Nonzero blockFlags mark a compressed layout; ReadDdsLayout sets them only on that path.
  if (layout.blockFlags) DecodeBlocks(data + kDataOffset, layout, pixels, pitch);
  else DecodePlain(data + kDataOffset, layout, pixels, pitch);
}

bool DecodeDds(const uint8_t* data, size_t size, DdsPicture* out, std::string* error) {
  *out = DdsPicture{};
  DdsLayout layout;
  if (!ReadDdsLayout(data, size, &layout, error)) return false;
  out->argb.resize(size_t(layout.width) * layout.height);
  // The buffer has no padding between rows, so the pitch is exactly four bytes per pixel.
  DecodeDdsPixels(data, layout, out->argb.data(), size_t(layout.width) * 4);
  out->width = layout.width;
  out->height = layout.height;
  return true;
}

}  // namespace vantor
