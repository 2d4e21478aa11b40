// Creates the engine's classes from the built libvantor.so, as a program would, with the
// application folder in a fresh temporary directory.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "create.h"
#include "system.h"
#include "vantor.h"

inline std::string VantorLibrary() {
  const char* bin = std::getenv("KV_BIN_DIR");
  return std::string(bin ? bin : ".") + "/libvantor.so";
}

template <class T>
T* CreateVantor(const CLSID& clsid, const IID& iid) {
  T* p = nullptr;
  std::string error;
  HRESULT hr = com::CreateInstanceFrom(VantorLibrary(), clsid, iid, reinterpret_cast<void**>(&p), &error);
  EXPECT_EQ(hr, S_OK) << error;
  return p;
}

inline std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vantor-XXXXXX").string();
    path_ = mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

// Starts one Engine on a fresh window; the log lands in the temporary folder.
struct StartedEngine {
  TempDir dir;
  int32_t window = 0;
  _Engine* engine = nullptr;
  VARIANT_BOOL started = VARIANT_FALSE;

  explicit StartedEngine(bool fullScreen = false) {
    window = sys::CreateAppWindow("test", 250, 189, SDL_WINDOW_HIDDEN);
    engine = CreateVantor<_Engine>(CLSID_Engine, IID__Engine);
    Bstr path(dir.str());
    float w = 800, h = 600, sw = 0, sh = 0;
    VARIANT_BOOL fs = fullScreen ? VARIANT_TRUE : VARIANT_FALSE, top = VARIANT_TRUE;
    if (engine) engine->Vantor_Start(&window, path.ref(), &w, &h, &fs, &sw, &sh, &top, &started);
  }
  ~StartedEngine() {
    if (engine) {
      engine->Vantor_Unload();
      engine->Release();
    }
    sys::DestroyAppWindow(window);
  }
  std::string Log() const { return ReadFile(dir.path() / "log.txt"); }
};
