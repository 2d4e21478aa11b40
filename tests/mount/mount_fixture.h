// Archives and pictures made byte by byte for the mount tests (no engine code involved).
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace mounttest {

// Builds file contents as strings in memory, and writes or reads whole files. ArchiveOf joins
// named contents, such as those from Bmp and Ini, into one archive string that Spit can put on
// disk.
const std::string kSplit("`*[S-P-L-I-T]*`!"), kHere("`*[H-E-R-E]*`!");

using Entries = std::vector<std::pair<std::string, std::string>>;

// The archive format: each entry as SplitMarker, stored name, HereMarker, data.
inline std::string ArchiveOf(const Entries& entries) {
  std::string bytes;
  for (const auto& [name, data] : entries) bytes += kSplit + name + kHere + data;
  return bytes;
}

inline void Spit(const std::filesystem::path& p, const std::string& bytes) {
  // An ofstream makes no folders, so a path like cfg/game.ini needs its parent first.
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

inline std::string Slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// An uncompressed 24-bit BMP of one colour.
inline std::string Bmp(int w, int h, uint32_t rgb) {
  // Rows are padded to a multiple of 4 bytes: w = 3 has 9 bytes of pixels and takes 12.
  const int row = (w * 3 + 3) / 4 * 4;
  const uint32_t size = 54 + uint32_t(row * h);
  std::string b(size, '\0');
  // Stores v lowest byte first: 54 becomes 36 00 00 00 in hex.
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = char(v >> (8 * i));
  };
  auto put16 = [&](size_t at, uint16_t v) {
    b[at] = char(v);
    b[at + 1] = char(v >> 8);
  };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, size);
  // Pixels start after the 14-byte file header and the 40-byte info header.
  put32(10, 54);
  put32(14, 40);
  put32(18, uint32_t(w));
  put32(22, uint32_t(h));
  put16(26, 1);
  put16(28, 24);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      size_t at = 54 + size_t(y) * row + size_t(x) * 3;
      // The byte order is blue, green, red: 0xFF0000 is stored as 00 00 FF.
      b[at] = char(rgb);
      b[at + 1] = char(rgb >> 8);
      b[at + 2] = char(rgb >> 16);
    }
  return b;
}

inline std::string Ini(const std::string& section, const std::string& key, const std::string& value) {
  return "[" + section + "]\r\n" + key + "=" + value + "\r\n";
}

}  // namespace mounttest
