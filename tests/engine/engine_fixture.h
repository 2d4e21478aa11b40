// Creates the engine's classes from the built libvantor.so, as a program would, with the
// application folder in a fresh temporary directory.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "create.h"
#include "system.h"
#include "vantor.h"
#include "vantor_test_support.h"

using kvtest::CreateVantor;
using kvtest::ReadFile;
using kvtest::VantorLibrary;

class TempDir : public kvtest::TempFolder {
 public:
  TempDir() : kvtest::TempFolder("vantor") {}
};

// Starts one Engine on a fresh window; the log lands in the temporary folder.
struct StartedEngine {
  TempDir dir;
  int32_t window = 0;
  _Engine* engine = nullptr;
  VARIANT_BOOL started = VARIANT_FALSE;

  explicit StartedEngine(bool fullScreen = false) {
    window = kvtest::HiddenWindow("test", 250, 189);
    engine = CreateVantor<_Engine>(CLSID_Engine, IID__Engine);
    if (engine) kvtest::StartEngine(engine, window, dir.path(), 800, 600, fullScreen, true, started);
  }
  ~StartedEngine() { kvtest::StopEngine(engine, window); }
  std::string Log() const { return ReadFile(dir.path() / "log.txt"); }
};
