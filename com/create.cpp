/*
 * Finds the shared library that implements a class id, loads it and has the factory from its
 * DllGetClassObject make the object. The registry is a folder with one small text file per class,
 * named by the class id: RegisterClass writes it, RegisteredLibrary reads it back and
 * UnregisterClass deletes it. CreateInstance tries that entry first and turns to the default
 * library when the entry is missing or fails.
 */
#include "create.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace com {
namespace fs = std::filesystem;

namespace {
using GetClassObjectFn = HRESULT (*)(const CLSID&, const IID&, void**);

std::string ProgramFolder() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string(".") : exe.parent_path().string();
}

void SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
}
}  // namespace

std::string RegistryFolder() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // An empty variable counts as unset; otherwise the folder would become "/vantor-com" at the
  // root.
  if (xdg && *xdg) return std::string(xdg) + "/vantor-com";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/.local/share/vantor-com";
}

std::string RegisteredLibrary(const CLSID& clsid) {
  std::ifstream in(RegistryFolder() + "/" + GuidToString(clsid));
  std::string name, path;
  // Line one is the name, line two the path, in the order RegisterClass writes them; a file with
  // fewer lines counts as unregistered.
  if (!std::getline(in, name) || !std::getline(in, path)) return {};
  return path;
}

bool RegisterClass(const CLSID& clsid, const std::string& name, const std::string& libraryPath) {
  std::error_code ec;
  fs::create_directories(RegistryFolder(), ec);
  std::string file = RegistryFolder() + "/" + GuidToString(clsid);
  // Written aside and renamed into place, so a reader finds the old entry or the new one, not half
  // of one.
  std::string tmp = file + ".tmp";
  {
    std::ofstream out(tmp, std::ios::trunc);
    out << name << "\n" << libraryPath << "\n";
    if (!out.flush()) return false;
  }
  fs::rename(tmp, file, ec);
  return !ec;
}

bool UnregisterClass(const CLSID& clsid) {
  std::error_code ec;
  fs::remove(RegistryFolder() + "/" + GuidToString(clsid), ec);
  // Removing an entry that does not exist sets no error, so this returns true for a class that was
  // never registered.
  return !ec;
}

HRESULT CreateInstanceFrom(const std::string& libraryPath, const CLSID& clsid, const IID& iid, void** ppv,
                           std::string* error) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // The server stays loaded for the life of the process, as an in-process server does.
  void* lib = dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    // Read once and kept, because dlerror clears its message when called.
    const char* why = dlerror();
    SetError(error, "cannot load " + libraryPath + ": " + (why ? why : "unknown error"));
    return REGDB_E_CLASSNOTREG;
  }
  auto getClassObject = reinterpret_cast<GetClassObjectFn>(dlsym(lib, "DllGetClassObject"));
  if (!getClassObject) {
    SetError(error, libraryPath + " exports no DllGetClassObject");
    return REGDB_E_CLASSNOTREG;
  }
  IClassFactory* factory = nullptr;
  HRESULT hr = getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr) || !factory) {
    SetError(error, "class " + GuidToString(clsid) + " is not available in " + libraryPath);
    // A success status with a null factory must still come back as a failure.
    return FAILED(hr) ? hr : CLASS_E_CLASSNOTAVAILABLE;
  }
  hr = factory->CreateInstance(nullptr, iid, ppv);
  factory->Release();
  if (FAILED(hr)) SetError(error, "class " + GuidToString(clsid) + " does not offer interface " + GuidToString(iid));
  return hr;
}

HRESULT CreateInstance(const CLSID& clsid, const IID& iid, void** ppv, std::string* error) {
  std::string registered = RegisteredLibrary(clsid);
  if (!registered.empty() && fs::exists(registered)) {
    HRESULT hr = CreateInstanceFrom(registered, clsid, iid, ppv, error);
    if (SUCCEEDED(hr)) return hr;
  }
  std::string library = ProgramFolder() + "/libvantor.so";
#ifdef KV_ENGINE_FROM_BIN
  // An installed kit: the library where it was installed, relative to the program.
  std::error_code ec;
  if (!fs::exists(library, ec)) library = ProgramFolder() + "/" KV_ENGINE_FROM_BIN;
#endif
  return CreateInstanceFrom(library, clsid, iid, ppv, error);
}

}  // namespace com
