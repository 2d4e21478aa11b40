// Checks of what a caller hands in through the binary interface, before anything reads it: the
// VARIANTs and array headers of a call by name or by slot, and ids passed by address.
#pragma once

#include <cstdint>

#include "com.h"

constexpr HRESULT DISP_E_BADVARTYPE = static_cast<HRESULT>(0x80020008u);  // an argument's type is no type

// Callers through the binary interface pass ids by address, and may pass a null one. The empty
// barrier stops the compiler from dropping the test on the grounds that a reference is never null.
inline bool IsNullRef(const void* p) {
  asm volatile("" : "+r"(p));
  return p == nullptr;
}

// Whether an array header handed in by a caller can be used as it says: one dimension, an
// element type it names by a flag and that this layer knows, elements of exactly that type's
// size, data wherever there are elements, bounds that do not run past the 32-bit index range.
inline bool SafeArrayValid(const SAFEARRAY* sa) {
  if (!sa || sa->cDims != 1) return false;
  // The type before the header is read only when the header says it is there.
  if (!(sa->fFeatures & (FADF_BSTR | FADF_VARIANT | FADF_HAVEVARTYPE))) return false;
  uint32_t size = VarTypeSize(SafeArrayElementType(sa));
  const SAFEARRAYBOUND& b = sa->rgsabound[0];
  if (size == 0 || sa->cbElements != size) return false;
  if (b.cElements > (1u << 28)) return false;  // 2 GB of elements or more: no caller's list
  if (b.cElements > 0 && !sa->pvData) return false;
  return int64_t{b.lLbound} + b.cElements - 1 <= INT32_MAX;
}

// Whether a VARIANT handed in by a caller can be read: a type this layer knows, no null
// reference or record, valid array headers, valid elements of VARIANT arrays. DISP_E_BADVARTYPE
// for an unknown type, E_INVALIDARG for the rest, S_OK when it may be used.
inline HRESULT VariantValid(const VARIANT* v, int depth = 0) {
  if (!v) return E_POINTER;
  if (depth > 2) return E_INVALIDARG;  // a reference to a reference to ...: no real caller's
  const VARTYPE base = static_cast<VARTYPE>(v->vt & ~(VT_BYREF | VT_ARRAY));
  switch (base) {
    case VT_EMPTY: case VT_NULL: case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_CY: case VT_BSTR:
    case VT_DISPATCH: case VT_ERROR: case VT_BOOL: case VT_VARIANT: case VT_UNKNOWN: case VT_I1: case VT_UI1:
    case VT_UI2: case VT_UI4: case VT_I8: case VT_UI8: case VT_INT: case VT_UINT: case VT_RECORD: break;
    default: return DISP_E_BADVARTYPE;
  }
  const bool byRef = v->vt & VT_BYREF, array = v->vt & VT_ARRAY;
  if (base == VT_VARIANT && !byRef && !array) return DISP_E_BADVARTYPE;  // a VARIANT holds no bare VARIANT
  if (byRef && !v->byref) return E_INVALIDARG;
  if (base == VT_RECORD && !array && !v->pvRecord) return E_INVALIDARG;
  if (array) {
    const SAFEARRAY* sa = byRef ? *v->pparray : v->parray;
    if (!sa) return S_OK;  // no array yet: an empty one
    if (!SafeArrayValid(sa)) return E_INVALIDARG;
    if (SafeArrayElementType(sa) == VT_VARIANT) {
      const auto* items = static_cast<const VARIANT*>(sa->pvData);
      for (uint32_t i = 0; i < sa->rgsabound[0].cElements; ++i) {
        // Elements are values or references; an empty element is fine.
        HRESULT hr = VariantValid(&items[i], depth + 1);
        if (FAILED(hr)) return hr;
      }
    }
    return S_OK;
  }
  if (byRef && base == VT_VARIANT) return VariantValid(v->pvarVal, depth + 1);
  return S_OK;
}
