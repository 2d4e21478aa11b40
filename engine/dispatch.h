// Reference counting and the IDispatch slots shared by the library's three classes.
#pragma once

#include <atomic>

#include "module.h"

namespace vantor {

template <class Interface, const IID& InterfaceId>
class DispatchObject : public Interface {
 public:
  DispatchObject() { ObjectCreated(); }
  virtual ~DispatchObject() { ObjectDestroyed(); }
  DispatchObject(const DispatchObject&) = delete;
  DispatchObject& operator=(const DispatchObject&) = delete;

  HRESULT QueryInterface(const IID& riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == InterfaceId) {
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
    if (pctinfo) *pctinfo = 0;
    return pctinfo ? S_OK : E_POINTER;
  }
  HRESULT GetTypeInfo(uint32_t, uint32_t, void** ppTInfo) override {
    if (ppTInfo) *ppTInfo = nullptr;
    return E_NOTIMPL;
  }
  HRESULT GetIDsOfNames(const IID&, char**, uint32_t, uint32_t, int32_t*) override { return E_NOTIMPL; }
  HRESULT Invoke(int32_t, const IID&, uint32_t, uint16_t, void*, VARIANT*, void*, uint32_t*) override {
    return E_NOTIMPL;
  }

 private:
  std::atomic<uint32_t> refs_{1};
};

}  // namespace vantor
