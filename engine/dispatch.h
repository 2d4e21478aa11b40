// Reference counting and the IDispatch slots shared by the library's three classes. Late binding
// (GetIDsOfNames, Invoke) is driven by the same member lists that declare the vtables
// (vantor_members.h), so a member called by name is the member called by slot.
#pragma once

#include <atomic>

#include "module.h"
#include "typeinfo.h"
#include "variant_check.h"

namespace vantor {

namespace dispatch {

struct Table;  // one interface's members, built from its member list (dispatch.cpp)
template <class Interface>
const Table& TableFor();
template <>
const Table& TableFor<_Engine>();
template <>
const Table& TableFor<_Extra>();
template <>
const Table& TableFor<_MP3Player>();
template <>
const Table& TableFor<_Engine2>();  // _Engine's members, then _Engine2's
template <>
const Table& TableFor<_MP3Player2>();

// A new description of the interface (an ITypeInfo with one reference): every member with its
// kind, slot, parameter names, types and defaults.
HRESULT NewTypeInfo(const Table& table, void** info);

HRESULT GetIDsOfNames(const Table& table, const IID& riid, char** names, uint32_t cNames, DISPID* dispIds);
HRESULT Invoke(const Table& table, IDispatch* self, DISPID dispId, const IID& riid, uint16_t flags,
               DISPPARAMS* params, VARIANT* result, uint32_t* argErr);

}  // namespace dispatch

// An object of one interface; `OlderId` names the interface it extends (same vtable, fewer
// slots), which QueryInterface answers with the same pointer.
template <class Interface, const IID& InterfaceId, const IID& OlderId = InterfaceId>
class DispatchObject : public Interface {
 public:
  DispatchObject() { ObjectCreated(); }
  virtual ~DispatchObject() { ObjectDestroyed(); }
  DispatchObject(const DispatchObject&) = delete;
  DispatchObject& operator=(const DispatchObject&) = delete;

  HRESULT QueryInterface(const IID& riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (IsNullRef(&riid)) {
      *ppv = nullptr;
      return E_POINTER;
    }
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == InterfaceId || riid == OlderId) {
      *ppv = static_cast<Interface*>(this);
      this->AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  uint32_t AddRef() override { return ++refs_; }
  uint32_t Release() override {
    uint32_t left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT GetTypeInfoCount(uint32_t* pctinfo) override {
    if (pctinfo) *pctinfo = 1;
    return pctinfo ? S_OK : E_POINTER;
  }
  HRESULT GetTypeInfo(uint32_t index, uint32_t, void** ppTInfo) override {
    if (!ppTInfo) return E_POINTER;
    *ppTInfo = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    return dispatch::NewTypeInfo(dispatch::TableFor<Interface>(), ppTInfo);
  }
  HRESULT GetIDsOfNames(const IID& riid, char** names, uint32_t cNames, uint32_t, DISPID* dispIds) override {
    return dispatch::GetIDsOfNames(dispatch::TableFor<Interface>(), riid, names, cNames, dispIds);
  }
  HRESULT Invoke(DISPID dispId, const IID& riid, uint32_t, uint16_t flags, DISPPARAMS* params, VARIANT* result,
                 void*, uint32_t* argErr) override {
    return dispatch::Invoke(dispatch::TableFor<Interface>(), static_cast<Interface*>(this), dispId, riid, flags,
                            params, result, argErr);
  }

 private:
  std::atomic<uint32_t> refs_{1};
};

}  // namespace vantor
