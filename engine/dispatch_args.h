// Arguments of a call by name: each member parameter's C++ type has an adapter that reads its
// VARIANT (VariantChangeType, the one conversion), hands the member a value or a pointer, and
// afterwards writes an in-out value back through the caller's by-reference VARIANT or moves the
// result out. A pointer parameter whose VARIANT already refers to a variable of exactly its type
// gets that variable itself, as a caller binding by slot would pass it.
#pragma once

#include <cstring>
#include <string>
#include <type_traits>

#include "vantor.h"
#include "variant_check.h"

namespace vantor::dispatch {

// What the member list says about one parameter.
struct ParamInfo {
  bool flag = false;    // VARIANT_BOOL (a boolean, not a 16-bit number)
  bool result = false;  // the member's result
};

template <class T>
T& Field(VARIANT& v) {
  if constexpr (std::is_same_v<T, int16_t>) return v.iVal;  // also VT_BOOL's boolVal
  else if constexpr (std::is_same_v<T, int32_t>) return v.lVal;
  else if constexpr (std::is_same_v<T, float>) return v.fltVal;
  else if constexpr (std::is_same_v<T, uint8_t>) return v.bVal;
  else if constexpr (std::is_same_v<T, BSTR>) return v.bstrVal;
  else static_assert(sizeof(T) == 0, "no VARIANT field for this type");
}

inline uint32_t ScalarSize(VARTYPE vt) {
  switch (vt) {
    case VT_I1: case VT_UI1: return 1;
    case VT_I2: case VT_UI2: case VT_BOOL: return 2;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_R4: return 4;
    case VT_I8: case VT_UI8: case VT_R8: case VT_CY: return 8;
    default: return 0;
  }
}

// Moves `value` into the caller's variable `target` (a VT_BYREF VARIANT): a VARIANT variable takes
// the value as it is, a typed one converted to its type.
inline HRESULT WriteBack(VARIANT* target, VARIANT& value) {
  if (target->vt == (VT_VARIANT | VT_BYREF)) {
    VariantClear(target->pvarVal);
    *target->pvarVal = value;
    VariantInit(&value);
    return S_OK;
  }
  VARTYPE vt = static_cast<VARTYPE>(target->vt & ~VT_BYREF);
  VARIANT converted;
  VariantInit(&converted);
  HRESULT hr = VariantChangeType(&converted, &value, 0, vt);
  if (FAILED(hr)) return hr;
  if (vt == VT_BSTR) {
    SysFreeString(*static_cast<BSTR*>(target->byref));
    *static_cast<BSTR*>(target->byref) = converted.bstrVal;
  } else {
    std::memcpy(target->byref, &converted.llVal, ScalarSize(vt));
  }
  return S_OK;
}

inline void MoveToResult(VARIANT& value, VARIANT* result) {
  if (result) {
    *result = value;
    VariantInit(&value);
  } else {
    VariantClear(&value);
  }
}

template <class T>
constexpr VARTYPE ScalarType(bool flag) {
  if constexpr (std::is_same_v<T, int16_t>) return flag ? VT_BOOL : VT_I2;
  else if constexpr (std::is_same_v<T, int32_t>) return VT_I4;
  else if constexpr (std::is_same_v<T, float>) return VT_R4;
  else if constexpr (std::is_same_v<T, uint8_t>) return VT_UI1;
  else if constexpr (std::is_same_v<T, BSTR>) return VT_BSTR;
  else static_assert(sizeof(T) == 0, "no VARIANT type for this parameter type");
}

// Every adapter: Load(source, info) before the call (source is null for the result), Pass() as
// the member's argument, Finish(info, result) after a successful call.
template <class T>
struct Arg;

// A number, flag or text passed by value.
template <class T>
struct ScalarArg {
  VARIANT v;
  ScalarArg() { VariantInit(&v); }
  ~ScalarArg() { VariantClear(&v); }
  HRESULT Load(const VARIANT* src, const ParamInfo& info) {
    return VariantChangeType(&v, src, 0, ScalarType<T>(info.flag));
  }
  T Pass() { return Field<T>(v); }
  HRESULT Finish(const ParamInfo&, VARIANT*) { return S_OK; }
};
template <> struct Arg<int16_t> : ScalarArg<int16_t> {};
template <> struct Arg<int32_t> : ScalarArg<int32_t> {};
template <> struct Arg<float> : ScalarArg<float> {};
template <> struct Arg<uint8_t> : ScalarArg<uint8_t> {};
template <> struct Arg<BSTR> : ScalarArg<BSTR> {};

// A number, flag or text passed by pointer: in-out, or the result.
template <class T>
struct ScalarRefArg {
  VARIANT local;
  T* ptr = nullptr;
  VARIANT* target = nullptr;  // the caller's variable, written back when the member changed the value
  T before{};
  std::string beforeText;  // text is compared by content: a new text may reuse the old address
  ScalarRefArg() { VariantInit(&local); }
  ~ScalarRefArg() { VariantClear(&local); }
  HRESULT Load(const VARIANT* src, const ParamInfo& info) {
    VARTYPE vt = ScalarType<T>(info.flag);
    if (info.result) {
      local.vt = vt;
      ptr = &Field<T>(local);
      return S_OK;
    }
    if (src->vt == (vt | VT_BYREF) && src->byref) {
      ptr = static_cast<T*>(src->byref);
      return S_OK;
    }
    if (src->vt == (VT_VARIANT | VT_BYREF) && src->pvarVal && src->pvarVal->vt == vt) {
      ptr = &Field<T>(*src->pvarVal);
      return S_OK;
    }
    HRESULT hr = VariantChangeType(&local, src, 0, vt);
    if (FAILED(hr)) return hr;
    ptr = &Field<T>(local);
    before = *ptr;
    if constexpr (std::is_same_v<T, BSTR>) beforeText = BstrToString(*ptr);
    if (src->vt & VT_BYREF) target = const_cast<VARIANT*>(src);
    return S_OK;
  }
  T* Pass() { return ptr; }
  HRESULT Finish(const ParamInfo& info, VARIANT* result) {
    if (info.result) {
      MoveToResult(local, result);
      return S_OK;
    }
    if (!target || !Changed()) return S_OK;
    return WriteBack(target, local);
  }
  bool Changed() const {
    if constexpr (std::is_same_v<T, BSTR>) return BstrView(*ptr) != beforeText;
    else return std::memcmp(&before, ptr, sizeof(T)) != 0;
  }
};
template <> struct Arg<int16_t*> : ScalarRefArg<int16_t> {};
template <> struct Arg<int32_t*> : ScalarRefArg<int32_t> {};
template <> struct Arg<float*> : ScalarRefArg<float> {};
template <> struct Arg<BSTR*> : ScalarRefArg<BSTR> {};

// A VARIANT passed by value: the member reads the caller's value (one reference level removed).
template <>
struct Arg<VARIANT> {
  VARIANT v;
  HRESULT Load(const VARIANT* src, const ParamInfo&) {
    if (src->vt == (VT_VARIANT | VT_BYREF)) {
      if (!src->pvarVal) return DISP_E_TYPEMISMATCH;
      src = src->pvarVal;
    }
    v = *src;  // borrowed: the member does not free its by-value arguments
    return S_OK;
  }
  VARIANT Pass() { return v; }
  HRESULT Finish(const ParamInfo&, VARIANT*) { return S_OK; }
};

// A VARIANT passed by pointer: a reference reaches the member as it is (the member converts it
// and may change the caller's variable); a value is copied, so the caller's argument stays put.
template <>
struct Arg<VARIANT*> {
  VARIANT local;
  VARIANT* ptr = nullptr;
  Arg() { VariantInit(&local); }
  ~Arg() { VariantClear(&local); }
  HRESULT Load(const VARIANT* src, const ParamInfo& info) {
    ptr = &local;
    if (info.result) return S_OK;
    if (src->vt == (VT_VARIANT | VT_BYREF)) {
      if (!src->pvarVal) return DISP_E_TYPEMISMATCH;
      ptr = src->pvarVal;
    } else if (src->vt & VT_BYREF) {
      ptr = const_cast<VARIANT*>(src);
    } else {
      return VariantCopy(&local, src);
    }
    return S_OK;
  }
  VARIANT* Pass() { return ptr; }
  HRESULT Finish(const ParamInfo& info, VARIANT* result) {
    if (info.result) MoveToResult(local, result);
    return S_OK;
  }
};

// A texture (an interface), in-out: empty, VT_UNKNOWN or VT_DISPATCH, by value or by reference.
template <>
struct Arg<IUnknown**> {
  IUnknown* local = nullptr;  // a reference of our own while the member runs
  IUnknown** ptr = &local;
  IUnknown* before = nullptr;
  VARIANT* variantTarget = nullptr;     // a VARIANT variable receiving a new texture
  IDispatch** dispatchTarget = nullptr;  // a VT_DISPATCH variable receiving a new texture
  ~Arg() {
    if (local) local->Release();
  }
  HRESULT Load(const VARIANT* src, const ParamInfo&) {
    if (src->vt == (VT_UNKNOWN | VT_BYREF)) {
      if (!src->ppunkVal) return DISP_E_TYPEMISMATCH;
      ptr = src->ppunkVal;
      return S_OK;
    }
    if (src->vt == (VT_VARIANT | VT_BYREF)) {
      VARIANT* inner = src->pvarVal;
      if (!inner) return DISP_E_TYPEMISMATCH;
      if (inner->vt == VT_UNKNOWN) {
        ptr = &inner->punkVal;
        return S_OK;
      }
      variantTarget = inner;
      src = inner;
    } else if (src->vt == (VT_DISPATCH | VT_BYREF)) {
      if (!src->byref) return DISP_E_TYPEMISMATCH;
      dispatchTarget = static_cast<IDispatch**>(src->byref);
      local = *dispatchTarget;
    }
    if (!dispatchTarget) {
      if (src->vt == VT_UNKNOWN || src->vt == VT_DISPATCH) local = src->punkVal;
      else if (src->vt != VT_EMPTY && src->vt != VT_NULL) return DISP_E_TYPEMISMATCH;
    }
    if (local) local->AddRef();
    before = local;
    return S_OK;
  }
  IUnknown** Pass() { return ptr; }
  HRESULT Finish(const ParamInfo&, VARIANT*) {
    if (ptr != &local || local == before) return S_OK;
    if (variantTarget) {
      VariantClear(variantTarget);
      variantTarget->vt = VT_UNKNOWN;
      variantTarget->punkVal = local;
      local = nullptr;
    } else if (dispatchTarget) {
      IDispatch* d = nullptr;
      if (local && FAILED(local->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&d))))
        return DISP_E_TYPEMISMATCH;
      if (*dispatchTarget) (*dispatchTarget)->Release();
      *dispatchTarget = d;
    }
    return S_OK;
  }
};

