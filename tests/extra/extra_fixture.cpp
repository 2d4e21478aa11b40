/*
 * Gives the tests their library objects and file access. SetUp must get both objects before it
 * starts the engine on app_, and a failed step ends it there.
 */
#include "extra_fixture.h"

#include <fstream>

ComPtr<_Extra> NewExtra() {
  ComPtr<_Extra> p;
  kvtest::CreateVantorInto(CLSID_Extra, IID__Extra, p.put_void());
  return p;
}

ComPtr<_Engine> NewEngine() {
  ComPtr<_Engine> p;
  kvtest::CreateVantorInto(CLSID_Engine, IID__Engine, p.put_void());
  return p;
}

std::string ReadAll(const std::string& path) { return kvtest::ReadFile(path); }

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
  // TearDown also runs after a failed SetUp, so engine_ may be null. Extra is released before the
  // unload.
  if (engine_) engine_->Vantor_Unload();
  engine_.reset();
}
