/*
 * Moves pictures between straight RGBA bytes and cairo's premultiplied surfaces, adjusts the
 * colour hidden under transparent texels, and writes pictures to disk. The DDS and BMP writers
 * build the complete file in memory and hand it to one shared write routine, while PNG goes
 * through a cairo surface that the last writer destroys. Premultiplying by alpha 0 wipes hidden
 * colour, so bled or keyed colours survive in DDS and 32-bit BMP but not in PNG. The two colour
 * passes work in place and leave alpha as it is.
 */
#include "image_files.h"

#include <squish.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace assets {

Image FromSurface(cairo_surface_t* s) {
  cairo_surface_flush(s);
  const int w = cairo_image_surface_get_width(s);
  const int h = cairo_image_surface_get_height(s);
  const int stride = cairo_image_surface_get_stride(s);
  const uint8_t* data = cairo_image_surface_get_data(s);
  Image img(w, h);
  for (int y = 0; y < h; ++y) {
    const uint32_t* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride);
    for (int x = 0; x < w; ++x) {
      const uint32_t p = row[x];
      const unsigned a = p >> 24;
      unsigned r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
      // Alpha 0 would divide by zero and alpha 255 needs no change. Otherwise the division rounds
      // to nearest: a stored 64 at alpha 128 gives (16320 + 64) / 128 = 128.
      if (a != 0 && a != 255) {
        r = (r * 255 + a / 2) / a;
        g = (g * 255 + a / 2) / a;
        b = (b * 255 + a / 2) / a;
      }
      uint8_t* o = img.At(x, y);
      // A stored colour larger than its alpha would divide out above 255 and wrap in the byte, so
      // it is capped.
      o[0] = uint8_t(r > 255 ? 255 : r);
      o[1] = uint8_t(g > 255 ? 255 : g);
      o[2] = uint8_t(b > 255 ? 255 : b);
      o[3] = uint8_t(a);
    }
  }
  return img;
}

cairo_surface_t* ToSurface(const Image& img) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, img.w, img.h);
  cairo_surface_flush(s);
  const int stride = cairo_image_surface_get_stride(s);
  uint8_t* data = cairo_image_surface_get_data(s);
  for (int y = 0; y < img.h; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(data + size_t(y) * stride);
    for (int x = 0; x < img.w; ++x) {
      const uint8_t* p = img.At(x, y);
      const unsigned a = p[3];
      // Rounds to nearest: 128 at alpha 128 gives (16384 + 127) / 255 = 64, which FromSurface
      // turns back into 128.
      const unsigned r = (p[0] * a + 127) / 255, g = (p[1] * a + 127) / 255, b = (p[2] * a + 127) / 255;
      row[x] = (a << 24) | (r << 16) | (g << 8) | b;
    }
  }
  // The pixels were written behind cairo's back, so it has to be told before it draws from the
  // surface.
  cairo_surface_mark_dirty(s);
  return s;
}

void BleedColour(Image& img, int passes) {
  std::vector<uint8_t> known(size_t(img.w) * img.h);
  for (int y = 0; y < img.h; ++y)
    for (int x = 0; x < img.w; ++x) known[size_t(y) * img.w + x] = img.At(x, y)[3] != 0;
  for (int pass = 0; pass < passes; ++pass) {
    // New texels are recorded in a copy, so they do not feed their neighbours until the next pass.
    // The colour therefore spreads one texel per pass in every direction, whatever the scan order.
    std::vector<uint8_t> next = known;
    for (int y = 0; y < img.h; ++y) {
      for (int x = 0; x < img.w; ++x) {
        if (known[size_t(y) * img.w + x]) continue;
        unsigned sum[3] = {0, 0, 0}, n = 0;
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx, ny = y + dy;
            if (nx < 0 || ny < 0 || nx >= img.w || ny >= img.h) continue;
            if (!known[size_t(ny) * img.w + nx]) continue;
            const uint8_t* p = img.At(nx, ny);
            sum[0] += p[0], sum[1] += p[1], sum[2] += p[2], ++n;
          }
        }
        if (n == 0) continue;
        uint8_t* o = img.At(x, y);
        // Rounded average of the known neighbours, at most eight. Alpha is not touched, so the
        // texel stays invisible.
        for (int c = 0; c < 3; ++c) o[c] = uint8_t((sum[c] + n / 2) / n);
        next[size_t(y) * img.w + x] = 1;
      }
    }
    known.swap(next);
  }
}

