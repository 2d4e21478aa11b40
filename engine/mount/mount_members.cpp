// MountArchive and UnmountArchive.
#include "engine_object.h"

namespace vantor {

HRESULT EngineObject::MountArchive(BSTR, BSTR, VARIANT_BOOL* result) {
  if (result) *result = VARIANT_FALSE;
  return E_NOTIMPL;
}
HRESULT EngineObject::UnmountArchive(BSTR, VARIANT_BOOL* result) {
  if (result) *result = VARIANT_FALSE;
  return E_NOTIMPL;
}

}  // namespace vantor
