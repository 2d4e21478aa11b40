// Pictures in memory and the three file kinds the game reads (DDS, BMP, PNG).
#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>
#include <vector>

namespace assets {

// Straight (not premultiplied) RGBA, 8 bits a channel, rows top to bottom.
struct Image {
  int w = 0;
  int h = 0;
  std::vector<uint8_t> rgba;

  Image() = default;
  Image(int width, int height) : w(width), h(height), rgba(size_t(width) * height * 4, 0) {}
  uint8_t* At(int x, int y) { return &rgba[(size_t(y) * w + x) * 4]; }
  const uint8_t* At(int x, int y) const { return &rgba[(size_t(y) * w + x) * 4]; }
};

// Un-premultiplies a cairo ARGB32 surface.
Image FromSurface(cairo_surface_t* s);
// A new premultiplied ARGB32 surface holding the image (caller destroys it).
cairo_surface_t* ToSurface(const Image& img);

// Gives fully transparent texels the colour of their visible neighbours so
// filtered edges do not darken; far-away texels keep their colour.
void BleedColour(Image& img, int passes);
// Colour-keyed pictures: every fully transparent texel becomes exactly the key
// (its RGB with alpha 0), the rest is left alone.
void ApplyKeyBackground(Image& img, uint32_t key_rgb);

enum class DdsFormat { Dxt5, Argb8888 };

// Each returns false with a message in *err on an I/O failure.
// decoded (optional) receives what a reader gets back from the file.
bool WriteDds(const std::string& path, const Image& img, DdsFormat fmt, Image* decoded,
              std::string* err);
// alpha=false writes 24-bit (opaque), alpha=true 32-bit with an alpha mask.
bool WriteBmp(const std::string& path, const Image& img, bool alpha, std::string* err);
bool WritePng(const std::string& path, const Image& img, std::string* err);
// Writes `s` as a PNG and destroys it.
bool WriteSurfacePng(const std::string& path, cairo_surface_t* s, std::string* err);

}  // namespace assets
