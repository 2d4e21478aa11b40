// Type descriptions as automation hands them out (ITypeInfo and its records, 64-bit layouts): what
// an object's members are called, their kinds, vtable offsets, argument names, types and defaults.
// Bindings for other languages read them to call the members by slot.
#pragma once

#include "com.h"

using MEMBERID = int32_t;
using HREFTYPE = uint32_t;
constexpr MEMBERID MEMBERID_NIL = -1;

// TYPEDESC.vt beyond the VARIANT types.
constexpr VARTYPE VT_HRESULT = 25;
constexpr VARTYPE VT_PTR = 26;          // lptdesc: what it points to
constexpr VARTYPE VT_SAFEARRAY = 27;    // lptdesc: the element type
constexpr VARTYPE VT_USERDEFINED = 29;  // hreftype: GetRefTypeInfo gives the record's description

enum TYPEKIND : int32_t { TKIND_ENUM, TKIND_RECORD, TKIND_MODULE, TKIND_INTERFACE, TKIND_DISPATCH, TKIND_COCLASS };
enum FUNCKIND : int32_t { FUNC_VIRTUAL, FUNC_PUREVIRTUAL, FUNC_NONVIRTUAL, FUNC_STATIC, FUNC_DISPATCH };
enum INVOKEKIND : int32_t { INVOKE_FUNC = 1, INVOKE_PROPERTYGET = 2, INVOKE_PROPERTYPUT = 4, INVOKE_PROPERTYPUTREF = 8 };
enum CALLCONV : int32_t { CC_STDCALL = 4 };

constexpr uint16_t PARAMFLAG_FIN = 0x1;
constexpr uint16_t PARAMFLAG_FOUT = 0x2;
constexpr uint16_t PARAMFLAG_FRETVAL = 0x8;
constexpr uint16_t PARAMFLAG_FOPT = 0x10;
constexpr uint16_t PARAMFLAG_FHASDEFAULT = 0x20;

constexpr uint16_t TYPEFLAG_FDUAL = 0x40;
constexpr uint16_t TYPEFLAG_FDISPATCHABLE = 0x1000;

struct TYPEDESC {
  union {
    TYPEDESC* lptdesc;
    HREFTYPE hreftype;
  };
  VARTYPE vt;
};

struct PARAMDESCEX {
  uint32_t cBytes;  // sizeof(PARAMDESCEX)
  VARIANT varDefaultValue;
};

struct PARAMDESC {
  PARAMDESCEX* pparamdescex;  // with PARAMFLAG_FHASDEFAULT
  uint16_t wParamFlags;
};

struct ELEMDESC {
  TYPEDESC tdesc;
  PARAMDESC paramdesc;
};

struct FUNCDESC {
  MEMBERID memid;
  int32_t* lprgscode;
  ELEMDESC* lprgelemdescParam;
  FUNCKIND funckind;
  INVOKEKIND invkind;
  CALLCONV callconv;
  int16_t cParams;     // the result parameter (PARAMFLAG_FRETVAL) included
  int16_t cParamsOpt;
  int16_t oVft;        // byte offset of the member's slot in the vtable
  int16_t cScodes;
  ELEMDESC elemdescFunc;
  uint16_t wFuncFlags;
};

struct TYPEATTR {
  GUID guid;
  uint32_t lcid;
  uint32_t dwReserved;
  MEMBERID memidConstructor;
  MEMBERID memidDestructor;
  char* lpstrSchema;
  uint32_t cbSizeInstance;
  TYPEKIND typekind;
  uint16_t cFuncs;
  uint16_t cVars;
  uint16_t cImplTypes;
  uint16_t cbSizeVft;
  uint16_t cbAlignment;
  uint16_t wTypeFlags;
  uint16_t wMajorVerNum;
  uint16_t wMinorVerNum;
  TYPEDESC tdescAlias;
  struct {
    uintptr_t dwReserved;
    uint16_t wIDLFlags;
  } idldescType;
};

static_assert(sizeof(TYPEDESC) == 16 && sizeof(ELEMDESC) == 32 && sizeof(PARAMDESCEX) == 32);
static_assert(offsetof(FUNCDESC, elemdescFunc) == 48 && sizeof(FUNCDESC) == 88);
static_assert(offsetof(TYPEATTR, tdescAlias) == 64 && sizeof(TYPEATTR) == 96);

// Names are UTF-8 (BSTR and char*), as everywhere in this binary interface. Slots a caller of
// this kit needs are implemented; the others answer E_NOTIMPL.
struct ITypeInfo : IUnknown {
  virtual HRESULT GetTypeAttr(TYPEATTR** attr) = 0;
  virtual HRESULT GetTypeComp(void** comp) = 0;
  virtual HRESULT GetFuncDesc(uint32_t index, FUNCDESC** desc) = 0;
  virtual HRESULT GetVarDesc(uint32_t index, void** desc) = 0;
  // The member's name, then its parameters' names (the result's too).
  virtual HRESULT GetNames(MEMBERID memid, BSTR* names, uint32_t maxNames, uint32_t* count) = 0;
  virtual HRESULT GetRefTypeOfImplType(uint32_t index, HREFTYPE* ref) = 0;
  virtual HRESULT GetImplTypeFlags(uint32_t index, int32_t* flags) = 0;
  virtual HRESULT GetIDsOfNames(char** names, uint32_t count, MEMBERID* ids) = 0;
  virtual HRESULT Invoke(void* object, MEMBERID memid, uint16_t flags, DISPPARAMS* params, VARIANT* result,
                         void* excepInfo, uint32_t* argErr) = 0;
  // MEMBERID_NIL describes the type itself.
  virtual HRESULT GetDocumentation(MEMBERID memid, BSTR* name, BSTR* doc, uint32_t* helpContext, BSTR* helpFile) = 0;
  virtual HRESULT GetDllEntry(MEMBERID memid, INVOKEKIND kind, BSTR* dll, BSTR* name, uint16_t* ordinal) = 0;
  virtual HRESULT GetRefTypeInfo(HREFTYPE ref, ITypeInfo** info) = 0;
  virtual HRESULT AddressOfMember(MEMBERID memid, INVOKEKIND kind, void** address) = 0;
  virtual HRESULT CreateInstance(IUnknown* outer, const IID& riid, void** object) = 0;
  virtual HRESULT GetMops(MEMBERID memid, BSTR* mops) = 0;
  virtual HRESULT GetContainingTypeLib(void** lib, uint32_t* index) = 0;
  virtual void ReleaseTypeAttr(TYPEATTR* attr) = 0;
  virtual void ReleaseFuncDesc(FUNCDESC* desc) = 0;
  virtual void ReleaseVarDesc(void* desc) = 0;
};

inline constexpr IID IID_ITypeInfo = {0x00020401, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

constexpr HRESULT DISP_E_BADINDEX = static_cast<HRESULT>(0x8002000Bu);          // no element at that index
constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = static_cast<HRESULT>(0x8002802Bu);   // no member or type by that id
