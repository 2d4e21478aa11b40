// The binary interface: entry points, class and interface ids, slot order, registration.
#include <dlfcn.h>

#include "engine_fixture.h"

namespace {

using GetClassObjectFn = HRESULT (*)(const CLSID&, const IID&, void**);

// Opened on first use and kept for the whole run, so function pointers taken from it stay valid
// from test to test. A failed load stays null as well, because the static is set only once.
void* Library() {
  static void* lib = dlopen(VantorLibrary().c_str(), RTLD_NOW);
  return lib;
}

// Fn must match the exported function's real signature, as the cast checks nothing. A missing
// export gives null.
template <class Fn>
Fn Export(const char* name) {
  return reinterpret_cast<Fn>(dlsym(Library(), name));
}

// Calls slot `index` of an interface through its raw vtable, as a caller in another language would.
template <class... Args>
HRESULT CallSlot(void* object, int index, Args... args) {
  using Fn = HRESULT (*)(void*, Args...);
  // An interface pointer points at the object's vtable pointer, and each slot takes the object as
  // its first argument. Args are deduced from the call and never converted to the slot's parameter
  // types, so callers must pass the exact types, hence the VARIANT_BOOL casts below.
  void** vtable = *static_cast<void***>(object);
  return reinterpret_cast<Fn>(vtable[index])(object, args...);
}

constexpr int kFirstMember = 7;  // after IUnknown's three and IDispatch's four slots

TEST(Server, ExportsTheFourEntryPoints) {
  ASSERT_NE(Library(), nullptr) << dlerror();
  for (const char* name : {"DllGetClassObject", "DllCanUnloadNow", "DllRegisterServer", "DllUnregisterServer"})
    EXPECT_NE(dlsym(Library(), name), nullptr) << name;
}

TEST(Server, CreatesEachClassThroughItsClassObject) {
  auto getClassObject = Export<GetClassObjectFn>("DllGetClassObject");
  ASSERT_NE(getClassObject, nullptr);
  struct Row { CLSID clsid; IID iid; };
  // Each class goes the full way from class object to instance to IDispatch.
  for (const Row& row : {Row{CLSID_Engine, IID__Engine}, Row{CLSID_Extra, IID__Extra}, Row{CLSID_MP3Player, IID__MP3Player}}) {
    IClassFactory* factory = nullptr;
    ASSERT_EQ(getClassObject(row.clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    IUnknown* object = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, row.iid, reinterpret_cast<void**>(&object)), S_OK);
    IDispatch* dispatch = nullptr;
    EXPECT_EQ(object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
    dispatch->Release();
    IUnknown* other = nullptr;
    // The instance must not answer for its factory's interface; the two are separate objects.
    EXPECT_EQ(object->QueryInterface(IID_IClassFactory, reinterpret_cast<void**>(&other)), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    object->Release();
    factory->Release();
  }
}

TEST(Server, UnknownClassAndMissingLibraryGiveClearErrors) {
  auto getClassObject = Export<GetClassObjectFn>("DllGetClassObject");
  void* p = reinterpret_cast<void*>(1);
  // An interface id serves as a well-formed id that names no class. The non-null start value of p
  // shows that failure clears the output.
  EXPECT_EQ(getClassObject(IID__Engine, IID_IClassFactory, &p), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(p, nullptr);

  std::string error;
  EXPECT_EQ(com::CreateInstanceFrom("/nonexistent/libvantor.so", CLSID_Engine, IID__Engine, &p, &error),
            REGDB_E_CLASSNOTREG);
  // The error text must name the path that was tried.
  EXPECT_NE(error.find("/nonexistent/libvantor.so"), std::string::npos) << error;
  EXPECT_EQ(p, nullptr);
}

TEST(Server, VersionIsSlot31OfEngine) {
  _Engine* engine = CreateVantor<_Engine>(CLSID_Engine, IID__Engine);
  ASSERT_NE(engine, nullptr);
  VARIANT v;
  VariantInit(&v);
  // 7 + 24 = 31, the slot in the test's name. The text comes back as a BSTR inside the VARIANT,
  // which VariantClear frees after the comparison.
  ASSERT_EQ(CallSlot(engine, kFirstMember + 24, &v), S_OK);
  ASSERT_EQ(v.vt, VT_BSTR);
  EXPECT_EQ(BstrToString(v.bstrVal), "Vantor Engine v0.9.23");
  VariantClear(&v);

  // DebugMode read/write are the first two members, SetDebugMode the 26th.
  VARIANT_BOOL flag = 0;
  // Writes through slot 8 and reads back through slot 7. Slot 32 then has to change the same
  // state, which the second read shows.
  ASSERT_EQ(CallSlot(engine, kFirstMember + 1, static_cast<VARIANT_BOOL>(VARIANT_TRUE)), S_OK);
  ASSERT_EQ(CallSlot(engine, kFirstMember + 0, &flag), S_OK);
  EXPECT_EQ(flag, VARIANT_TRUE);
  ASSERT_EQ(CallSlot(engine, kFirstMember + 25, static_cast<VARIANT_BOOL>(VARIANT_FALSE)), S_OK);
  ASSERT_EQ(CallSlot(engine, kFirstMember + 0, &flag), S_OK);
  EXPECT_EQ(flag, VARIANT_FALSE);
  engine->Release();
}

TEST(Server, ExtraLimiterMembersSitAtTheirSlots) {
  _Extra* extra = CreateVantor<_Extra>(CLSID_Extra, IID__Extra);
  ASSERT_NE(extra, nullptr);
  // SetFPSLimit is member 23 (0-based 22); GetFps member 22 (0-based 21).
  int16_t fps = 49;
  // The limit is passed by address, so the slot receives an int16_t pointer.
  ASSERT_EQ(CallSlot(extra, kFirstMember + 22, &fps), S_OK);
  VARIANT v;
  VariantInit(&v);
  ASSERT_EQ(CallSlot(extra, kFirstMember + 21, &v), S_OK);
  // A VT_I4 value owns no memory, so this VARIANT needs no VariantClear.
  EXPECT_EQ(v.vt, VT_I4);
  extra->Release();
}

TEST(Server, RegistrationWritesAndRemovesTheClassRegistry) {
  TempDir home;
  // Set before registering, so that the entries go to the temporary folder and not to the user's
  // own data.
  setenv("XDG_DATA_HOME", home.str().c_str(), 1);
  auto reg = Export<HRESULT (*)()>("DllRegisterServer");
  auto unreg = Export<HRESULT (*)()>("DllUnregisterServer");
  ASSERT_EQ(reg(), S_OK);
  std::string lib = com::RegisteredLibrary(CLSID_Extra);
  // Compares the files themselves, so a different spelling of the same path passes.
  EXPECT_TRUE(std::filesystem::equivalent(lib, VantorLibrary())) << lib;

  // A registered class is created through the registry.
  _Extra* extra = nullptr;
  std::string error;
  // No library path is given here, so creation depends on the entry just written.
  ASSERT_EQ(com::CreateInstance(CLSID_Extra, IID__Extra, reinterpret_cast<void**>(&extra), &error), S_OK) << error;
  extra->Release();

  ASSERT_EQ(unreg(), S_OK);
  // An empty path means that no library is registered for the class.
  EXPECT_EQ(com::RegisteredLibrary(CLSID_Extra), "");
  unsetenv("XDG_DATA_HOME");
}

TEST(Server, CanUnloadOnlyWithoutLiveObjects) {
  auto canUnload = Export<HRESULT (*)()>("DllCanUnloadNow");
  _Extra* extra = CreateVantor<_Extra>(CLSID_Extra, IID__Extra);
  // S_FALSE is also a success code, so the exact value is compared. The S_OK below needs every
  // object made earlier in the process to have been released too.
  EXPECT_EQ(canUnload(), S_FALSE);
  extra->Release();
  EXPECT_EQ(canUnload(), S_OK);
}

}  // namespace
