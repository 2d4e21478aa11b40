// An Extra object of the loaded libvantor.so, with the engine started (sound only) on a fresh
// application folder, so AppPath and the pi values are set as a game would have them.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "com.h"
#include "vantor.h"
#include "vantor_test_support.h"

class TempFolder {
 public:
  TempFolder() : dir_("kv-extra"), path_(dir_.str()) {}
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  kvtest::TempFolder dir_;
  std::string path_;
};

ComPtr<_Extra> NewExtra();
ComPtr<_Engine> NewEngine();
std::string ReadAll(const std::string& path);
void WriteAll(const std::string& path, const std::string& bytes);

class ExtraTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string App(const std::string& name) const { return app_ / name; }

  TempFolder app_;
  ComPtr<_Engine> engine_;
  ComPtr<_Extra> extra_;
};
