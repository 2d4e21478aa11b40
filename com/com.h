// The small binary interface the engine's classes are called through: IUnknown/IDispatch slot
// layout, status codes, GUIDs, BSTR text and a 24-byte VARIANT with one-dimensional arrays.
// Header-only so every module (engine, game, tests, other languages' bindings) agrees on it.
#pragma once

#include <locale.h>
#include <stdlib.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

using HRESULT = int32_t;
using VARIANT_BOOL = int16_t;
using VARTYPE = uint16_t;
using BSTR = char*;

constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111u);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
// Automation's "invalid procedure call" (error 5) and "overflow" (error 6).
constexpr HRESULT CTL_E_ILLEGALFUNCTIONCALL = static_cast<HRESULT>(0x800A0005u);
constexpr HRESULT CTL_E_OVERFLOW = static_cast<HRESULT>(0x800A0006u);
// Automation's "type mismatch" (error 13), a member's own answer to a value it cannot read.
constexpr HRESULT CTL_E_TYPEMISMATCH = static_cast<HRESULT>(0x800A000Du);

// Late binding (IDispatch::GetIDsOfNames and Invoke).
constexpr HRESULT DISP_E_UNKNOWNINTERFACE = static_cast<HRESULT>(0x80020001u);  // riid not IID_NULL
constexpr HRESULT DISP_E_MEMBERNOTFOUND = static_cast<HRESULT>(0x80020003u);    // no such id, or not that kind
constexpr HRESULT DISP_E_PARAMNOTFOUND = static_cast<HRESULT>(0x80020004u);     // a named argument's id is unknown
constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005u);      // an argument does not convert
constexpr HRESULT DISP_E_UNKNOWNNAME = static_cast<HRESULT>(0x80020006u);       // GetIDsOfNames: a name is unknown
constexpr HRESULT DISP_E_OVERFLOW = static_cast<HRESULT>(0x8002000Au);          // an argument does not fit
constexpr HRESULT DISP_E_BADPARAMCOUNT = static_cast<HRESULT>(0x8002000Eu);     // too few or too many arguments
constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = static_cast<HRESULT>(0x8002000Fu);  // a required argument is missing

inline constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
inline constexpr bool FAILED(HRESULT hr) { return hr < 0; }

struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
using IID = GUID;
using CLSID = GUID;

inline bool operator==(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case.
inline std::string GuidToString(const GUID& g) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2,
                g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                g.Data4[7]);
  return buf;
}

inline constexpr IID IID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// ---- BSTR: UTF-8 bytes, 32-bit byte length in the 4 bytes before them, NUL after; malloc'd.
inline BSTR SysAllocStringLen(const char* s, uint32_t len) {
  auto* block = static_cast<char*>(std::malloc(sizeof(uint32_t) + len + 1));
  if (!block) return nullptr;
  std::memcpy(block, &len, sizeof len);
  char* text = block + sizeof(uint32_t);
  if (s && len) std::memcpy(text, s, len);
  else if (len) std::memset(text, 0, len);
  text[len] = '\0';
  return text;
}
inline BSTR SysAllocString(const char* s) {
  return SysAllocStringLen(s, s ? static_cast<uint32_t>(std::strlen(s)) : 0);
}
inline BSTR SysAllocString(std::string_view s) {
  return SysAllocStringLen(s.data(), static_cast<uint32_t>(s.size()));
}
inline uint32_t SysStringLen(BSTR b) {
  if (!b) return 0;
  uint32_t len;
  std::memcpy(&len, b - sizeof(uint32_t), sizeof len);
  return len;
}
inline void SysFreeString(BSTR b) {
  if (b) std::free(b - sizeof(uint32_t));
}
// A null BSTR is the empty text.
inline std::string BstrToString(BSTR b) { return b ? std::string(b, SysStringLen(b)) : std::string(); }
inline std::string_view BstrView(BSTR b) { return b ? std::string_view(b, SysStringLen(b)) : std::string_view(); }

