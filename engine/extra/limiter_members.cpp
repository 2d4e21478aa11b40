/*
 * Gives callers access to the process-wide limiter state: the getters report what the frame wait
 * recorded there, SetFPSLimit only stores a rate without waiting, and Sleep leaves that state
 * alone.
 */
#include "extra/object.h"
#include "extra/limiter.h"
#include "system.h"

namespace vantor {

HRESULT ExtraObject::get_GetFpsTooMuch(VARIANT* result) {
  if (!result) return E_POINTER;
  VariantClear(result);
  *result = VariantFromI4(Limiter().WaitPasses);
  return S_OK;
}

HRESULT ExtraObject::get_GetFps(VARIANT* result) {
  if (!result) return E_POINTER;
  VariantClear(result);
  *result = VariantFromI4(Limiter().CurrentFps);
  return S_OK;
}

HRESULT ExtraObject::SetFPSLimit(int16_t* intFPS) {
  Limiter().FpsLimit = intFPS ? *intFPS : 50;
  return S_OK;
}

HRESULT ExtraObject::Sleep(int32_t* Milliseconds) {
  int32_t ms = Milliseconds ? *Milliseconds : 0;
  // Negative times must be stopped here, as the unsigned cast would turn -1 into about 49 days.
  if (ms > 0) sys::Sleep(static_cast<uint32_t>(ms));
  return S_OK;
}

}  // namespace vantor
