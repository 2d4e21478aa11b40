// MountArchive, UnmountArchive and SetLoop through libvantor.so as a program reaches them: the
// C++ layer (by slot) and IDispatch (by name, with the optional mount point left out). The
// mounts belong to the process: an Extra object reads what an Engine object mounted.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <vantor/vantor.hpp>

#include "mount_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace mounttest;

// Gives each fixture its own directory on disk and deletes it with everything in it when the
// object goes, so no files carry over between tests.
struct TempDir {
  fs::path path;
  TempDir() {
    std::string t = (fs::temp_directory_path() / "vantor-mount-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the buffer it is given, hence the writable local string
    // rather than a literal.
    path = mkdtemp(t.data());
  }
  ~TempDir() { fs::remove_all(path); }
};

// A call by name; `args` in the order a caller writes them. The result's text ("" for none),
// or "hr=<status>" for a failed call.
std::string CallByName(IDispatch* d, const char* name, std::vector<VARIANT> args) {
  char* names[] = {const_cast<char*>(name)};
  DISPID id = 0;
  HRESULT hr = d->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
  if (hr != S_OK) return "hr=" + std::to_string(hr);
  // DISPPARAMS takes its arguments last first: a caller's {"data.pak", "conf"} is passed as
  // {"conf", "data.pak"}. These are bitwise copies that share their strings with `args`.
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  DISPPARAMS dp{reversed.data(), nullptr, static_cast<uint32_t>(reversed.size()), 0};
  VARIANT result;
  VariantInit(&result);
  hr = d->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &dp, &result, nullptr, nullptr);
  // Clears through `args` alone, and only after Invoke: `reversed` points at the same strings, so
  // clearing both would free them twice.
  for (VARIANT& v : args) VariantClear(&v);
  std::string text;
  if (FAILED(hr)) text = "hr=" + std::to_string(hr);
  else if (result.vt == VT_BOOL) text = result.boolVal ? "true" : "false";
  else if (result.vt != VT_EMPTY) VariantToString(result, &text);
  VariantClear(&result);
  return text;
}

class MountMembers : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(engine.Vantor_Start_OnlySound(0, dir.path.string()));
    // The same INI key exists in the archive and on disk with different values, so the value read
    // back tells which of the two answered.
    Spit(dir.path / "data.pak", ArchiveOf({{"conf\\game.ini", Ini("s", "v", "mounted")}}));
    Spit(dir.path / "conf" / "game.ini", Ini("s", "v", "disk"));
  }
  void TearDown() override {
    // Mounts outlive the objects, so one left behind would reach the next test. The result is
    // ignored because a test may already have unmounted the archive, which returns false.
    engine.UnmountArchive("data.pak");
    engine.Vantor_Unload();
  }
  std::string Log() const { return Slurp(dir.path / "log.txt"); }

  // Declared first and so destroyed last, after the engine and extra objects that work in it.
  TempDir dir;
  vantor::Engine engine;
  vantor::Extra extra;
};

TEST_F(MountMembers, CppLayerMountsForEveryObjectOfTheProcess) {
  EXPECT_EQ(extra.INIRead("s", "v", "conf/game.ini"), "disk");
  ASSERT_TRUE(engine.MountArchive("data.pak"));
  EXPECT_EQ(extra.INIRead("s", "v", "conf/game.ini"), "mounted");
  vantor::Extra another;
  EXPECT_EQ(another.INIRead("s", "v", "CONF\\GAME.INI"), "mounted");
  // The archive now answers under pak/ only, so conf/game.ini comes from disk again.
  ASSERT_TRUE(engine.MountArchive("data.pak", "pak"));  // again: only its mount point changes
  EXPECT_EQ(extra.INIRead("s", "v", "conf/game.ini"), "disk");
  EXPECT_EQ(extra.INIRead("s", "v", "pak/conf/game.ini"), "mounted");
  EXPECT_FALSE(engine.MountArchive("missing.pak"));
  EXPECT_NE(Log().find("Error in MountArchive : "), std::string::npos) << Log();
  EXPECT_TRUE(engine.UnmountArchive("data.pak"));
  EXPECT_FALSE(engine.UnmountArchive("data.pak"));
  // Empty rather than "disk", since no pak directory exists on disk to fall back to.
  EXPECT_EQ(extra.INIRead("s", "v", "pak/conf/game.ini"), "");
  // Writes go to disk while mounted; reads keep coming from the archive.
  ASSERT_TRUE(engine.MountArchive("data.pak"));
  EXPECT_TRUE(extra.INIWrite("s", "v", "written", "conf/game.ini"));
  EXPECT_EQ(extra.INIRead("s", "v", "conf/game.ini"), "mounted");
  EXPECT_NE(Slurp(dir.path / "conf" / "game.ini").find("v=written"), std::string::npos);
}

TEST_F(MountMembers, ByNameWithTheMountPointLeftOutOrGiven) {
  ComPtr<IDispatch> byName = vantor::CreateInstance<IDispatch>(CLSID_Engine, IID_IDispatch);
  ComPtr<IDispatch> extraByName = vantor::CreateInstance<IDispatch>(CLSID_Extra, IID_IDispatch);
  ComPtr<IDispatch> musicByName = vantor::CreateInstance<IDispatch>(CLSID_MP3Player, IID_IDispatch);
  auto read = [&](const char* file) {
    return CallByName(extraByName.get(), "INIRead",
                      {VariantFromString("s"), VariantFromString("v"), VariantFromString(file)});
  };
  // One call and the state expected after it. The rows run in order against the same process-wide
  // mounts, so each depends on those before it.
  struct Step {
    IDispatch* object;
    const char* member;
    std::vector<std::string> args;
    const char* result;
    const char* reads;  // INIRead of "conf/game.ini" afterwards
  };
  // Mounted at "conf", the archive's entry becomes conf/conf/game.ini, which leaves conf/game.ini
  // to the disk. The failed mount changes nothing, and an explicit "" acts like the omitted
  // argument. SetLoop returns no value, hence "", and takes its flag as text.
  const Step steps[] = {
      {byName.get(), "mountarchive", {"data.pak"}, "true", "mounted"},
      {byName.get(), "UNMOUNTARCHIVE", {"data.pak"}, "true", "disk"},
      {byName.get(), "UnmountArchive", {"data.pak"}, "false", "disk"},
      {byName.get(), "MountArchive", {"data.pak", "conf"}, "true", "disk"},
      {byName.get(), "MountArchive", {"nothing.pak", ""}, "false", "disk"},
      {byName.get(), "MountArchive", {"data.pak", ""}, "true", "mounted"},
      {musicByName.get(), "SetLoop", {"-1"}, "", "mounted"},
      {musicByName.get(), "setloop", {"0"}, "", "mounted"},
  };
  for (const Step& s : steps) {
    std::vector<VARIANT> args;
    // Built anew for each step, because CallByName frees the strings they hold.
    for (const std::string& a : s.args) args.push_back(VariantFromString(a));
    EXPECT_EQ(CallByName(s.object, s.member, args), s.result) << s.member;
    EXPECT_EQ(read("conf/game.ini"), s.reads) << s.member;
  }
  // The earlier "conf" mount was moved by the later one, not kept beside it.
  EXPECT_EQ(read("conf/conf/game.ini"), "");
  // Too few arguments.
  EXPECT_EQ(CallByName(byName.get(), "MountArchive", {}), "hr=" + std::to_string(DISP_E_BADPARAMCOUNT));
}

}  // namespace
