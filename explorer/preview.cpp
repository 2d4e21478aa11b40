/*
 * Turns an entry's leading bytes into a picture, a text or a hex dump, trying them in that order
 * and falling to the next when one does not fit. A caller first asks PreviewBytesWanted how much
 * to read, then hands those bytes and the full length to MakePreview. The two share their limits
 * and extension tests, so a change to one must be matched in the other. Nothing is kept between
 * calls.
 */
#include "preview.h"

#include "modpak.h"

#include <graphics/dds.h>

#include <QLocale>

#include <algorithm>

namespace lodebox {
namespace {

// Extensions are compared exactly, here and in IsPictureExtension, so only lower case without a
// dot matches.
bool IsExcludedFromText(const std::string& extension) {
  static const char* const kExcluded[] = {"zip", "exe", "jpg", "bmp", "dds", "psd", "dll", "mp3", "wav"};
  return std::any_of(std::begin(kExcluded), std::end(kExcluded), [&](const char* e) { return extension == e; });
}

// Text is what a text editor would show: no NUL, few control bytes besides line ends and tabs.
bool LooksLikeText(const std::string& bytes) {
  size_t odd = 0;
  for (unsigned char c : bytes) {
    if (c == 0) return false;
    if ((c < 0x20 && c != '\n' && c != '\r' && c != '\t' && c != '\f') || c == 0x7f) ++odd;
  }
  // At most one odd byte in a hundred: 250 bytes may hold two, not three, and under 100 bytes
  // none. Empty input passes, so an empty entry can show as text.
  return odd * 100 <= bytes.size();
}

QString HexView(const std::string& bytes, uint64_t size) {
  QString out = SizeText(size) + u'\n';
  const size_t shown = std::min<size_t>(bytes.size(), kHexPreviewBytes);
  for (size_t row = 0; row < shown; row += 16) {
    QString hex, text;
    for (size_t i = row; i < row + 16; ++i) {
      if (i < shown) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        hex += QStringLiteral("%1 ").arg(c, 2, 16, QChar(u'0'));
        text += (c >= 0x20 && c < 0x7f) ? QChar(c) : QChar(u'.');
      } else {
        // Pads a short last row so its text column lines up with the rows above.
        hex += QStringLiteral("   ");
      }
      if (i == row + 7) hex += u' ';
    }
    // Hex and text go in through one arg call, so a "%2" within the entry's own text is not taken
    // for a placeholder.
    out += QStringLiteral("\n%1  %2 %3").arg(row, 8, 16, QChar(u'0')).arg(hex, text);
  }
  if (size > shown) out += QStringLiteral("\n...");
  return out;
}

// Keeps bytes from 0x80 up positive where char is signed; otherwise the shifts and ORs below would
// smear the sign.
uint8_t B(const std::string& s, size_t i) { return static_cast<uint8_t>(s[i]); }

}  // namespace

QString SizeText(uint64_t size) {
  return size == 1 ? QStringLiteral("1 byte")
                   : QStringLiteral("%1 bytes").arg(QLocale().toString(static_cast<qulonglong>(size)));
}

bool IsPictureExtension(const std::string& e) {
  return e == "bmp" || e == "png" || e == "jpg" || e == "jpeg" || e == "tga" || e == "dds";
}

uint64_t PreviewBytesWanted(const std::string& extension, uint64_t size) {
  if (IsPictureExtension(extension) && size <= kPicturePreviewLimit) return size;
  if (!IsExcludedFromText(extension) && size < kTextPreviewLimit) return size;
  // Too few bytes for a picture or text, which MakePreview notices by comparing the count with the
  // size.
  return std::min<uint64_t>(size, kHexPreviewBytes);
}