// Owns one BSTR; handy for callers that pass text in or receive it out.
class Bstr {
 public:
  Bstr() = default;
  Bstr(std::string_view s) : b_(SysAllocString(s)) {}
  Bstr(const char* s) : b_(SysAllocString(s)) {}
  Bstr(const Bstr& o) : b_(o.b_ ? SysAllocStringLen(o.b_, SysStringLen(o.b_)) : nullptr) {}
  Bstr(Bstr&& o) noexcept : b_(o.b_) { o.b_ = nullptr; }
  Bstr& operator=(Bstr o) noexcept { std::swap(b_, o.b_); return *this; }
  ~Bstr() { SysFreeString(b_); }
  BSTR get() const { return b_; }
  BSTR* put() { SysFreeString(b_); b_ = nullptr; return &b_; }
  BSTR* ref() { return &b_; }  // in-out use: the callee may replace it
  std::string str() const { return BstrToString(b_); }
 private:
  BSTR b_ = nullptr;
};

// ---- VARIANT and one-dimensional SAFEARRAY (64-bit COM layouts).
enum : VARTYPE {
  VT_EMPTY = 0, VT_NULL = 1, VT_I2 = 2, VT_I4 = 3, VT_R4 = 4, VT_R8 = 5, VT_CY = 6, VT_BSTR = 8,
  VT_DISPATCH = 9, VT_ERROR = 10, VT_BOOL = 11, VT_VARIANT = 12, VT_UNKNOWN = 13, VT_I1 = 16,
  VT_UI1 = 17, VT_UI2 = 18, VT_UI4 = 19, VT_I8 = 20, VT_UI8 = 21, VT_INT = 22, VT_UINT = 23,
  VT_RECORD = 36, VT_ARRAY = 0x2000, VT_BYREF = 0x4000,
};

struct SAFEARRAYBOUND {
  uint32_t cElements;
  int32_t lLbound;
};

constexpr uint16_t FADF_BSTR = 0x0100;
constexpr uint16_t FADF_VARIANT = 0x0800;
constexpr uint16_t FADF_HAVEVARTYPE = 0x0080;

struct SAFEARRAY {
  uint16_t cDims;
  uint16_t fFeatures;
  uint32_t cbElements;
  uint32_t cLocks;
  void* pvData;
  SAFEARRAYBOUND rgsabound[1];
};

struct VARIANT {
  VARTYPE vt;
  uint16_t wReserved1, wReserved2, wReserved3;
  union {
    int64_t llVal;
    uint64_t ullVal;
    int64_t cyVal;  // VT_CY: currency, the value times 10000
    int32_t lVal;
    uint32_t ulVal;
    int32_t intVal;
    uint32_t uintVal;
    int32_t scode;  // VT_ERROR
    int16_t iVal;
    uint16_t uiVal;
    int8_t cVal;
    uint8_t bVal;
    float fltVal;
    double dblVal;
    VARIANT_BOOL boolVal;
    BSTR bstrVal;
    struct IUnknown* punkVal;
    struct IDispatch* pdispVal;
    struct IUnknown** ppunkVal;
    SAFEARRAY* parray;
    SAFEARRAY** pparray;
    VARIANT* pvarVal;
    void* byref;
    // VT_RECORD: pvRecord points at the record laid out as the engine's header declares it
    // (RECT, Mouse); pRecInfo may be null, the engine does not use it.
    struct { void* pvRecord; void* pRecInfo; };
    uint8_t raw[16];
  };
};
static_assert(sizeof(VARIANT) == 24, "VARIANT is 24 bytes");
static_assert(offsetof(VARIANT, llVal) == 8, "VARIANT value at offset 8");
static_assert(sizeof(SAFEARRAY) == 32, "SAFEARRAY with one bound is 32 bytes");

// The element type is kept in the 4 bytes before the header, as COM does with FADF_HAVEVARTYPE.
inline VARTYPE SafeArrayElementType(const SAFEARRAY* sa) {
  if (!sa) return VT_EMPTY;
  if (sa->fFeatures & FADF_BSTR) return VT_BSTR;
  if (sa->fFeatures & FADF_VARIANT) return VT_VARIANT;
  uint32_t vt;
  std::memcpy(&vt, reinterpret_cast<const char*>(sa) - sizeof(uint32_t), sizeof vt);
  return static_cast<VARTYPE>(vt);
}

