#include "graphics/dds.h"

#include <squish.h>

#include <bit>
#include <cstring>

namespace vantor {
namespace {

constexpr uint32_t kHeaderSize = 124;
constexpr size_t kDataOffset = 4 + kHeaderSize;
constexpr uint32_t DDPF_ALPHAPIXELS = 0x1;
constexpr uint32_t DDPF_FOURCC = 0x4;
constexpr uint32_t DDPF_RGB = 0x40;
constexpr uint32_t DDPF_LUMINANCE = 0x20000;

uint32_t U32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t{p[3]} << 24); }
constexpr uint32_t FourCC(char a, char b, char c, char d) {
  return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

// One channel of a masked pixel, widened to 8 bits.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  uint32_t max = 0;
  explicit Channel(uint32_t m) : mask(m) {
    if (!m) return;
    shift = std::countr_zero(m);
    max = m >> shift;
  }
  uint32_t Get(uint32_t px, uint32_t absent) const {
    if (!mask) return absent;
    uint32_t v = (px & mask) >> shift;
    return static_cast<uint32_t>((uint64_t{v} * 255 + max / 2) / max);
  }
};

bool Fail(std::string* error, const char* why) {
  if (error) *error = why;
  return false;
}

}  // namespace

bool IsDds(const uint8_t* data, size_t size) { return size >= 4 && std::memcmp(data, "DDS ", 4) == 0; }

bool DecodeDds(const uint8_t* data, size_t size, DdsPicture* out, std::string* error) {
  *out = DdsPicture{};
  if (!IsDds(data, size)) return Fail(error, "Invalid data: not a DDS file");
  if (size < kDataOffset) return Fail(error, "Invalid data: DDS header is truncated");
  const uint8_t* h = data + 4;
  if (U32(h) != kHeaderSize) return Fail(error, "Invalid data: DDS header size is wrong");
  uint32_t height = U32(h + 8), width = U32(h + 12);
  const uint8_t* pf = h + 72;
  uint32_t pfFlags = U32(pf + 4), fourCC = U32(pf + 8), bitCount = U32(pf + 12);
  uint32_t rMask = U32(pf + 16), gMask = U32(pf + 20), bMask = U32(pf + 24), aMask = U32(pf + 28);

  if (width == 0 || height == 0 || width > kMaxPictureSide || height > kMaxPictureSide ||
      int64_t{width} * height > kMaxPicturePixels)
    return Fail(error, "Invalid data: DDS picture size is out of range");

  const uint8_t* pixels = data + kDataOffset;
  size_t available = size - kDataOffset;
  size_t count = size_t{width} * height;

  if (pfFlags & DDPF_FOURCC) {
    int flags;
    if (fourCC == FourCC('D', 'X', 'T', '1')) flags = squish::kDxt1;
    else if (fourCC == FourCC('D', 'X', 'T', '3')) flags = squish::kDxt3;
    else if (fourCC == FourCC('D', 'X', 'T', '5')) flags = squish::kDxt5;
    else return Fail(error, "Invalid data: unsupported DDS compression");
    size_t blocks = size_t{(width + 3) / 4} * ((height + 3) / 4);
    size_t need = blocks * (flags == squish::kDxt1 ? 8 : 16);
    if (available < need) return Fail(error, "Invalid data: DDS block data is truncated");
    std::vector<uint8_t> rgba(count * 4);
    squish::DecompressImage(rgba.data(), static_cast<int>(width), static_cast<int>(height), pixels, flags);
    out->argb.resize(count);
    for (size_t i = 0; i < count; ++i) {
      const uint8_t* p = &rgba[i * 4];
      out->argb[i] = uint32_t{p[3]} << 24 | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
    }
  } else if (pfFlags & (DDPF_RGB | DDPF_LUMINANCE)) {
    if (bitCount != 16 && bitCount != 24 && bitCount != 32)
      return Fail(error, "Invalid data: unsupported DDS pixel size");
    bool luminance = !(pfFlags & DDPF_RGB);
    if (!rMask || (!luminance && (!gMask || !bMask))) return Fail(error, "Invalid data: DDS colour masks are missing");
    size_t bytes = bitCount / 8;
    size_t pitch = size_t{width} * bytes;
    if (available / pitch < height) return Fail(error, "Invalid data: DDS pixel data is truncated");
    Channel r(rMask), g(luminance ? rMask : gMask), b(luminance ? rMask : bMask),
        a((pfFlags & DDPF_ALPHAPIXELS) ? aMask : 0);
    out->argb.resize(count);
    for (uint32_t y = 0; y < height; ++y) {
      const uint8_t* row = pixels + y * pitch;
      for (uint32_t x = 0; x < width; ++x) {
        const uint8_t* p = row + x * bytes;
        uint32_t px = p[0] | (p[1] << 8);
        if (bytes > 2) px |= uint32_t{p[2]} << 16;
        if (bytes > 3) px |= uint32_t{p[3]} << 24;
        out->argb[size_t{y} * width + x] = a.Get(px, 255) << 24 | r.Get(px, 0) << 16 | g.Get(px, 0) << 8 | b.Get(px, 0);
      }
    }
  } else {
    return Fail(error, "Invalid data: unsupported DDS pixel format");
  }
  out->width = static_cast<int>(width);
  out->height = static_cast<int>(height);
  return true;
}

}  // namespace vantor
