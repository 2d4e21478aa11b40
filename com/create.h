// Creating a class of an in-process server by its class id, as CoCreateInstance does:
// the per-user class registry first, then libvantor.so beside the calling program, then (in an
// installed kit) the engine library where it was installed, relative to the program.
#pragma once
#include <string>
#include "com.h"

namespace com {

// Where DllRegisterServer records classes: $XDG_DATA_HOME/vantor-com (or ~/.local/share/vantor-com).
std::string RegistryFolder();
// The library registered for a class id, or empty.
std::string RegisteredLibrary(const CLSID& clsid);
bool RegisterClass(const CLSID& clsid, const std::string& name, const std::string& libraryPath);
bool UnregisterClass(const CLSID& clsid);

// Creates the class and asks it for `iid`. On failure *ppv is null, the status is returned and
// `error` (when given) says why in words.
HRESULT CreateInstance(const CLSID& clsid, const IID& iid, void** ppv, std::string* error = nullptr);

// Same, with the server library named explicitly (tests, tools).
HRESULT CreateInstanceFrom(const std::string& libraryPath, const CLSID& clsid, const IID& iid, void** ppv,
                           std::string* error = nullptr);

}  // namespace com
