// The slots of version 1.0 as programs built against it call them, written down once and never
// generated: each interface's members in slot order with their dispatch ids. The library must
// keep every one where it was, on every object, whatever later versions add after them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "com.h"
#include "typeinfo.h"
#include "vantor.h"
#include "vantor_test_support.h"

namespace {

// Compares hand-written slot tables with the type information that live objects report. The test
// creates one object per interface, asks it for its ITypeInfo and walks the table by index, so a
// row's position is as much a part of the check as its name and id. For each index it compares the
// vtable offset, the dispatch id and the name. Members described after the end of a table are not
// looked at, which leaves room for additions.
struct Slot {
  const char* slot;
  DISPID id;
};

// Row order is the slot order, so these tables must not be sorted or have rows inserted. The two
// DebugMode accessors share one dispatch id, as a property's read and write do, but hold separate
// slots.
const std::vector<Slot> kEngine10 = {
    {"get_DebugMode", 0x4003001E}, {"put_DebugMode", 0x4003001E}, {"Vantor_Start", 0x60030001},
    {"Vantor_Start_OnlySound", 0x60030002}, {"GetKeyDown", 0x60030005}, {"GetKeyUp", 0x60030006},
    {"GetKeyPressed", 0x60030007}, {"GetMouseState", 0x60030008}, {"SetMousePos", 0x60030009},
    {"CreateSound", 0x6003000B}, {"SoundPlay", 0x6003000C}, {"SoundVolume", 0x6003000D},
    {"SoundFrequency", 0x6003000E}, {"SoundStop", 0x6003000F}, {"CreateTexture", 0x60030010},
    {"Draw", 0x60030011}, {"DrawText", 0x60030012}, {"ClearScreen", 0x60030013}, {"AmbientColor", 0x60030014},
    {"SaveScreenshot", 0x60030015}, {"RenderAll", 0x60030016}, {"CreateFont", 0x60030017},
    {"DrawFont", 0x60030018}, {"SetMouseHide", 0x6003001B}, {"get_Version", 0x68030000},
    {"SetDebugMode", 0x6003001C}, {"Vantor_Unload", 0x6003001E},
};
const std::vector<Slot> kExtra10 = {
    {"HighScore_Create", 0x60030001}, {"HighScore_NewScore", 0x60030002}, {"HighScore_CheckPos", 0x60030003},
    {"HighScore_GetScore", 0x60030004}, {"HighScore_GetName", 0x60030005}, {"HighScore_GetValue", 0x60030006},
    {"PAK_OpenPAK", 0x60030007}, {"ShowOpenDialog", 0x60030008}, {"PAK_AddFile", 0x60030009},
    {"PAK_ExtractFile", 0x6003000A}, {"PAK_ExtractAll", 0x6003000B}, {"PAK_DeleteFile", 0x6003000C},
    {"PAK_FileCount", 0x6003000D}, {"FilesInFolder", 0x6003000E}, {"AddItem2Array1D", 0x6003000F},
    {"GetFileExt", 0x60030010}, {"GetFileShortName", 0x60030011}, {"OpenWebsite", 0x60030012},
    {"DownloadFile", 0x60030013}, {"IsOnline", 0x60030014}, {"get_GetFpsTooMuch", 0x68030015},
    {"get_GetFps", 0x68030016}, {"SetFPSLimit", 0x60030017}, {"Sleep", 0x60030018}, {"INIRead", 0x60030019},
    {"INIWrite", 0x6003001A}, {"SaveLog", 0x6003001B}, {"get_Pi", 0x6803001C}, {"get_Rad", 0x6803001D},
    {"FileExists", 0x6003001E}, {"RndNum", 0x6003001F}, {"IsRectInRect", 0x60030020},
    {"IsPointInRect", 0x60030021}, {"IsMouseOverArea", 0x60030022}, {"WrapAngle", 0x60030023},
    {"EnDeCode", 0x60030024}, {"GetDistance", 0x60030025}, {"GetAngle", 0x60030026},
    {"GoToAngle", 0x60030027},
};
const std::vector<Slot> kMusic10 = {
    {"LoadMP3", 0x60030001}, {"get_GetCurrentPosition", 0x68030002}, {"get_GetDuration", 0x68030003},
    {"SetVolume", 0x60030004}, {"PlayMP3", 0x60030005}, {"StopMP3", 0x60030006},
};

TEST(Abi, VersionOneSlotsStayWhereProgramsCallThem) {
  struct Row {
    const char* name;
    CLSID clsid;
    IID iid;
    const std::vector<Slot>& slots;
  };
  for (const Row& r : {Row{"Engine", CLSID_Engine, IID__Engine, kEngine10}, Row{"Extra", CLSID_Extra, IID__Extra, kExtra10},
                       Row{"MP3Player", CLSID_MP3Player, IID__MP3Player, kMusic10}}) {
    SCOPED_TRACE(r.name);
    ComPtr<IDispatch> object;
    kvtest::CreateVantorInto(r.clsid, r.iid, object.put_void());
    ASSERT_TRUE(object);
    ComPtr<ITypeInfo> info;
    ASSERT_EQ(object->GetTypeInfo(0, 0, info.put_void()), S_OK);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
    // Copied out because the attributes must not be read once they are released on the next line.
    const uint32_t described = attr->cFuncs;
    info->ReleaseTypeAttr(attr);
    // At least as many, not exactly as many: later members may follow. It also keeps each index
    // below within the description.
    ASSERT_GE(described, r.slots.size());
    // The description lists members in slot order, its offsets taken from the vtable itself.
    for (size_t i = 0; i < r.slots.size(); ++i) {
      FUNCDESC* f = nullptr;
      ASSERT_EQ(info->GetFuncDesc(static_cast<uint32_t>(i), &f), S_OK);
      // Seven slots come first, three of IUnknown and four of IDispatch. With 8-byte pointers,
      // Draw at index 15 must be at (7 + 15) * 8 = 176.
      EXPECT_EQ(f->oVft, static_cast<int16_t>((7 + i) * sizeof(void*))) << r.slots[i].slot;
      EXPECT_EQ(f->memid, r.slots[i].id) << r.slots[i].slot;
      BSTR name = nullptr;
      uint32_t n = 0;
      ASSERT_EQ(info->GetNames(f->memid, &name, 1, &n), S_OK);
      std::string slot = r.slots[i].slot;
      // Type information names a property without its accessor prefix, so get_DebugMode is
      // compared as DebugMode. GetKeyDown has no underscore after Get and stays whole.
      if (slot.rfind("get_", 0) == 0 || slot.rfind("put_", 0) == 0) slot = slot.substr(4);
      EXPECT_EQ(BstrToString(name), slot);
      // GetNames hands the string to the caller, while the function description goes back to the
      // type info that lent it.
      SysFreeString(name);
      info->ReleaseFuncDesc(f);
    }
  }
}

}  // namespace
