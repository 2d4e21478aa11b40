// Keyboard and mouse.
#include "engine_object.h"

namespace vantor {

// Input members that do no work: set-up and release are empty, and the four reads ignore their
// first argument, store VARIANT_FALSE where a result pointer is given and return E_NOTIMPL.
void EngineObject::Initilize_DxInput() {}
void EngineObject::ReleaseInput() {}

HRESULT EngineObject::GetKeyDown(int32_t*, VARIANT_BOOL* result) { if (result) *result = VARIANT_FALSE; return E_NOTIMPL; }
HRESULT EngineObject::GetKeyUp(int32_t*, VARIANT_BOOL* result) { if (result) *result = VARIANT_FALSE; return E_NOTIMPL; }
HRESULT EngineObject::GetKeyPressed(int32_t*, VARIANT_BOOL* result) { if (result) *result = VARIANT_FALSE; return E_NOTIMPL; }
HRESULT EngineObject::GetMouseState(Mouse*, VARIANT_BOOL* result) { if (result) *result = VARIANT_FALSE; return E_NOTIMPL; }

}  // namespace vantor