// An array, in-out or the result: VT_ARRAY by value or by reference.
template <>
struct Arg<SAFEARRAY**> {
  SAFEARRAY* local = nullptr;  // a borrowed array, or the result
  SAFEARRAY** ptr = &local;
  HRESULT Load(const VARIANT* src, const ParamInfo& info) {
    if (info.result) return S_OK;
    if (src->vt == (VT_VARIANT | VT_BYREF)) {
      if (!src->pvarVal) return DISP_E_TYPEMISMATCH;
      VARIANT* inner = src->pvarVal;
      if (!(inner->vt & VT_ARRAY)) return DISP_E_TYPEMISMATCH;
      ptr = (inner->vt & VT_BYREF) ? inner->pparray : &inner->parray;
      return ptr ? S_OK : DISP_E_TYPEMISMATCH;
    }
    if (!(src->vt & VT_ARRAY)) return DISP_E_TYPEMISMATCH;
    if (src->vt & VT_BYREF) {
      ptr = src->pparray;
      return ptr ? S_OK : DISP_E_TYPEMISMATCH;
    }
    local = src->parray;
    return S_OK;
  }
  SAFEARRAY** Pass() { return ptr; }
  HRESULT Finish(const ParamInfo& info, VARIANT* result) {
    if (!info.result) return S_OK;
    VARIANT v;
    VariantInit(&v);
    if (local) {
      v.vt = static_cast<VARTYPE>(VT_ARRAY | SafeArrayElementType(local));
      v.parray = local;
    }
    local = nullptr;
    MoveToResult(v, result);
    return S_OK;
  }
};

