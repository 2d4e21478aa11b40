// The type description each object of the loaded libvantor.so hands out: one entry per member of
// its list, in slot order, with names, kinds, slots, parameter types, flags and defaults.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "com.h"
#include "typeinfo.h"
#include "vantor.h"
#include "vantor_test_support.h"

namespace {

// One expected row of a type description. Its position in the list matters as much as its fields,
// because the tests use it as the function index.
struct Listed {
  std::string slot;
  int kind;
  DISPID id;
};

// Keeps the slot name as text, the kind and the id, and drops the parameters and defaults. The
// trailing comma lets two member lists stand side by side in one initializer, as the two combined
// lists below need.
#define KV_LISTED(Slot, Kind, DispId, Parameters, Defaults) Listed{#Slot, Kind, DispId},
const std::vector<Listed> kEngine{VANTOR_ENGINE_MEMBERS(KV_LISTED)};
const std::vector<Listed> kExtra{VANTOR_EXTRA_MEMBERS(KV_LISTED)};
const std::vector<Listed> kMusic{VANTOR_MP3PLAYER_MEMBERS(KV_LISTED)};
// The objects describe the newest interface they have: the older one's members, then its own.
const std::vector<Listed> kEngine2{VANTOR_ENGINE_MEMBERS(KV_LISTED) VANTOR_ENGINE2_MEMBERS(KV_LISTED)};
const std::vector<Listed> kMusic2{VANTOR_MP3PLAYER_MEMBERS(KV_LISTED) VANTOR_MP3PLAYER2_MEMBERS(KV_LISTED)};
#undef KV_LISTED

// The iid only chooses which interface the object is asked for; the description may be of a newer
// one, so asking for IID__Engine is expected to yield _Engine2. The checks are EXPECT because
// ASSERT's bare return does not compile in a function that returns a value.
ComPtr<ITypeInfo> Describe(const CLSID& clsid, const IID& iid) {
  ComPtr<IDispatch> object;
  kvtest::CreateVantorInto(clsid, iid, object.put_void());
  uint32_t count = 0;
  EXPECT_EQ(object->GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 1u);
  ComPtr<ITypeInfo> info;
  EXPECT_EQ(object->GetTypeInfo(0, 0, info.put_void()), S_OK);
  return info;
}

// Returns the member's own name first, then its parameter names. Sixteen places are enough for
// Draw, which needs fourteen: itself and thirteen parameters. The caller owns each returned BSTR,
// so each is freed once copied.
std::vector<std::string> Names(ITypeInfo* info, MEMBERID id) {
  BSTR names[16] = {};
  uint32_t n = 0;
  EXPECT_EQ(info->GetNames(id, names, 16, &n), S_OK);
  std::vector<std::string> out;
  for (uint32_t i = 0; i < n; ++i) {
    out.push_back(BstrToString(names[i]));
    SysFreeString(names[i]);
  }
  return out;
}

TEST(TypeInfo, EveryListedMemberInSlotOrder) {
  struct Case {
    const char* name;
    CLSID clsid;
    IID asked, described;
    const std::vector<Listed>& members;
  };
  // The first two rows differ only in the interface asked for and expect the same description, so
  // an old and a new caller see the same members.
  for (const Case& c : {Case{"_Engine2", CLSID_Engine, IID__Engine, IID__Engine2, kEngine2},
                        Case{"_Engine2", CLSID_Engine, IID__Engine2, IID__Engine2, kEngine2},
                        Case{"_Extra", CLSID_Extra, IID__Extra, IID__Extra, kExtra},
                        Case{"_MP3Player2", CLSID_MP3Player, IID__MP3Player, IID__MP3Player2, kMusic2}}) {
    SCOPED_TRACE(c.name);
    ComPtr<ITypeInfo> info = Describe(c.clsid, c.asked);
    ASSERT_TRUE(info);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->guid, c.described);
    // Must hold before the loop below, which uses one index for both the description and the list.
    // The attributes are read before ReleaseTypeAttr, since the pointer is not valid afterwards.
    ASSERT_EQ(attr->cFuncs, c.members.size());
    info->ReleaseTypeAttr(attr);
    BSTR name = nullptr;
    // MEMBERID_NIL asks for the name of the type itself instead of one of its members.
    ASSERT_EQ(info->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(BstrToString(name), c.name);
    SysFreeString(name);
    // With 8-byte pointers, member 0 is expected at vtable offset 7 * 8 = 56 and member 24 at 31 *
    // 8 = 248.
    for (size_t i = 0; i < c.members.size(); ++i) {
      const Listed& m = c.members[i];
      FUNCDESC* f = nullptr;
      ASSERT_EQ(info->GetFuncDesc(static_cast<uint32_t>(i), &f), S_OK);
      EXPECT_EQ(f->memid, m.id) << m.slot;
      EXPECT_EQ(f->invkind, m.kind) << m.slot;
      // the slots after IUnknown's three and IDispatch's four
      EXPECT_EQ(f->oVft, static_cast<int16_t>((7 + i) * sizeof(void*))) << m.slot;
      // Late-bound callers use a property's name without its four-character accessor prefix, so
      // get_DebugMode is expected as DebugMode. Methods keep their slot name whole.
      std::string late = m.kind == VANTOR_METHOD ? m.slot : m.slot.substr(4);
      EXPECT_EQ(Names(info.get(), f->memid).front(), late);
      info->ReleaseFuncDesc(f);
    }
  }
}

// The parameters of three members, each type, flag and default as the lists write them.
TEST(TypeInfo, ParameterTypesFlagsAndDefaults) {
  ComPtr<ITypeInfo> engine = Describe(CLSID_Engine, IID__Engine);
  ComPtr<ITypeInfo> extra = Describe(CLSID_Extra, IID__Extra);
  // Finds a member by slot name and uses its place in the list as the function index. The shorter
  // kEngine list works on the _Engine2 description because the older members come first there. A
  // name that is not listed gives null.
  auto func = [](ITypeInfo* info, const std::string& slot, const std::vector<Listed>& list) {
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i].slot == slot) {
        FUNCDESC* f = nullptr;
        EXPECT_EQ(info->GetFuncDesc(static_cast<uint32_t>(i), &f), S_OK);
        return f;
      }
    return static_cast<FUNCDESC*>(nullptr);
  };
  FUNCDESC* draw = func(engine.get(), "Draw", kEngine);
  ASSERT_TRUE(draw);
  // Guards the fixed parameter indexes used below.
  ASSERT_EQ(draw->cParams, 13);
  const ELEMDESC* p = draw->lprgelemdescParam;
  // VT_UNKNOWN is already an interface pointer, so a pointer to it lets the callee replace the
  // caller's object, which matches the in and out flags.
  EXPECT_EQ(p[0].tdesc.vt, VT_PTR);
  EXPECT_EQ(p[0].tdesc.lptdesc->vt, VT_UNKNOWN);
  EXPECT_EQ(p[0].paramdesc.wParamFlags, PARAMFLAG_FIN | PARAMFLAG_FOUT);
  EXPECT_EQ(p[1].tdesc.vt, VT_R4);
  EXPECT_EQ(p[1].paramdesc.wParamFlags, PARAMFLAG_FIN);
  EXPECT_EQ(p[6].tdesc.vt, VT_I2);  // AlphaTransp
  // An ASSERT, because pparamdescex may only be followed when PARAMFLAG_FHASDEFAULT is set.
  ASSERT_EQ(p[6].paramdesc.wParamFlags, PARAMFLAG_FIN | PARAMFLAG_FOPT | PARAMFLAG_FHASDEFAULT);
  // The default carries its own type: a VT_I4 value of 100 for a VT_I2 parameter.
  EXPECT_EQ(p[6].paramdesc.pparamdescex->varDefaultValue.vt, VT_I4);
  EXPECT_EQ(p[6].paramdesc.pparamdescex->varDefaultValue.lVal, 100);
  // Name 0 is the member itself, so parameter 6 has name 7.
  EXPECT_EQ(Names(engine.get(), draw->memid).at(7), "AlphaTransp");

  FUNCDESC* debug = func(engine.get(), "get_DebugMode", kEngine);
  ASSERT_TRUE(debug && debug->cParams == 1);
  // The getter's result is described as a parameter: a pointer to the value, marked as the return
  // value.
  EXPECT_EQ(debug->lprgelemdescParam[0].tdesc.lptdesc->vt, VT_BOOL);
  EXPECT_EQ(debug->lprgelemdescParam[0].paramdesc.wParamFlags, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL);

  FUNCDESC* inRect = func(extra.get(), "IsPointInRect", kExtra);
  ASSERT_TRUE(inRect && inRect->cParams == 4);
  // Refers into the descriptor's own memory, so it is good only while inRect is not released.
  const TYPEDESC& rect = *inRect->lprgelemdescParam[2].tdesc.lptdesc;
  ASSERT_EQ(rect.vt, VT_USERDEFINED);
  ComPtr<ITypeInfo> record;
  // A reference handle has meaning only to the type info that issued it, so extra has to resolve
  // it.
  ASSERT_EQ(extra->GetRefTypeInfo(rect.hreftype, record.put()), S_OK);
  BSTR name = nullptr;
  ASSERT_EQ(record->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(BstrToString(name), "RECT");
  SysFreeString(name);
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(record->GetTypeAttr(&attr), S_OK);
  EXPECT_EQ(attr->typekind, TKIND_RECORD);
  EXPECT_EQ(attr->cbSizeInstance, sizeof(RECT));

  FUNCDESC* files = func(extra.get(), "FilesInFolder", kExtra);
  ASSERT_TRUE(files && files->cParams == 4);
  const TYPEDESC& list = files->lprgelemdescParam[3].tdesc;
  ASSERT_EQ(list.vt, VT_PTR);
  EXPECT_EQ(list.lptdesc->vt, VT_SAFEARRAY);
  EXPECT_EQ(files->lprgelemdescParam[0].paramdesc.pparamdescex->varDefaultValue.vt, VT_BSTR);
}