void ApplyKeyBackground(Image& img, uint32_t key_rgb) {
  for (int y = 0; y < img.h; ++y) {
    for (int x = 0; x < img.w; ++x) {
      uint8_t* p = img.At(x, y);
      if (p[3] != 0) continue;
      p[0] = uint8_t(key_rgb >> 16), p[1] = uint8_t(key_rgb >> 8), p[2] = uint8_t(key_rgb);
    }
  }
}

namespace {

// Least significant byte first, whatever the byte order of the machine, as DDS and BMP require.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}

bool WriteAll(const std::string& path, const std::vector<uint8_t>& bytes, std::string* err) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    if (err) *err = path + ": " + std::strerror(errno);
    return false;
  }
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Closing flushes buffered bytes, so a full disk may show up only here. It runs even after a
  // short write, so the handle is not leaked.
  const bool closed = std::fclose(f) == 0;
  if (!ok || !closed) {
    if (err) *err = path + ": write failed";
    return false;
  }
  return true;
}

// DDSD flags, pixel-format flags and caps of the DirectDraw surface header.
constexpr uint32_t kDdsdCaps = 0x1, kDdsdHeight = 0x2, kDdsdWidth = 0x4, kDdsdPitch = 0x8,
                   kDdsdPixelFormat = 0x1000, kDdsdLinearSize = 0x80000;
constexpr uint32_t kDdpfAlphaPixels = 0x1, kDdpfFourCC = 0x4, kDdpfRgb = 0x40;
constexpr uint32_t kDdsCapsTexture = 0x1000;

}  // namespace

bool WriteDds(const std::string& path, const Image& img, DdsFormat fmt, Image* decoded,
              std::string* err) {
  std::vector<uint8_t> out;
  const bool dxt = fmt == DdsFormat::Dxt5;
  std::vector<uint8_t> body;
  // Gives the copy its size and covers the lossless 32-bit case; for DXT5 the pixels are
  // overwritten by the decompressed ones below.
  if (decoded) *decoded = img;
  if (dxt) {
    // DXT5 takes 16 bytes per 4 x 4 block, with partial blocks counted whole: 32 x 32 gives 64
    // blocks, 1024 bytes.
    body.resize(size_t(squish::GetStorageRequirements(img.w, img.h, squish::kDxt5)));
    squish::CompressImage(img.rgba.data(), img.w, img.h, body.data(),
                          squish::kDxt5 | squish::kColourClusterFit | squish::kWeightColourByAlpha);
    if (decoded) squish::DecompressImage(decoded->rgba.data(), img.w, img.h, body.data(), squish::kDxt5);
  } else {
    body.reserve(img.rgba.size());
    for (size_t i = 0; i < img.rgba.size(); i += 4) {
      // Blue, green, red, alpha in memory matches the little-endian channel masks written into the
      // header below.
      body.push_back(img.rgba[i + 2]);
      body.push_back(img.rgba[i + 1]);
      body.push_back(img.rgba[i + 0]);
      body.push_back(img.rgba[i + 3]);
    }
  }
  out.insert(out.end(), {'D', 'D', 'S', ' '});
  // The header size leaves out the four magic bytes, so the pixel data starts at byte 128. The
  // zero runs below fill reserved fields and must keep their counts.
  Put32(out, 124);
  Put32(out, kDdsdCaps | kDdsdHeight | kDdsdWidth | kDdsdPixelFormat | (dxt ? kDdsdLinearSize : kDdsdPitch));
  Put32(out, uint32_t(img.h));
  Put32(out, uint32_t(img.w));
  // Compressed data states its total size here, plain data the bytes in one row: 128 for a width
  // of 32.
  Put32(out, dxt ? uint32_t(body.size()) : uint32_t(img.w * 4));
  Put32(out, 0);  // depth
  Put32(out, 0);  // mip levels: the loader builds its own chain
  for (int i = 0; i < 11; ++i) Put32(out, 0);
  Put32(out, 32);
  if (dxt) {
    Put32(out, kDdpfFourCC);
    out.insert(out.end(), {'D', 'X', 'T', '5'});
    for (int i = 0; i < 5; ++i) Put32(out, 0);
  } else {
    Put32(out, kDdpfRgb | kDdpfAlphaPixels);
    Put32(out, 0);
    Put32(out, 32);
    Put32(out, 0x00FF0000);
    Put32(out, 0x0000FF00);
    Put32(out, 0x000000FF);
    Put32(out, 0xFF000000);
  }
  Put32(out, kDdsCapsTexture);
  for (int i = 0; i < 4; ++i) Put32(out, 0);
  out.insert(out.end(), body.begin(), body.end());
  return WriteAll(path, out, err);
}

