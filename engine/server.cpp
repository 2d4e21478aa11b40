// The in-process server: class objects, registration and the four exported entry points.
#include <dlfcn.h>

#include <atomic>

#include "create.h"
#include "engine_object.h"
#include "extra/object.h"
#include "music/music.h"
#include "variant_check.h"

namespace vantor {
namespace {

// LockServer holds, kept apart from object lifetimes; DllCanUnloadNow needs this and LiveObjects
// both at zero before it answers S_OK.
std::atomic<long> g_locks{0};

// The object from create comes with a reference that CreateInstance gives up after its query.
struct ClassInfo {
  const CLSID* clsid;
  const char* name;
  IUnknown* (*create)();
};

// Class lookup, registration and unregistration all walk this table. Its static lifetime lets a
// ClassFactory keep a plain reference to its row.
const ClassInfo kClasses[] = {
    {&CLSID_Engine, "Vantor_0923.Engine", [] { return static_cast<IUnknown*>(new EngineObject()); }},
    {&CLSID_Extra, "Vantor_0923.Extra", [] { return static_cast<IUnknown*>(new ExtraObject()); }},
    {&CLSID_MP3Player, "Vantor_0923.MP3Player", [] { return static_cast<IUnknown*>(NewMP3Player()); }},
};

class ClassFactory final : public IClassFactory {
 public:
  explicit ClassFactory(const ClassInfo& info) : info_(info) { ObjectCreated(); }
  HRESULT QueryInterface(const IID& riid, void** ppv) override {
    if (!ppv) return E_POINTER;
  if (IsNullRef(&riid)) {
    *ppv = nullptr;
    return E_POINTER;
  }
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
      *ppv = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  uint32_t AddRef() override { return ++refs_; }
  uint32_t Release() override {
    // The count is copied out first because refs_ is gone once the object deletes itself.
    uint32_t left = --refs_;
    if (left == 0) { ObjectDestroyed(); delete this; }
    return left;
  }
  HRESULT CreateInstance(IUnknown* outer, const IID& riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    IUnknown* obj = info_.create();
    if (!obj) return E_OUTOFMEMORY;
    HRESULT hr = obj->QueryInterface(riid, ppv);
    // Drops the creation reference: after a successful query the caller's reference remains, and
    // after a failed one nothing keeps the new object.
    obj->Release();
    return hr;
  }
  HRESULT LockServer(int32_t lock) override {
    g_locks += lock ? 1 : -1;
    return S_OK;
  }

 private:
  const ClassInfo& info_;
  std::atomic<uint32_t> refs_{1};
};

// dladdr looks up the library that contains DllGetClassObject, so the path is this library's own
// and not the host program's. An empty result makes DllRegisterServer fail.
std::string LibraryPath() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&DllGetClassObject), &info) && info.dli_fname) return info.dli_fname;
  return {};
}

}  // namespace
}  // namespace vantor

using namespace vantor;

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(const CLSID& rclsid, const IID& riid,
                                                                          void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsNullRef(&rclsid) || IsNullRef(&riid)) return E_POINTER;
  for (const auto& c : kClasses) {
    if (*c.clsid == rclsid) {
      // Starts at one reference; a successful query makes it two and the Release below leaves the
      // caller's one. An unsupported riid leaves zero, which deletes the factory.
      auto* f = new ClassFactory(c);
      HRESULT hr = f->QueryInterface(riid, ppv);
      f->Release();
      return hr;
    }
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
  return (LiveObjects() == 0 && g_locks == 0) ? S_OK : S_FALSE;
}

extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer() {
  std::string path = LibraryPath();
  if (path.empty()) return E_FAIL;
  for (const auto& c : kClasses)
    if (!com::RegisterClass(*c.clsid, c.name, path)) return E_FAIL;
  return S_OK;
}

extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer() {
  // A failed class doesn't stop the loop: the remaining ones are still unregistered, and the
  // failure is reported at the end.
  HRESULT hr = S_OK;
  for (const auto& c : kClasses)
    if (!com::UnregisterClass(*c.clsid)) hr = E_FAIL;
  return hr;
}
