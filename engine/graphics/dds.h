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

// How a file stores its top level, as its header says and its length allows.
struct DdsLayout {
  int width = 0, height = 0;
  int blockFlags = 0;  // the block compression (squish's flag) or 0 for plain pixels
  uint32_t pixelFlags = 0, bitCount = 0;
  uint32_t masks[4] = {};  // red, green, blue, alpha
};

struct DdsPicture {
  int width = 0, height = 0;
  std::vector<uint32_t> argb;  // 0xAARRGGBB per pixel, rows top to bottom
};

bool IsDds(const uint8_t* data, size_t size);
// False with a reason in `error` for a truncated, lying or unsupported file.
bool ReadDdsLayout(const uint8_t* data, size_t size, DdsLayout* out, std::string* error);
// Writes the top level as 0xAARRGGBB into `width` x `height` pixels whose rows start `pitch`
// bytes apart; `data` is a file ReadDdsLayout accepted with this layout.
void DecodeDdsPixels(const uint8_t* data, const DdsLayout& layout, uint32_t* pixels, size_t pitch);
// Both in one: `out` is empty when the file is refused.
bool DecodeDds(const uint8_t* data, size_t size, DdsPicture* out, std::string* error);

}  // namespace vantor