bool WriteBmp(const std::string& path, const Image& img, bool alpha, std::string* err) {
  const uint32_t info_size = alpha ? 108 : 40;
  // BMP rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits take 15 bytes and become 16.
  // Rows of 32 bits need no padding.
  const uint32_t row = alpha ? uint32_t(img.w) * 4 : (uint32_t(img.w) * 3 + 3) & ~3u;
  const uint32_t pixels = row * uint32_t(img.h);
  const uint32_t offset = 14 + info_size;
  std::vector<uint8_t> out;
  out.push_back('B');
  out.push_back('M');
  Put32(out, offset + pixels);
  Put32(out, 0);
  Put32(out, offset);
  Put32(out, info_size);
  Put32(out, uint32_t(img.w));
  Put32(out, uint32_t(img.h));  // positive: rows stored bottom-up
  Put16(out, 1);
  Put16(out, alpha ? 32 : 24);
  Put32(out, alpha ? 3 : 0);  // BI_BITFIELDS : BI_RGB
  Put32(out, pixels);
  Put32(out, 2835);
  Put32(out, 2835);
  Put32(out, 0);
  Put32(out, 0);
  // The masks, colour space, endpoints and gamma add 16 + 4 + 48 bytes to the basic 40, which
  // makes the 108 declared in info_size.
  if (alpha) {
    Put32(out, 0x00FF0000);
    Put32(out, 0x0000FF00);
    Put32(out, 0x000000FF);
    Put32(out, 0xFF000000);
    Put32(out, 0x73524742);  // 'sRGB'
    for (int i = 0; i < 12; ++i) Put32(out, 0);  // endpoints and gamma, unused for sRGB
  }
  for (int y = img.h - 1; y >= 0; --y) {
    const size_t start = out.size();
    for (int x = 0; x < img.w; ++x) {
      const uint8_t* p = img.At(x, y);
      out.push_back(p[2]);
      out.push_back(p[1]);
      out.push_back(p[0]);
      if (alpha) out.push_back(p[3]);
    }
    while (out.size() - start < row) out.push_back(0);
  }
  return WriteAll(path, out, err);
}

bool WritePng(const std::string& path, const Image& img, std::string* err) {
  return WriteSurfacePng(path, ToSurface(img), err);
}

bool WriteSurfacePng(const std::string& path, cairo_surface_t* s, std::string* err) {
  const cairo_status_t st = cairo_surface_write_to_png(s, path.c_str());
  // Destroyed before the status is looked at, so the surface is released on failure too; callers
  // must not use it afterwards.
  cairo_surface_destroy(s);
  if (st != CAIRO_STATUS_SUCCESS) {
    if (err) *err = path + ": " + cairo_status_to_string(st);
    return false;
  }
  return true;
}

}  // namespace assets
