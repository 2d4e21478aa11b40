// MountArchive and UnmountArchive: the engine's face of the mount table (mount/mounts.h).
#include "engine_object.h"
#include "module.h"
#include "mount/mounts.h"

namespace vantor {

HRESULT EngineObject::MountArchive(BSTR Path, BSTR MountPoint, VARIANT_BOOL* result) {
  if (!result) return E_POINTER;
  *result = VARIANT_FALSE;
  const std::string given = BstrToString(Path);
  if (given.empty()) {
    WriteLog("Error in MountArchive : no archive named");
    return S_OK;
  }
  // A relative name is in the application folder (the user's copy first when installed).
  const std::string path = AppFile(given);
  std::string why, refused, note;
  if (!mount::Mount(path, BstrView(MountPoint), &why, &refused, &note)) {
    LogRefusal(refused);
    WriteLog("Error in MountArchive : " + why);
    return S_OK;
  }
  if (!note.empty()) WriteLog("MountArchive : " + note);
  *result = VARIANT_TRUE;
  return S_OK;
}

HRESULT EngineObject::UnmountArchive(BSTR Path, VARIANT_BOOL* result) {
  if (!result) return E_POINTER;
  const std::string given = BstrToString(Path);
  *result = !given.empty() && mount::Unmount(AppFile(given)) ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

}  // namespace vantor
