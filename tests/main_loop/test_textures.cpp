// Every picture of the game's table loads through the real engine without a log line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "create.h"
#include "engine_api.h"
#include "load.h"
#include "state.h"
#include "steps.h"
#include "system.h"

namespace {

// Starts a real engine in a temporary application folder, loads the whole picture table through
// it, and checks both the slots and the engine's log. ReadAll fetches that log as one string, so
// anything appended during loading shows up as a failure. The engine objects are installed before
// the eng calls that use them and taken out again before they are released.
std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(GameTextures, AllLoadThroughTheEngineSilently) {
  const std::string bin = std::getenv("KV_BIN_DIR");
  ASSERT_TRUE(std::filesystem::exists(bin + "/textures/car1.dds")) << "the build draws the pictures";

  // An application folder of its own that sees the built pictures.
  std::string tmpl = (std::filesystem::temp_directory_path() / "karvola-tex-XXXXXX").string();
  // mkdtemp writes the final name over the XXXXXX in tmpl itself, so it needs the string's own
  // writable buffer.
  std::filesystem::path app = mkdtemp(tmpl.data());
  std::filesystem::create_directory_symlink(bin + "/textures", app / "textures");

  _Engine* engine = nullptr;
  _Extra* extra = nullptr;
  std::string error;
  ASSERT_EQ(com::CreateInstanceFrom(bin + "/libvantor.so", CLSID_Engine, IID__Engine, reinterpret_cast<void**>(&engine), &error), S_OK) << error;
  ASSERT_EQ(com::CreateInstanceFrom(bin + "/libvantor.so", CLSID_Extra, IID__Extra, reinterpret_cast<void**>(&extra), &error), S_OK) << error;
  SetEngineObjectsForTest(engine, extra);

  int32_t window = sys::CreateAppWindow("Karvola", 250, 189, SDL_WINDOW_HIDDEN);
  ASSERT_TRUE(eng::VantorStart(window, app.string(), false));
  // Whatever the start itself logged lies before this length, so only later text counts against
  // the pictures.
  size_t logAfterStart = ReadAll(app / "log.txt").size();

  LoadTextures();
  for (const TextureFile& t : TextureTable()) EXPECT_NE(*t.slot, nullptr) << t.file;
  std::string log = ReadAll(app / "log.txt");
  EXPECT_EQ(log.substr(logAfterStart), "") << "loading the pictures logged something";

  UnloadTextures();
  for (const TextureFile& t : TextureTable()) EXPECT_EQ(*t.slot, nullptr) << t.file;
  eng::VantorUnload();
  SetEngineObjectsForTest(nullptr, nullptr);
  engine->Release();
  extra->Release();
  sys::DestroyAppWindow(window);
  // The textures link is deleted without being followed, so the built pictures stay.
  std::filesystem::remove_all(app);
}

}  // namespace
