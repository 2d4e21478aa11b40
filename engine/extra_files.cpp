// Files, folders, web and log helpers.
#include "extra_object.h"

namespace vantor {

// Each member in this file returns E_NOTIMPL and reads or writes none of its arguments. Out
// parameters keep whatever the caller put there, so the HRESULT has to be tested before a result
// is used.
HRESULT ExtraObject::FilesInFolder(BSTR, VARIANT_BOOL*, VARIANT_BOOL*, SAFEARRAY**) { return E_NOTIMPL; }
HRESULT ExtraObject::AddItem2Array1D(VARIANT*, VARIANT) { return E_NOTIMPL; }
HRESULT ExtraObject::GetFileExt(BSTR, BSTR*) { return E_NOTIMPL; }
HRESULT ExtraObject::GetFileShortName(BSTR, BSTR*) { return E_NOTIMPL; }
HRESULT ExtraObject::OpenWebsite(BSTR*, VARIANT*) { return E_NOTIMPL; }
HRESULT ExtraObject::DownloadFile(BSTR, BSTR, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT ExtraObject::IsOnline(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT ExtraObject::SaveLog(BSTR*, BSTR*) { return E_NOTIMPL; }
HRESULT ExtraObject::FileExists(BSTR*, VARIANT_BOOL*) { return E_NOTIMPL; }

}  // namespace vantor
