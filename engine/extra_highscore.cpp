// High scores.
#include "extra_object.h"

namespace vantor {

// These members do not call the table procedures: each returns E_NOTIMPL at once, no score is
// entered or read, and the position and score arguments stay as passed.
HRESULT ExtraObject::HighScore_Create(BSTR*, int16_t*, int16_t*, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT ExtraObject::HighScore_NewScore(float*, BSTR*, SAFEARRAY**, int16_t*) { return E_NOTIMPL; }
HRESULT ExtraObject::HighScore_CheckPos(float*, int16_t*) { return E_NOTIMPL; }
HRESULT ExtraObject::HighScore_GetScore(int16_t*, float*) { return E_NOTIMPL; }
HRESULT ExtraObject::HighScore_GetName(int16_t*, BSTR*) { return E_NOTIMPL; }
HRESULT ExtraObject::HighScore_GetValue(int16_t*, int16_t*, VARIANT*) { return E_NOTIMPL; }

}  // namespace vantor
