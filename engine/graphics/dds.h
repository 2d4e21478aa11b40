// The DDS picture reader: uncompressed 16-, 24- and 32-bit pixels and DXT1/DXT3/DXT5 blocks,
// top mip level of the first surface only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vantor {

// Largest picture the loaders accept, per side and in pixels: a damaged header must not turn
// into a huge allocation.
constexpr int kMaxPictureSide = 16384;
constexpr int64_t kMaxPicturePixels = int64_t{8192} * 8192;

struct DdsPicture {
  int width = 0, height = 0;
  std::vector<uint32_t> argb;  // 0xAARRGGBB per pixel, rows top to bottom
};

bool IsDds(const uint8_t* data, size_t size);
// False with a reason in `error` for a truncated, lying or unsupported file; `out` is then empty.
bool DecodeDds(const uint8_t* data, size_t size, DdsPicture* out, std::string* error);

}  // namespace vantor
