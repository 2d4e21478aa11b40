// Gamepads through SDL's game controllers.
#include "engine_object.h"

namespace vantor {

HRESULT EngineObject::GetPadCount(int32_t* result) {
  if (!result) return E_POINTER;
  *result = 0;
  return E_NOTIMPL;
}
HRESULT EngineObject::GetPadName(int32_t, BSTR* result) {
  if (!result) return E_POINTER;
  return E_NOTIMPL;
}
HRESULT EngineObject::GetPadButton(int32_t, int32_t, VARIANT_BOOL* result) {
  if (!result) return E_POINTER;
  *result = VARIANT_FALSE;
  return E_NOTIMPL;
}
HRESULT EngineObject::GetPadButtonPressed(int32_t, int32_t, VARIANT_BOOL* result) {
  if (!result) return E_POINTER;
  *result = VARIANT_FALSE;
  return E_NOTIMPL;
}
HRESULT EngineObject::GetPadAxis(int32_t, int32_t, float* result) {
  if (!result) return E_POINTER;
  *result = 0;
  return E_NOTIMPL;
}
HRESULT EngineObject::GetTextInput(BSTR* result) {
  if (!result) return E_POINTER;
  return E_NOTIMPL;
}
HRESULT EngineObject::SetFullScreen(VARIANT_BOOL, VARIANT_BOOL* result) {
  if (result) *result = VARIANT_FALSE;
  return E_NOTIMPL;
}
HRESULT EngineObject::IsFullScreen(VARIANT_BOOL* result) {
  if (!result) return E_POINTER;
  *result = VARIANT_FALSE;
  return E_NOTIMPL;
}

}  // namespace vantor