TEST(TypeInfo, AskedForWhatItHasNot) {
  ComPtr<IDispatch> object;
  kvtest::CreateVantorInto(CLSID_Extra, IID__Extra, object.put_void());
  // Starts non-null, so finding null afterwards proves that the failing call cleared it.
  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(object->GetTypeInfo(1, 0, &none), DISP_E_BADINDEX);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(object->GetTypeInfo(0, 0, nullptr), E_POINTER);
  EXPECT_EQ(object->GetTypeInfoCount(nullptr), E_POINTER);
  ComPtr<ITypeInfo> info = Describe(CLSID_Extra, IID__Extra);
  FUNCDESC* f = nullptr;
  // Indexes start at zero, so the member count is the first one out of range.
  EXPECT_EQ(info->GetFuncDesc(static_cast<uint32_t>(kExtra.size()), &f), DISP_E_BADINDEX);
  BSTR names[2];
  // Starts non-zero so that the failing call must be what sets the count to 0.
  uint32_t n = 7;
  EXPECT_EQ(info->GetNames(0x12345, names, 2, &n), TYPE_E_ELEMENTNOTFOUND);
  EXPECT_EQ(n, 0u);
  ComPtr<ITypeInfo> record;
  for (HREFTYPE bad : {0u, 3u, 99u}) EXPECT_EQ(info->GetRefTypeInfo(bad, record.put()), TYPE_E_ELEMENTNOTFOUND);
  // The unknown id has to be reported even when no output is requested.
  EXPECT_EQ(info->GetDocumentation(0x12345, nullptr, nullptr, nullptr, nullptr), TYPE_E_ELEMENTNOTFOUND);
}

}  // namespace
