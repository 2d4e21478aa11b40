#include "extra_fixture.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "create.h"

namespace fs = std::filesystem;

TempFolder::TempFolder() {
  std::string tmpl = (fs::temp_directory_path() / "kv-extra-XXXXXX").string();
  path_ = mkdtemp(tmpl.data());
}

TempFolder::~TempFolder() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

std::string LibraryPath() {
  const char* bin = std::getenv("KV_BIN_DIR");
  return std::string(bin ? bin : ".") + "/libvantor.so";
}

ComPtr<_Extra> NewExtra() {
  ComPtr<_Extra> p;
  std::string err;
  HRESULT hr = com::CreateInstanceFrom(LibraryPath(), CLSID_Extra, IID__Extra, p.put_void(), &err);
  EXPECT_EQ(hr, S_OK) << err;
  return p;
}

ComPtr<_Engine> NewEngine() {
  ComPtr<_Engine> p;
  std::string err;
  HRESULT hr = com::CreateInstanceFrom(LibraryPath(), CLSID_Engine, IID__Engine, p.put_void(), &err);
  EXPECT_EQ(hr, S_OK) << err;
  return p;
}

std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

void WriteAll(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

void ExtraTest::SetUp() {
  engine_ = NewEngine();
  extra_ = NewExtra();
  ASSERT_TRUE(engine_ && extra_);
  int32_t window = 0;
  Bstr app(app_.path());
  VARIANT_BOOL started = VARIANT_FALSE;
  ASSERT_EQ(engine_->Vantor_Start_OnlySound(&window, app.ref(), &started), S_OK);
  ASSERT_EQ(started, VARIANT_TRUE);
}

void ExtraTest::TearDown() {
  extra_.reset();
  if (engine_) engine_->Vantor_Unload();
  engine_.reset();
}