inline uint32_t VarTypeSize(VARTYPE vt) {
  switch (vt) {
    case VT_I2: case VT_BOOL: return 2;
    case VT_I4: case VT_R4: return 4;
    case VT_R8: return 8;
    case VT_BSTR: return sizeof(BSTR);
    case VT_VARIANT: return sizeof(VARIANT);
    case VT_UI1: return 1;
    default: return 0;
  }
}

inline SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, int32_t lbound, uint32_t count) {
  uint32_t size = VarTypeSize(vt);
  if (!size) return nullptr;
  auto* block = static_cast<char*>(std::calloc(1, 16 + sizeof(SAFEARRAY)));
  if (!block) return nullptr;
  uint32_t vt32 = vt;
  std::memcpy(block + 16 - sizeof(uint32_t), &vt32, sizeof vt32);
  auto* sa = reinterpret_cast<SAFEARRAY*>(block + 16);
  sa->cDims = 1;
  sa->fFeatures = FADF_HAVEVARTYPE | (vt == VT_BSTR ? FADF_BSTR : 0) | (vt == VT_VARIANT ? FADF_VARIANT : 0);
  sa->cbElements = size;
  sa->rgsabound[0] = {count, lbound};
  sa->pvData = count ? std::calloc(count, size) : nullptr;
  if (count && !sa->pvData) { std::free(block); return nullptr; }
  return sa;
}

inline void VariantClear(VARIANT* v);

inline void SafeArrayClearElements(SAFEARRAY* sa, uint32_t from, uint32_t to) {
  VARTYPE vt = SafeArrayElementType(sa);
  for (uint32_t i = from; i < to; ++i) {
    if (vt == VT_BSTR) { SysFreeString(static_cast<BSTR*>(sa->pvData)[i]); static_cast<BSTR*>(sa->pvData)[i] = nullptr; }
    if (vt == VT_VARIANT) VariantClear(&static_cast<VARIANT*>(sa->pvData)[i]);
  }
}

inline HRESULT SafeArrayDestroy(SAFEARRAY* sa) {
  if (!sa) return S_OK;
  SafeArrayClearElements(sa, 0, sa->rgsabound[0].cElements);
  std::free(sa->pvData);
  std::free(reinterpret_cast<char*>(sa) - 16);
  return S_OK;
}

// Changes the element count, keeping the elements that stay; new ones are zero.
inline HRESULT SafeArrayRedim(SAFEARRAY* sa, uint32_t count) {
  if (!sa) return E_INVALIDARG;
  uint32_t old = sa->rgsabound[0].cElements;
  if (count < old) SafeArrayClearElements(sa, count, old);
  void* data = count ? std::realloc(sa->pvData, static_cast<size_t>(count) * sa->cbElements) : nullptr;
  if (count && !data) return E_OUTOFMEMORY;
  if (!count) std::free(sa->pvData);
  if (count > old) std::memset(static_cast<char*>(data) + static_cast<size_t>(old) * sa->cbElements, 0,
                               static_cast<size_t>(count - old) * sa->cbElements);
  sa->pvData = data;
  sa->rgsabound[0].cElements = count;
  return S_OK;
}

inline HRESULT VariantCopy(VARIANT* dst, const VARIANT* src);

inline SAFEARRAY* SafeArrayCopy(const SAFEARRAY* sa) {
  if (!sa) return nullptr;
  VARTYPE vt = SafeArrayElementType(sa);
  uint32_t n = sa->rgsabound[0].cElements;
  SAFEARRAY* out = SafeArrayCreateVector(vt, sa->rgsabound[0].lLbound, n);
  if (!out) return nullptr;
  for (uint32_t i = 0; i < n; ++i) {
    if (vt == VT_BSTR) {
      BSTR s = static_cast<BSTR*>(sa->pvData)[i];
      static_cast<BSTR*>(out->pvData)[i] = s ? SysAllocStringLen(s, SysStringLen(s)) : nullptr;
    } else if (vt == VT_VARIANT) {
      VariantCopy(&static_cast<VARIANT*>(out->pvData)[i], &static_cast<const VARIANT*>(sa->pvData)[i]);
    } else {
      std::memcpy(static_cast<char*>(out->pvData) + static_cast<size_t>(i) * out->cbElements,
                  static_cast<const char*>(sa->pvData) + static_cast<size_t>(i) * sa->cbElements, sa->cbElements);
    }
  }
  return out;
}

