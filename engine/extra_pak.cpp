// Archive operations on the one open archive of the process.
#include "extra_object.h"

namespace vantor {

// No archive is opened or changed by these members. Each returns E_NOTIMPL before looking at its
// arguments, so success flags and the file count are left unset and only the HRESULT carries
// information.
HRESULT ExtraObject::PAK_OpenPAK(BSTR, VARIANT_BOOL*, BSTR, BSTR, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT ExtraObject::ShowOpenDialog(BSTR, BSTR*, BSTR*) { return E_NOTIMPL; }
HRESULT ExtraObject::PAK_AddFile(BSTR, BSTR*, VARIANT_BOOL*, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT ExtraObject::PAK_ExtractFile(BSTR, BSTR, VARIANT_BOOL*, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT ExtraObject::PAK_ExtractAll(BSTR, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT ExtraObject::PAK_DeleteFile(BSTR, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT ExtraObject::PAK_FileCount(int16_t*) { return E_NOTIMPL; }

}  // namespace vantor