QImage DecodeTga(const std::string& s) {
  if (s.size() < 18) return {};
  const size_t idLength = B(s, 0);
  const int mapType = B(s, 1), type = B(s, 2);
  const int width = B(s, 12) | B(s, 13) << 8, height = B(s, 14) | B(s, 15) << 8;
  const int bits = B(s, 16), descriptor = B(s, 17);
  if (mapType != 0 || (type != 2 && type != 3 && type != 10 && type != 11)) return {};
  const bool grey = type == 3 || type == 11;
  if (grey ? bits != 8 : (bits != 15 && bits != 16 && bits != 24 && bits != 32)) return {};
  // Widened before multiplying, as 65535 x 65535 does not fit in an int.
  if (width == 0 || height == 0 || int64_t(width) * height > vantor::kMaxPicturePixels) return {};
  // Rounds up, so 15-bit pixels take two bytes.
  const size_t pixelBytes = size_t((bits + 7) / 8);
  size_t at = 18 + idLength;
  QImage image(width, height, QImage::Format_ARGB32);
  const auto pixel = [&](size_t p) -> QRgb {
    switch (bits) {
      case 8: return qRgb(B(s, p), B(s, p), B(s, p));
      case 15: case 16: {
        const int v = B(s, p) | B(s, p + 1) << 8;
        // Stretches five bits to eight: 31 gives 255, 16 gives 131. The top bit is ignored.
        return qRgb((v >> 10 & 31) * 255 / 31, (v >> 5 & 31) * 255 / 31, (v & 31) * 255 / 31);
      }
      case 24: return qRgb(B(s, p + 2), B(s, p + 1), B(s, p));
      default: return qRgba(B(s, p + 2), B(s, p + 1), B(s, p), B(s, p + 3));
    }
  };
  const bool rle = type >= 9;
  const int64_t total = int64_t(width) * height;
  int64_t n = 0;
  const auto put = [&](QRgb c) {
    // Position follows from the running count alone, so a run may cross a row's end. At width 4,
    // pixel 6 is x 2 in stored row 1.
    const int x = int(n % width), row = int(n / width);
    const int y = (descriptor & 0x20) ? row : height - 1 - row;  // bottom-up unless flagged
    image.setPixel((descriptor & 0x10) ? width - 1 - x : x, y, c);
    ++n;
  };
  while (n < total) {
    if (!rle) {
      if (at + pixelBytes > s.size()) return {};
      put(pixel(at));
      at += pixelBytes;
      continue;
    }
    if (at >= s.size()) return {};
    const int head = B(s, at++);
    // 0x83 repeats one pixel four times; 0x03 is followed by four separate pixels.
    const int count = (head & 0x7f) + 1;
    if (n + count > total) return {};
    if (head & 0x80) {
      if (at + pixelBytes > s.size()) return {};
      const QRgb c = pixel(at);
      at += pixelBytes;
      for (int i = 0; i < count; ++i) put(c);
    } else {
      if (at + pixelBytes * size_t(count) > s.size()) return {};
      for (int i = 0; i < count; ++i, at += pixelBytes) put(pixel(at));
    }
  }
  return image;
}

QImage DecodePicture(const std::string& extension, const std::string& bytes) {
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  // Recognised by content, whatever the extension; a DDS that fails to decode gives a null image
  // without trying other readers.
  if (vantor::IsDds(data, bytes.size())) {
    vantor::DdsPicture dds;
    std::string error;
    if (!vantor::DecodeDds(data, bytes.size(), &dds, &error)) return {};
    QImage image(dds.width, dds.height, QImage::Format_ARGB32);
    for (int y = 0; y < dds.height; ++y)
      std::copy_n(dds.argb.data() + size_t(y) * size_t(dds.width), dds.width,
                  reinterpret_cast<QRgb*>(image.scanLine(y)));
    return image;
  }
  QImage image = QImage::fromData(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
  // TGA has no leading signature to detect, so the extension decides, once Qt's readers have
  // failed.
  if (image.isNull() && extension == "tga") image = DecodeTga(bytes);
  return image;
}

Preview MakePreview(const std::string& extension, const std::string& bytes, uint64_t size) {
  Preview p;
  if (IsPictureExtension(extension) && bytes.size() == size) {
    p.picture = DecodePicture(extension, bytes);
    // A picture that will not decode falls through: a broken png may still show as text, a broken
    // bmp goes to hex.
    if (!p.picture.isNull()) {
      p.kind = Preview::Picture;
      p.text = QStringLiteral("%1 x %2, %3").arg(p.picture.width()).arg(p.picture.height()).arg(SizeText(size));
      return p;
    }
  }
  if (!IsExcludedFromText(extension) && size < kTextPreviewLimit && bytes.size() == size && LooksLikeText(bytes)) {
    p.kind = Preview::Text;
    p.text = BytesToText(bytes);
    return p;
  }
  p.kind = Preview::Hex;
  p.text = HexView(bytes, size);
  return p;
}

}  // namespace lodebox
