// INI files and the text scrambler.
#include "extra_object.h"

namespace vantor {

HRESULT ExtraObject::INIRead(BSTR, BSTR, BSTR, VARIANT_BOOL*, BSTR*) { return E_NOTIMPL; }
HRESULT ExtraObject::INIWrite(BSTR, BSTR, BSTR, VARIANT, VARIANT_BOOL*, int16_t*) { return E_NOTIMPL; }
HRESULT ExtraObject::EnDeCode(BSTR, uint8_t, BSTR*) { return E_NOTIMPL; }

}  // namespace vantor
