// Small helpers the archive tests share: whole-file reads and writes, a temporary folder.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "pak.h"

namespace paktest {

namespace fs = std::filesystem;

inline std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return "<missing>";
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void Spit(const fs::path& p, std::string_view bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

inline const std::string kSp("`*[S-P-L-I-T]*`!"), kHe("`*[H-E-R-E]*`!");

// An archive built by appends: SplitMarker name HereMarker data, for each.
inline std::string Appended(std::initializer_list<std::pair<std::string, std::string>> entries) {
  std::string bytes;
  for (const auto& [n, d] : entries) bytes += kSp + n + kHe + d;
  return bytes;
}

// A fresh folder removed with all it holds when the object goes.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "kv-pak-XXXXXX").string();
    path_ = ::mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Names of the files in a folder, hidden ones included.
inline std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> r;
  for (const auto& e : fs::directory_iterator(dir)) r.push_back(e.path().filename().string());
  std::sort(r.begin(), r.end());
  return r;
}

}  // namespace paktest
