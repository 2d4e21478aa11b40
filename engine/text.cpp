// Bitmap text and system fonts.
#include "engine_object.h"

namespace vantor {

// Returns true and leaves the error string alone, so this version reports no failure; the drawing
// and font methods below ignore their arguments and answer E_NOTIMPL.
bool EngineObject::LoadFontMetrics(std::string*) { return true; }
void EngineObject::ReleaseFonts() {}

HRESULT EngineObject::DrawText(Texture**, BSTR*, float*, float*, float*, float*, int16_t*, float*, float*, float*) {
  return E_NOTIMPL;
}
HRESULT EngineObject::CreateFont(BSTR*, BSTR*, int16_t*, VARIANT_BOOL*, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT EngineObject::DrawFont(BSTR, float, float, float, float, BSTR, int32_t*, int32_t*) { return E_NOTIMPL; }

}  // namespace vantor
