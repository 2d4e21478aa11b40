// What the engine's test programs share: classes of the built libvantor.so created as a program
// would, a temporary folder, whole-file reads, and starting an engine on a hidden window.
#pragma once

#include <gtest/gtest.h>

#include <SDL.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "com.h"
#include "create.h"
#include "system.h"
#include "vantor.h"

namespace kvtest {

// libvantor.so in the application folder the build fills (KV_BIN_DIR), else the working folder.
inline std::string VantorLibrary() {
  const char* bin = std::getenv("KV_BIN_DIR");
  return std::string(bin ? bin : ".") + "/libvantor.so";
}

// A failure to create fails the test; `out` is left as the loader left it.
inline void CreateVantorInto(const CLSID& clsid, const IID& iid, void** out) {
  std::string error;
  HRESULT hr = com::CreateInstanceFrom(VantorLibrary(), clsid, iid, out, &error);
  EXPECT_EQ(hr, S_OK) << error;
}

template <class T>
T* CreateVantor(const CLSID& clsid, const IID& iid) {
  T* p = nullptr;
  CreateVantorInto(clsid, iid, reinterpret_cast<void**>(&p));
  return p;
}

inline std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A fresh folder named `<prefix>-XXXXXX` under the system's temporary folder, removed with all
// it holds when the object goes.
class TempFolder {
 public:
  explicit TempFolder(const std::string& prefix) {
    std::string tmpl = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    path_ = mkdtemp(tmpl.data());
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

// Vantor_Start of `engine` (the COM interface or the in-process object) on `window`, the
// application folder `app`, asking for a `w` x `h` screen.
template <class E>
void StartEngine(E* engine, int32_t& window, const std::filesystem::path& app, float w, float h, bool fullScreen,
                 bool onTop, VARIANT_BOOL& started) {
  Bstr path(app.string());
  float sw = 0, sh = 0;
  VARIANT_BOOL fs = fullScreen ? VARIANT_TRUE : VARIANT_FALSE, top = onTop ? VARIANT_TRUE : VARIANT_FALSE;
  engine->Vantor_Start(&window, path.ref(), &w, &h, &fs, &sw, &sh, &top, &started);
}

// Unloads and releases `engine` (when there is one), then closes its window.
template <class E>
void StopEngine(E* engine, int32_t window) {
  if (engine) {
    engine->Vantor_Unload();
    engine->Release();
  }
  sys::DestroyAppWindow(window);
}

inline int32_t HiddenWindow(const char* title, int w, int h) {
  return sys::CreateAppWindow(title, w, h, SDL_WINDOW_HIDDEN);
}

}  // namespace kvtest
