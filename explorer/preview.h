// What the data panel shows for an entry: a picture, text, or a short hex view with the size.
#pragma once

#include <QImage>
#include <QString>

#include <cstdint>
#include <string>

namespace lodebox {

// Below this many bytes, an entry that reads as text is shown as text.
inline constexpr uint64_t kTextPreviewLimit = 25000;
// Pictures up to this size are decoded for the panel.
inline constexpr uint64_t kPicturePreviewLimit = 64u << 20;
// The hex view shows this many bytes from the start.
inline constexpr uint64_t kHexPreviewBytes = 512;

struct Preview {
  enum Kind { Text, Picture, Hex } kind = Hex;
  QString text;   // Text: the contents; Hex: the size line and the rows; Picture: a caption
  QImage picture;
};

// How many bytes of an entry the preview needs to read.
uint64_t PreviewBytesWanted(const std::string& extension, uint64_t size);
// `bytes` are the entry's first bytes (all of them up to PreviewBytesWanted); `size` its length.
Preview MakePreview(const std::string& extension, const std::string& bytes, uint64_t size);

// Pictures the engine loads: BMP, PNG, JPG (Qt's readers), TGA and DDS (the kit's own).
bool IsPictureExtension(const std::string& extension);
QImage DecodePicture(const std::string& extension, const std::string& bytes);
// Uncompressed and run-length TGA, true colour (15/16/24/32 bit) and grey (8 bit).
QImage DecodeTga(const std::string& bytes);
// "1,234 bytes" in the user's locale.
QString SizeText(uint64_t size);

}  // namespace lodebox