// ---- Late binding. Arguments arrive last to first: rgvarg[cArgs - 1] is the first one. The first
// cNamedArgs entries of rgvarg are named: rgdispidNamedArgs[i] is the position (0-based) of
// rgvarg[i] in the member's argument list, or DISPID_PROPERTYPUT for a property write's value.
// A left-out optional argument is VT_ERROR holding DISP_E_PARAMNOTFOUND (VariantMissing()).
struct DISPPARAMS {
  VARIANT* rgvarg;
  int32_t* rgdispidNamedArgs;
  uint32_t cArgs;
  uint32_t cNamedArgs;
};
static_assert(sizeof(DISPPARAMS) == 24, "DISPPARAMS is 24 bytes");

using DISPID = int32_t;
constexpr DISPID DISPID_UNKNOWN = -1;
constexpr DISPID DISPID_PROPERTYPUT = -3;
constexpr uint16_t DISPATCH_METHOD = 1;
constexpr uint16_t DISPATCH_PROPERTYGET = 2;
constexpr uint16_t DISPATCH_PROPERTYPUT = 4;
constexpr uint16_t DISPATCH_PROPERTYPUTREF = 8;

// ---- Interfaces. No virtual destructors: the vtable holds exactly the slots declared.
struct IUnknown {
  virtual HRESULT QueryInterface(const IID& riid, void** ppv) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
};

struct IDispatch : IUnknown {
  virtual HRESULT GetTypeInfoCount(uint32_t* pctinfo) = 0;
  virtual HRESULT GetTypeInfo(uint32_t iTInfo, uint32_t lcid, void** ppTInfo) = 0;
  // names: UTF-8; names[0] is the member (any case), the others its arguments' names, whose ids
  // are their positions. An unknown name gets DISPID_UNKNOWN and the call DISP_E_UNKNOWNNAME.
  virtual HRESULT GetIDsOfNames(const IID& riid, char** names, uint32_t cNames, uint32_t lcid, DISPID* dispIds) = 0;
  // A failing argument's index in rgvarg goes to *argErr. A member's own failure status comes back
  // as it is; excepInfo is not filled.
  virtual HRESULT Invoke(DISPID dispId, const IID& riid, uint32_t lcid, uint16_t flags, DISPPARAMS* params,
                         VARIANT* result, void* excepInfo, uint32_t* argErr) = 0;
};

struct IClassFactory : IUnknown {
  virtual HRESULT CreateInstance(IUnknown* outer, const IID& riid, void** ppv) = 0;
  virtual HRESULT LockServer(int32_t lock) = 0;
};

// ---- VARIANT life cycle: clearing frees what the VARIANT owns (text, array, interface).
inline void VariantInit(VARIANT* v) { std::memset(v, 0, sizeof *v); }

inline void VariantClear(VARIANT* v) {
  if (!v) return;
  if (v->vt & VT_BYREF) { VariantInit(v); return; }
  if (v->vt & VT_ARRAY) SafeArrayDestroy(v->parray);
  else if (v->vt == VT_BSTR) SysFreeString(v->bstrVal);
  else if ((v->vt == VT_UNKNOWN || v->vt == VT_DISPATCH) && v->punkVal) v->punkVal->Release();
  VariantInit(v);
}

inline HRESULT VariantCopy(VARIANT* dst, const VARIANT* src) {
  if (dst == src) return S_OK;
  VariantClear(dst);
  *dst = *src;
  if (src->vt & VT_BYREF) return S_OK;
  if (src->vt & VT_ARRAY) dst->parray = SafeArrayCopy(src->parray);
  else if (src->vt == VT_BSTR && src->bstrVal) dst->bstrVal = SysAllocStringLen(src->bstrVal, SysStringLen(src->bstrVal));
  else if ((src->vt == VT_UNKNOWN || src->vt == VT_DISPATCH) && src->punkVal) src->punkVal->AddRef();
  return S_OK;
}

