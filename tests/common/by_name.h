// Calls by name (IDispatch::GetIDsOfNames and Invoke) as an automation caller makes them.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "com.h"

namespace kvtest {

constexpr uint16_t kCall = DISPATCH_METHOD | DISPATCH_PROPERTYGET;

// Arguments in the order a caller writes them; owned, cleared at the end.
class Args {
 public:
  Args() = default;
  Args(std::initializer_list<VARIANT> list) : v_(list) {}
  Args(const Args&) = delete;
  ~Args() {
    for (VARIANT& v : v_) VariantClear(&v);
  }
  Args& operator<<(const VARIANT& v) {
    v_.push_back(v);
    return *this;
  }
  size_t size() const { return v_.size(); }
  // rgvarg holds them last to first.
  DISPPARAMS Params(std::vector<VARIANT>& store, std::vector<DISPID>* named = nullptr) const {
    store.assign(v_.rbegin(), v_.rend());
    DISPPARAMS dp{store.data(), nullptr, static_cast<uint32_t>(store.size()), 0};
    if (named && !named->empty()) {
      dp.rgdispidNamedArgs = named->data();
      dp.cNamedArgs = static_cast<uint32_t>(named->size());
    }
    return dp;
  }

 private:
  std::vector<VARIANT> v_;
};

inline DISPID IdOf(IDispatch* d, const char* name) {
  char* names[] = {const_cast<char*>(name)};
  DISPID id = 0;
  EXPECT_EQ(d->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK) << name;
  return id;
}

inline HRESULT CallByName(IDispatch* d, const char* name, const Args& args, VARIANT* result, uint16_t flags = kCall,
                          uint32_t* argErr = nullptr) {
  std::vector<VARIANT> store;
  DISPPARAMS dp = args.Params(store);
  return d->Invoke(IdOf(d, name), IID_NULL, 0, flags, &dp, result, nullptr, argErr);
}

}  // namespace kvtest