// The four numbers of a rectangle from a one-dimensional array (any element type that converts).
inline HRESULT RectFromArray(const SAFEARRAY* sa, RECT* out) {
  if (!SafeArrayValid(sa) || sa->rgsabound[0].cElements != 4) return DISP_E_TYPEMISMATCH;
  VARTYPE vt = SafeArrayElementType(sa);
  int32_t* fields[4] = {&out->left, &out->top, &out->right, &out->bottom};
  for (uint32_t i = 0; i < 4; ++i) {
    void* at = static_cast<char*>(sa->pvData) + static_cast<size_t>(i) * sa->cbElements;
    VARIANT ref = VariantByRef(vt, at), n;
    VariantInit(&n);
    HRESULT hr = VariantChangeType(&n, &ref, 0, VT_I4);
    if (FAILED(hr)) return hr;
    *fields[i] = n.lVal;
  }
  return S_OK;
}

// A record (RECT, Mouse): VT_RECORD pointing at the caller's record, which the member reads and
// may fill; a rectangle may also come as an array of four numbers (read only).
template <class Record>
struct RecordArg {
  Record local{};
  Record* ptr = &local;
  HRESULT Load(const VARIANT* src, const ParamInfo&) {
    if (src->vt == (VT_VARIANT | VT_BYREF)) {
      if (!src->pvarVal) return DISP_E_TYPEMISMATCH;
      src = src->pvarVal;
    }
    if ((src->vt & ~VT_BYREF) == VT_RECORD) {
      if (!src->pvRecord) return DISP_E_TYPEMISMATCH;
      ptr = static_cast<Record*>(src->pvRecord);
      return S_OK;
    }
    if constexpr (std::is_same_v<Record, RECT>) {
      if (src->vt & VT_ARRAY)
        return RectFromArray((src->vt & VT_BYREF) ? (src->pparray ? *src->pparray : nullptr) : src->parray, &local);
    }
    return DISP_E_TYPEMISMATCH;
  }
  Record* Pass() { return ptr; }
  HRESULT Finish(const ParamInfo&, VARIANT*) { return S_OK; }
};
template <> struct Arg<RECT*> : RecordArg<RECT> {};
template <> struct Arg<Mouse*> : RecordArg<Mouse> {};

}  // namespace vantor::dispatch
