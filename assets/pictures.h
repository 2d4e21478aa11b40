// The game's picture files: name, size, file kind, colour key and how each is drawn.
#pragma once

#include "image_files.h"

#include <cairo.h>

#include <cstdint>
#include <vector>

namespace assets {

enum class FileKind { Dxt5, Dds32, Bmp, Png };

struct Picture {
  const char* file;  // name under textures/, exactly as the game asks for it
  int w, h;
  FileKind kind;
  uint32_t key;  // RGB colour key the game passes (0 = none)
  void (*draw)(cairo_t* cr, int w, int h, int variant);
  int variant;
};

const std::vector<Picture>& PictureTable();

// Draws the picture and prepares its texels for the file kind: opaque for
// unkeyed BMPs, the exact key (alpha 0) behind keyed ones, bled colour under
// transparent texels of DDS and PNG files.
Image Render(const Picture& p);

}  // namespace assets
