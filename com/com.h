// The small binary interface the engine's classes are called through: IUnknown/IDispatch slot
// layout, status codes, GUIDs, BSTR text and a 24-byte VARIANT with one-dimensional arrays.
// Header-only so every module (engine, game, tests, other languages' bindings) agrees on it.
#pragma once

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
  VT_EMPTY = 0, VT_NULL = 1, VT_I2 = 2, VT_I4 = 3, VT_R4 = 4, VT_R8 = 5, VT_BSTR = 8,
  VT_BOOL = 11, VT_VARIANT = 12, VT_UI1 = 17, VT_ARRAY = 0x2000, VT_BYREF = 0x4000,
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
    int32_t lVal;
    int16_t iVal;
    uint8_t bVal;
    float fltVal;
    double dblVal;
    VARIANT_BOOL boolVal;
    BSTR bstrVal;
    SAFEARRAY* parray;
    VARIANT* pvarVal;
    void* byref;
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

inline void VariantInit(VARIANT* v) { std::memset(v, 0, sizeof *v); }

inline void VariantClear(VARIANT* v) {
  if (!v) return;
  if (v->vt & VT_BYREF) { VariantInit(v); return; }
  if (v->vt & VT_ARRAY) SafeArrayDestroy(v->parray);
  else if (v->vt == VT_BSTR) SysFreeString(v->bstrVal);
  VariantInit(v);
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

inline HRESULT VariantCopy(VARIANT* dst, const VARIANT* src) {
  if (dst == src) return S_OK;
  VariantClear(dst);
  *dst = *src;
  if (src->vt & VT_BYREF) return S_OK;
  if (src->vt & VT_ARRAY) dst->parray = SafeArrayCopy(src->parray);
  else if (src->vt == VT_BSTR && src->bstrVal) dst->bstrVal = SysAllocStringLen(src->bstrVal, SysStringLen(src->bstrVal));
  return S_OK;
}

inline VARIANT VariantFromString(std::string_view s) { VARIANT v; VariantInit(&v); v.vt = VT_BSTR; v.bstrVal = SysAllocString(s); return v; }
inline VARIANT VariantFromI4(int32_t x) { VARIANT v; VariantInit(&v); v.vt = VT_I4; v.lVal = x; return v; }
inline VARIANT VariantFromI2(int16_t x) { VARIANT v; VariantInit(&v); v.vt = VT_I2; v.iVal = x; return v; }
inline VARIANT VariantFromR4(float x) { VARIANT v; VariantInit(&v); v.vt = VT_R4; v.fltVal = x; return v; }
inline VARIANT VariantFromR8(double x) { VARIANT v; VariantInit(&v); v.vt = VT_R8; v.dblVal = x; return v; }
inline VARIANT VariantFromBool(bool x) { VARIANT v; VariantInit(&v); v.vt = VT_BOOL; v.boolVal = x ? VARIANT_TRUE : VARIANT_FALSE; return v; }

// A number held by a VARIANT (numeric types, booleans, numeric text); false when it holds none.
inline bool VariantToDouble(const VARIANT& v, double* out) {
  VARTYPE vt = v.vt;
  const VARIANT* p = &v;
  if (vt == (VT_VARIANT | VT_BYREF) && v.pvarVal) { p = v.pvarVal; vt = p->vt; }
  switch (vt) {
    case VT_I2: *out = p->iVal; return true;
    case VT_I4: *out = p->lVal; return true;
    case VT_R4: *out = p->fltVal; return true;
    case VT_R8: *out = p->dblVal; return true;
    case VT_BOOL: *out = p->boolVal; return true;
    case VT_UI1: *out = p->bVal; return true;
    case VT_EMPTY: *out = 0; return true;
    case VT_BSTR: {
      std::string s = BstrToString(p->bstrVal);
      char* end = nullptr;
      const char* b = s.c_str();
      while (*b == ' ') ++b;
      if (!*b) return false;
      double d = std::strtod(b, &end);
      while (end && *end == ' ') ++end;
      if (!end || *end) return false;
      *out = d;
      return true;
    }
    default: return false;
  }
}

// Text of a VARIANT holding text or a number; false for anything else.
inline bool VariantToString(const VARIANT& v, std::string* out) {
  if (v.vt == VT_BSTR) { *out = BstrToString(v.bstrVal); return true; }
  if (v.vt == (VT_BSTR | VT_BYREF) && v.byref) { *out = BstrToString(*static_cast<BSTR*>(v.byref)); return true; }
  double d;
  if (v.vt != VT_EMPTY && VariantToDouble(v, &d)) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", d);
    *out = buf;
    return true;
  }
  if (v.vt == VT_EMPTY) { out->clear(); return true; }
  return false;
}

// ---- Interfaces. No virtual destructors: the vtable holds exactly the slots declared.
struct IUnknown {
  virtual HRESULT QueryInterface(const IID& riid, void** ppv) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
};

struct IDispatch : IUnknown {
  virtual HRESULT GetTypeInfoCount(uint32_t* pctinfo) = 0;
  virtual HRESULT GetTypeInfo(uint32_t iTInfo, uint32_t lcid, void** ppTInfo) = 0;
  virtual HRESULT GetIDsOfNames(const IID& riid, char** names, uint32_t cNames, uint32_t lcid, int32_t* dispIds) = 0;
  virtual HRESULT Invoke(int32_t dispId, const IID& riid, uint32_t lcid, uint16_t flags, void* params,
                         VARIANT* result, void* excepInfo, uint32_t* argErr) = 0;
};

struct IClassFactory : IUnknown {
  virtual HRESULT CreateInstance(IUnknown* outer, const IID& riid, void** ppv) = 0;
  virtual HRESULT LockServer(int32_t lock) = 0;
};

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