inline VARIANT VariantFromString(std::string_view s) { VARIANT v; VariantInit(&v); v.vt = VT_BSTR; v.bstrVal = SysAllocString(s); return v; }
inline VARIANT VariantFromI4(int32_t x) { VARIANT v; VariantInit(&v); v.vt = VT_I4; v.lVal = x; return v; }
inline VARIANT VariantFromI2(int16_t x) { VARIANT v; VariantInit(&v); v.vt = VT_I2; v.iVal = x; return v; }
inline VARIANT VariantFromR4(float x) { VARIANT v; VariantInit(&v); v.vt = VT_R4; v.fltVal = x; return v; }
inline VARIANT VariantFromR8(double x) { VARIANT v; VariantInit(&v); v.vt = VT_R8; v.dblVal = x; return v; }
inline VARIANT VariantFromBool(bool x) { VARIANT v; VariantInit(&v); v.vt = VT_BOOL; v.boolVal = x ? VARIANT_TRUE : VARIANT_FALSE; return v; }
// A reference to the caller's variable: the callee reads it and may write it back.
inline VARIANT VariantByRef(VARTYPE vt, void* p) { VARIANT v; VariantInit(&v); v.vt = static_cast<VARTYPE>(vt | VT_BYREF); v.byref = p; return v; }
// A record (RECT, Mouse) handed over by address.
inline VARIANT VariantFromRecord(void* record) { VARIANT v; VariantInit(&v); v.vt = VT_RECORD; v.pvRecord = record; return v; }
// An optional argument left out, as automation callers mark it.
inline VARIANT VariantMissing() { VARIANT v; VariantInit(&v); v.vt = VT_ERROR; v.scode = DISP_E_PARAMNOTFOUND; return v; }

// ---- The one conversion every VARIANT argument goes through, as automation coerces values.
//
// Sources: empty (0, "", false), every integer type, VT_R4, VT_R8, VT_CY, VT_BOOL and text, each
// held by value or by reference (VT_BYREF), also behind one VT_VARIANT | VT_BYREF. Targets: the
// same scalar types and VT_BSTR. Whole numbers round to the nearest, halves to the even one.
// Text is read as a decimal number: optional sign, digits with an optional decimal point, an
// optional exponent, with spaces or tabs around; "True"/"False" also read as booleans. Anything
// else ("nan", "inf", "0x10", "1,5", "") is DISP_E_TYPEMISMATCH; a number that does not fit the
// target is DISP_E_OVERFLOW.

// Reads number text as described above; false when it is not one (out of range gives +-inf).
inline bool ParseNumberText(std::string_view s, double* out) {
  auto space = [](char c) { return c == ' ' || c == '\t'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  size_t i = 0, n = s.size();
  bool negative = false;
  if (i < n && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  size_t start = i, digits = 0;
  while (i < n && s[i] >= '0' && s[i] <= '9') { ++i; ++digits; }
  if (i < n && s[i] == '.') {
    ++i;
    while (i < n && s[i] >= '0' && s[i] <= '9') { ++i; ++digits; }
  }
  if (digits == 0) return false;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    size_t expDigits = 0;
    while (i < n && s[i] >= '0' && s[i] <= '9') { ++i; ++expDigits; }
    if (expDigits == 0) return false;
  }
  if (i != n) return false;
  // The text is checked above, so no hex, inf or nan reaches strtod; the "C" locale keeps the
  // decimal point a point whatever the program's locale is.
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  std::string text(s.substr(start));
  double d = c_locale ? strtod_l(text.c_str(), nullptr, c_locale) : std::strtod(text.c_str(), nullptr);
  *out = negative ? -d : d;
  return true;
}

namespace com_detail {

// The value behind a VARIANT as a double, a boolean or text; `kind` says which one it holds.
struct Scalar {
  enum Kind { Number, Flag, Text, Invalid } kind = Invalid;
  double number = 0;
  bool flag = false;
  std::string_view text;
};

inline Scalar ScalarOf(const VARIANT* v, int depth = 0) {
  Scalar s;
  if (!v) return s;
  VARTYPE vt = v->vt;
  if (vt == (VT_VARIANT | VT_BYREF)) return depth == 0 ? ScalarOf(v->pvarVal, 1) : s;
  const void* p = &v->llVal;
  if (vt & VT_BYREF) {
    if (!v->byref) return s;
    p = v->byref;
    vt = static_cast<VARTYPE>(vt & ~VT_BYREF);
  }
  auto num = [&](double d) { s.kind = Scalar::Number; s.number = d; return s; };
  switch (vt) {
    case VT_EMPTY: return (v->vt & VT_BYREF) ? s : num(0);
    case VT_I1: return num(*static_cast<const int8_t*>(p));
    case VT_UI1: return num(*static_cast<const uint8_t*>(p));
    case VT_I2: return num(*static_cast<const int16_t*>(p));
    case VT_UI2: return num(*static_cast<const uint16_t*>(p));
    case VT_I4: case VT_INT: return num(*static_cast<const int32_t*>(p));
    case VT_UI4: case VT_UINT: return num(*static_cast<const uint32_t*>(p));
    case VT_I8: return num(static_cast<double>(*static_cast<const int64_t*>(p)));
    case VT_UI8: return num(static_cast<double>(*static_cast<const uint64_t*>(p)));
    case VT_CY: return num(static_cast<double>(*static_cast<const int64_t*>(p)) / 10000.0);
    case VT_R4: return num(*static_cast<const float*>(p));
    case VT_R8: return num(*static_cast<const double*>(p));
    case VT_BOOL: s.kind = Scalar::Flag; s.flag = *static_cast<const VARIANT_BOOL*>(p) != 0; return s;
    case VT_BSTR: s.kind = Scalar::Text; s.text = BstrView(*static_cast<BSTR const*>(p)); return s;
    default: return s;
  }
}

inline bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Shortest text that reads back as the same value at the type's precision.
inline std::string NumberText(double d, int digits) {
  if (d == 0) return "0";
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.*g", digits, d);
  std::string s = buf;
  for (char& c : s) {
    if (c == 'e') c = 'E';
    else if (c == ',') c = '.';  // a locale's decimal comma
  }
  return s;
}

inline HRESULT WholeNumber(double d, double lo, double hi, double* out) {
  double r = std::nearbyint(d);  // the default rounding: to nearest, halves to even
  if (!(r >= lo && r <= hi)) return DISP_E_OVERFLOW;
  *out = r;
  return S_OK;
}

}  // namespace com_detail

// Converts `src` (any form above) into a new VARIANT of type `vt` by value in `dst`, which is
// cleared first. `flags` is kept for the platform's signature and not used.
inline HRESULT VariantChangeType(VARIANT* dst, const VARIANT* src, uint16_t flags, VARTYPE vt) {
  using com_detail::Scalar;
  if (!dst || !src) return E_POINTER;
  Scalar s = com_detail::ScalarOf(src);
  VARIANT out;
  VariantInit(&out);
  out.vt = vt;
  if (s.kind == Scalar::Invalid) return DISP_E_TYPEMISMATCH;
  if (vt == VT_BSTR) {
    std::string text;
    if (s.kind == Scalar::Text) text = s.text;
    else if (s.kind == Scalar::Flag) text = s.flag ? "True" : "False";
    else {
      VARTYPE from = static_cast<VARTYPE>(src->vt & ~VT_BYREF);
      if (src->vt == (VT_VARIANT | VT_BYREF)) from = static_cast<VARTYPE>(src->pvarVal->vt & ~VT_BYREF);
      text = com_detail::NumberText(s.number, from == VT_R4 ? 7 : 15);
      if (from == VT_EMPTY) text.clear();
    }
    out.bstrVal = SysAllocString(text);
    if (!out.bstrVal) return E_OUTOFMEMORY;
    VariantClear(dst);
    *dst = out;
    return S_OK;
  }
  double d = 0;
  if (s.kind == Scalar::Flag) {
    d = s.flag ? -1 : 0;
  } else if (s.kind == Scalar::Text) {
    if (vt == VT_BOOL && com_detail::EqualsNoCase(s.text, "True")) d = -1;
    else if (vt == VT_BOOL && com_detail::EqualsNoCase(s.text, "False")) d = 0;
    else if (!ParseNumberText(s.text, &d)) return DISP_E_TYPEMISMATCH;
    else if (!std::isfinite(d)) return DISP_E_OVERFLOW;
  } else {
    d = s.number;
  }
  double w = 0;
  HRESULT hr = S_OK;
  switch (vt) {
    case VT_BOOL: out.boolVal = d != 0 ? VARIANT_TRUE : VARIANT_FALSE; break;
    case VT_R8: out.dblVal = d; break;
    case VT_R4:
      if (std::isfinite(d) && std::fabs(d) > 3.4028234663852886e38) return DISP_E_OVERFLOW;
      out.fltVal = static_cast<float>(d);
      break;
    case VT_CY:
      if (!(std::fabs(d) < 922337203685477.0)) return DISP_E_OVERFLOW;
      out.cyVal = static_cast<int64_t>(std::nearbyint(d * 10000.0));
      break;
    case VT_I1: hr = com_detail::WholeNumber(d, -128, 127, &w); out.cVal = static_cast<int8_t>(w); break;
    case VT_UI1: hr = com_detail::WholeNumber(d, 0, 255, &w); out.bVal = static_cast<uint8_t>(w); break;
    case VT_I2: hr = com_detail::WholeNumber(d, -32768, 32767, &w); out.iVal = static_cast<int16_t>(w); break;
    case VT_UI2: hr = com_detail::WholeNumber(d, 0, 65535, &w); out.uiVal = static_cast<uint16_t>(w); break;
    case VT_I4: case VT_INT:
      hr = com_detail::WholeNumber(d, -2147483648.0, 2147483647.0, &w); out.lVal = static_cast<int32_t>(w); break;
    case VT_UI4: case VT_UINT:
      hr = com_detail::WholeNumber(d, 0, 4294967295.0, &w); out.ulVal = static_cast<uint32_t>(w); break;
    case VT_I8:
      hr = com_detail::WholeNumber(d, -9223372036854775808.0, 9223372036854774784.0, &w);
      out.llVal = static_cast<int64_t>(w);
      break;
    case VT_UI8:
      hr = com_detail::WholeNumber(d, 0, 18446744073709549568.0, &w);
      out.ullVal = static_cast<uint64_t>(w);
      break;
    default: return DISP_E_TYPEMISMATCH;
  }
  if (FAILED(hr)) return hr;
  VariantClear(dst);
  *dst = out;
  return S_OK;
}

// A number held by a VARIANT (any form VariantChangeType reads); false when it holds none.
inline bool VariantToDouble(const VARIANT& v, double* out) {
  VARIANT r;
  VariantInit(&r);
  if (FAILED(VariantChangeType(&r, &v, 0, VT_R8))) return false;
  *out = r.dblVal;
  return true;
}

// Text of a VARIANT holding text, a number or a boolean; false for anything else.
inline bool VariantToString(const VARIANT& v, std::string* out) {
  VARIANT r;
  VariantInit(&r);
  if (FAILED(VariantChangeType(&r, &v, 0, VT_BSTR))) return false;
  *out = BstrToString(r.bstrVal);
  VariantClear(&r);
  return true;
}

// Holds one interface reference and releases it.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  explicit ComPtr(T* p) : p_(p) {}
  ComPtr(const ComPtr& o) : p_(o.p_) { if (p_) p_->AddRef(); }
  ComPtr(ComPtr&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  ComPtr& operator=(ComPtr o) noexcept { std::swap(p_, o.p_); return *this; }
  ~ComPtr() { reset(); }
  void reset() { if (p_) { T* p = p_; p_ = nullptr; p->Release(); } }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  T** put() { reset(); return &p_; }
  void** put_void() { return reinterpret_cast<void**>(put()); }
  T* detach() { T* p = p_; p_ = nullptr; return p; }
 private:
  T* p_ = nullptr;
};
