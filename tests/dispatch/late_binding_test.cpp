// Late binding of the loaded libvantor.so: names and ids, the failure codes, and every member
// called by slot and by name giving the same results and side effects.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "com.h"
#include "system.h"
#include "vantor.h"
#include "by_name.h"
#include "vantor_test_support.h"

namespace {

namespace fs = std::filesystem;
using kvtest::ReadFile;

using kvtest::Args;
using kvtest::CallByName;
using kvtest::IdOf;
using kvtest::kCall;

// A result as text, the same for a slot's typed result and a VARIANT from Invoke.
std::string Describe(const VARIANT& v) {
  // An array is written as its element texts, each followed by a semicolon. Every element is
  // viewed through a by-reference VARIANT pointing into the array's own data, so nothing is copied
  // and nothing here needs clearing. A null array gives just "array:", the same as an empty one.
  // Only the first dimension's count is used.
  if (v.vt & VT_ARRAY) {
    std::string s = "array:";
    SAFEARRAY* sa = v.parray;
    for (uint32_t i = 0; sa && i < sa->rgsabound[0].cElements; ++i) {
      VARTYPE vt = SafeArrayElementType(sa);
      VARIANT e = VariantByRef(vt, static_cast<char*>(sa->pvData) + static_cast<size_t>(i) * sa->cbElements);
      std::string t;
      VariantToString(e, &t);
      s += t + ";";
    }
    return s;
  }
  // Objects are compared only by whether there is one. The two runs work on fresh objects, so
  // their addresses would differ even when the members behave alike.
  if (v.vt == VT_UNKNOWN || v.vt == VT_DISPATCH) return v.punkVal ? "object" : "nothing";
  std::string t;
  // A type that has no text form still gives a stable answer, its type number, so two such results
  // can be compared.
  if (!VariantToString(v, &t)) return "vt" + std::to_string(v.vt);
  // The type number is part of the text, so a result of the wrong type is a difference even when
  // the value matches: a 16-bit 1 gives "2:1" and a 32-bit 1 gives "3:1".
  return std::to_string(v.vt) + ":" + t;
}

// A failed call's result is not looked at.
std::string Outcome(HRESULT hr, VARIANT result) {
  // The HRESULT is always part of the text, so two failed calls are equal only if they failed with
  // the same code.
  std::string s = "hr=" + std::to_string(hr) + (FAILED(hr) ? "" : " " + Describe(result));
  // Outcome takes over the result it is given and clears it here, also after a failure. That is
  // why the slot lambdas below never free the BSTR or SAFEARRAY they pass in, and why they must
  // not use it afterwards.
  VariantClear(&result);
  return s;
}
// Wraps a slot's typed result in the VARIANT that Invoke would have returned for it, then hands it
// to the overload above. A VARIANT argument picks that overload directly, because a non-template
// function wins over an equally good template.
template <class T>
std::string Outcome(HRESULT hr, T value) {
  VARIANT v;
  VariantInit(&v);
  // The BSTR and SAFEARRAY cases store the pointer without copying, so ownership moves into v. The
  // size test in the last branch depends on T, so it stops the build only when Outcome is used
  // with a type that has no case here.
  if constexpr (std::is_same_v<T, float>) v = VariantFromR4(value);
  else if constexpr (std::is_same_v<T, int32_t>) v = VariantFromI4(value);
  else if constexpr (std::is_same_v<T, BSTR>) v.vt = VT_BSTR, v.bstrVal = value;
  else if constexpr (std::is_same_v<T, SAFEARRAY*>) v.vt = VT_ARRAY | SafeArrayElementType(value), v.parray = value;
  else static_assert(sizeof(T) == 0);
  return Outcome(hr, v);
}
// A VARIANT_BOOL is a 16-bit integer in COM, so the type alone cannot tell a flag from a number.
// The two therefore have helpers with their own names, and the caller picks the one that matches
// the member's declared result.
std::string OutcomeFlag(HRESULT hr, VARIANT_BOOL b) { return Outcome(hr, VariantFromBool(b)); }
std::string OutcomeI2(HRESULT hr, int16_t i) { return Outcome(hr, VariantFromI2(i)); }
// For members without a result. The zeroed VARIANT is VT_EMPTY, which is also what RunByName
// starts from, so the texts agree only if Invoke leaves the result empty.
std::string OutcomeNone(HRESULT hr) { return Outcome(hr, VARIANT{}); }

// ---- Names and ids ----------------------------------------------------------------------------

struct ListedMember {
  // The name as the vtable slot has it, so a property still carries its accessor prefix here.
  // NameOf turns it into the name a late-bound caller uses.
  const char* slot;
  int kind;
  DISPID id;
};
// Turns one row of a member list into one initializer. The slot name becomes a string, and the
// parameters and defaults are dropped because these tests need only names and ids. The tables come
// from the lists themselves, so a member added to a list is tested without a change here.
#define LISTED(Slot, Kind, DispId, Parameters, Defaults) {#Slot, Kind, DispId},
const ListedMember kEngineList[] = {VANTOR_ENGINE_MEMBERS(LISTED)};
const ListedMember kExtraList[] = {VANTOR_EXTRA_MEMBERS(LISTED)};
const ListedMember kMp3List[] = {VANTOR_MP3PLAYER_MEMBERS(LISTED)};
const ListedMember kEngine2List[] = {VANTOR_ENGINE2_MEMBERS(LISTED)};
const ListedMember kMp3List2[] = {VANTOR_MP3PLAYER2_MEMBERS(LISTED)};
#undef LISTED

// A method is called by its slot name. Any other kind loses its first four characters, the
// accessor prefix: "get_Pi" becomes "Pi", and "get_GetFps" becomes "GetFps".
std::string NameOf(const ListedMember& m) {
  std::string s = m.slot;
  return m.kind == VANTOR_METHOD ? s : s.substr(4);
}

template <class I, size_t N>
void ExpectNamesResolve(const CLSID& clsid, const IID& iid, const ListedMember (&list)[N]) {
  ComPtr<I> object;
  kvtest::CreateVantorInto(clsid, iid, object.put_void());
  // In a helper, ASSERT leaves only the helper. The calling test goes on with its next list.
  ASSERT_TRUE(object);
  for (const ListedMember& m : list) {
    std::string lower = NameOf(m), upper = NameOf(m);
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    // Each member is looked up as listed, in lower case and in upper case, and all three must give
    // the same id.
    for (const std::string& name : {NameOf(m), lower, upper}) {
      char* names[] = {const_cast<char*>(name.c_str())};
      // Reset for every lookup, so an id left over from the previous spelling cannot make a failed
      // lookup look right.
      DISPID id = 0;
      EXPECT_EQ(object->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK) << name;
      EXPECT_EQ(id, m.id) << name;
    }
  }
}

TEST(LateBinding, EveryListedNameResolvesWithoutRegardToCase) {
  ExpectNamesResolve<_Engine>(CLSID_Engine, IID__Engine, kEngineList);
  ExpectNamesResolve<_Extra>(CLSID_Extra, IID__Extra, kExtraList);
  ExpectNamesResolve<_MP3Player>(CLSID_MP3Player, IID__MP3Player, kMp3List);
  // The second interfaces' members on the same objects, whichever interface was asked for.
  ExpectNamesResolve<_Engine>(CLSID_Engine, IID__Engine, kEngine2List);
  ExpectNamesResolve<_Engine2>(CLSID_Engine, IID__Engine2, kEngine2List);
  ExpectNamesResolve<_MP3Player>(CLSID_MP3Player, IID__MP3Player, kMp3List2);
  // The ids the type library gives _Engine, and the numbering of the others.
  EXPECT_EQ(VantorDispId::Engine::Vantor_Start, 0x60030001);
  // In the ids checked here methods have 0x6003 in the high half and property reads 0x6803, with
  // the position in the low half. They are written as literals because a caller may have stored
  // them: renumbering would break it even though lookup by name still worked.
  EXPECT_EQ(VantorDispId::Engine::get_Version, 0x68030000);
  EXPECT_EQ(VantorDispId::Extra::GoToAngle, 0x60030027);
  EXPECT_EQ(VantorDispId::MP3Player::get_GetDuration, 0x68030003);
  // The second interface's methods are numbered straight on from the first interface's last
  // method, so no existing id moves.
  EXPECT_EQ(VantorDispId::Engine::MountArchive, VantorDispId::Engine::Vantor_Unload + 1);
  EXPECT_EQ(VantorDispId::MP3Player::SetLoop, VantorDispId::MP3Player::StopMP3 + 1);
}

// An old caller's view: the interface ids it knows answer with the same object and vtable, whose
// old slots are where they were; the new ids answer too, and the Extra class has no second one.
TEST(LateBinding, SecondInterfacesExtendTheFirstOnTheSameObject) {
  // One class with its first and its second interface id.
  struct Row {
    CLSID clsid;
    IID older, newer;
  };
  for (const Row& r : {Row{CLSID_Engine, IID__Engine, IID__Engine2}, Row{CLSID_MP3Player, IID__MP3Player, IID__MP3Player2}}) {
    ComPtr<IUnknown> object;
    kvtest::CreateVantorInto(r.clsid, r.older, object.put_void());
    ASSERT_TRUE(object);
    // Raw pointers, because the addresses themselves are compared below. Each successful
    // QueryInterface adds a reference, and the loop at the end gives all three back while the
    // ComPtr still holds its own.
    void *older = nullptr, *newer = nullptr, *dispatch = nullptr;
    ASSERT_EQ(object->QueryInterface(r.older, &older), S_OK);
    ASSERT_EQ(object->QueryInterface(r.newer, &newer), S_OK);
    ASSERT_EQ(object->QueryInterface(IID_IDispatch, &dispatch), S_OK);
    // Equal addresses mean one object with one vtable pointer serves both ids, so a caller holding
    // the old interface uses the same table as one holding the new.
    EXPECT_EQ(older, newer);
    EXPECT_EQ(older, dispatch);
    for (void* p : {older, newer, dispatch}) static_cast<IUnknown*>(p)->Release();
  }
  ComPtr<IUnknown> extra;
  kvtest::CreateVantorInto(CLSID_Extra, IID__Extra, extra.put_void());
  // Starts as a non-null dummy, so the null check after the call proves that a refused
  // QueryInterface really wrote to the output.
  void* p = reinterpret_cast<void*>(1);
  EXPECT_EQ(extra->QueryInterface(IID__Engine2, &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
  // The old slots keep their places (the vtable prefix is _Engine's own layout).
  static_assert(std::is_base_of_v<_Engine, _Engine2> && std::is_base_of_v<_MP3Player, _MP3Player2>);
}

TEST(LateBinding, ArgumentNamesGiveTheirPositions) {
  ComPtr<_Extra> extra;
  kvtest::CreateVantorInto(CLSID_Extra, IID__Extra, extra.put_void());
  ASSERT_TRUE(extra);
  // The first name is the member and the others are its arguments, which is the order
  // GetIDsOfNames requires. The mixed case shows that argument names ignore case too.
  char* names[] = {const_cast<char*>("gotoangle"), const_cast<char*>("SPEED"), const_cast<char*>("x"),
                   const_cast<char*>("nope")};
  DISPID ids[4] = {};
  // One unknown name fails the call as a whole, yet every entry is still filled in. Argument ids
  // are positions counted from 0 in declaration order, so X is 0 and Speed is 3, and the unknown
  // name gets DISPID_UNKNOWN.
  EXPECT_EQ(extra->GetIDsOfNames(IID_NULL, names, 4, 0, ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[0], VantorDispId::Extra::GoToAngle);
  EXPECT_EQ(ids[1], 3);
  EXPECT_EQ(ids[2], 0);
  EXPECT_EQ(ids[3], DISPID_UNKNOWN);

  // Named arguments: GoToAngle(X, Y, Angle, Speed := 2) with Speed given by name.
  float x = 1, y = 1;
  // In DISPPARAMS the named arguments come first and the positional ones follow in reverse. So
  // rg[0] is Speed, named by the 3 in the line below, rg[1] is Angle, rg[2] is Y and rg[3] is X.
  VARIANT rg[4] = {VariantFromR8(2), VariantFromR8(0), VariantByRef(VT_R4, &y), VariantByRef(VT_R4, &x)};
  DISPID named[1] = {3};
  DISPPARAMS dp{rg, named, 4, 1};
  EXPECT_EQ(extra->Invoke(ids[0], IID_NULL, 0, DISPATCH_METHOD, &dp, nullptr, nullptr, nullptr), S_OK);
  // Moving by speed 2 at angle 0 takes x from 1 to 3 and leaves y at 1. The new values are read
  // from the caller's own floats, which shows that by-reference arguments are written back.
  EXPECT_FLOAT_EQ(x, 3);
  EXPECT_NEAR(y, 1, 1e-5);
}

// ---- Failure codes ----------------------------------------------------------------------------

TEST(LateBinding, FailuresGiveTheStandardCodesAndTheArgumentPosition) {
  ComPtr<_Extra> extra;
  kvtest::CreateVantorInto(CLSID_Extra, IID__Extra, extra.put_void());
  ASSERT_TRUE(extra);
  // Declared outside the table because the rows pass its address, and their lambdas run only
  // later, in the loop.
  RECT rect{0, 0, 10, 10};
  struct Row {
    const char* what;
    DISPID id;
    uint16_t flags;
    std::function<void(Args&)> args;
    HRESULT hr;
    int argErr;  // -1: not set
  };
  // The expected argument position is an index into rgvarg, which holds the arguments in reverse.
  // With four arguments the first has index 3, the second 2 and the last 0. The final row has no
  // position because there the arguments pass the conversion and the member itself refuses them,
  // so its own code comes back from Invoke.
  const Row rows[] = {
      {"unknown id", 0x6003ABCD, kCall, [](Args&) {}, DISP_E_MEMBERNOTFOUND, -1},
      {"write to a method", VantorDispId::Extra::GetDistance, DISPATCH_PROPERTYPUT,
       [](Args& a) { a << VariantFromI4(1); }, DISP_E_MEMBERNOTFOUND, -1},
      {"write to a read-only property", VantorDispId::Extra::get_Pi, DISPATCH_PROPERTYPUT,
       [](Args& a) { a << VariantFromI4(1); }, DISP_E_MEMBERNOTFOUND, -1},
      {"too few", VantorDispId::Extra::GetDistance, kCall,
       [](Args& a) { a << VariantFromI4(1) << VariantFromI4(2); }, DISP_E_BADPARAMCOUNT, -1},
      {"too many", VantorDispId::Extra::GetFileExt, kCall,
       [](Args& a) { a << VariantFromString("a.b") << VariantFromString("c"); }, DISP_E_BADPARAMCOUNT, -1},
      {"arguments to a property read", VantorDispId::Extra::get_Rad, DISPATCH_PROPERTYGET,
       [](Args& a) { a << VariantFromI4(1); }, DISP_E_BADPARAMCOUNT, -1},
      {"required argument left out", VantorDispId::Extra::GetDistance, kCall,
       [](Args& a) { a << VariantFromI4(1) << VariantMissing() << VariantFromI4(3) << VariantFromI4(4); },
       DISP_E_PARAMNOTOPTIONAL, 2},
      {"text that is no number (first of four is rgvarg[3])", VantorDispId::Extra::GetDistance, kCall,
       [](Args& a) { a << VariantFromString("nan") << VariantFromI4(2) << VariantFromI4(3) << VariantFromI4(4); },
       DISP_E_TYPEMISMATCH, 3},
      {"hex text", VantorDispId::Extra::GetDistance, kCall,
       [](Args& a) { a << VariantFromI4(1) << VariantFromI4(2) << VariantFromI4(3) << VariantFromString("0x10"); },
       DISP_E_TYPEMISMATCH, 0},
      {"an object for a number", VantorDispId::Extra::RndNum, kCall,
       [](Args& a) {
         VARIANT u;
         VariantInit(&u);
         u.vt = VT_UNKNOWN;
         a << VariantFromI4(1) << u;
       },
       DISP_E_TYPEMISMATCH, 0},
      {"a number for a rectangle", VantorDispId::Extra::IsRectInRect, kCall,
       [&](Args& a) { a << VariantFromRecord(&rect) << VariantFromI4(5); }, DISP_E_TYPEMISMATCH, 0},
      {"a byte out of range", VantorDispId::Extra::EnDeCode, kCall,
       [](Args& a) { a << VariantFromString("x") << VariantFromI4(256); }, DISP_E_OVERFLOW, 0},
      {"a 16-bit number out of range", VantorDispId::Extra::SetFPSLimit, kCall,
       [](Args& a) { a << VariantFromI4(70000); }, DISP_E_OVERFLOW, 0},
      {"null reference", VantorDispId::Extra::WrapAngle, kCall,
       [](Args& a) { a << VariantByRef(VT_R4, nullptr); }, E_INVALIDARG, 0},
      {"nan text through the member's own VARIANT arguments", VantorDispId::Extra::IsPointInRect, kCall,
       [&](Args& a) { a << VariantFromString("nan") << VariantFromString("nan") << VariantFromRecord(&rect); },
       CTL_E_TYPEMISMATCH, -1},
  };
  for (const Row& row : rows) {
    Args args;
    row.args(args);
    // The backing storage for the argument array. It is declared out here so that it lives until
    // Invoke has returned.
    std::vector<VARIANT> store;
    DISPPARAMS dp = args.Params(store);
    VARIANT result;
    VariantInit(&result);
    // An arbitrary value that no row expects. Rows marked -1 require it to be still there, so they
    // also prove that Invoke does not touch the position when no single argument is to blame.
    uint32_t argErr = 12345;
    EXPECT_EQ(extra->Invoke(row.id, IID_NULL, 0, row.flags, &dp, &result, nullptr, &argErr), row.hr) << row.what;
    EXPECT_EQ(argErr, row.argErr < 0 ? 12345u : static_cast<uint32_t>(row.argErr)) << row.what;
    VariantClear(&result);
  }

  // Interface other than IID_NULL, names that do not exist, a named argument that does not.
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  // The interface argument of Invoke is reserved and has to be IID_NULL. Even the object's own
  // interface id is refused, although the member exists and needs no arguments.
  EXPECT_EQ(extra->Invoke(VantorDispId::Extra::get_Pi, IID__Extra, 0, kCall, &none, nullptr, nullptr, nullptr),
            DISP_E_UNKNOWNINTERFACE);
  char* unknown[] = {const_cast<char*>("NoSuchMember")};
  DISPID id = 0;
  EXPECT_EQ(extra->GetIDsOfNames(IID_NULL, unknown, 1, 0, &id), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(id, DISPID_UNKNOWN);
  // Names argument position 7 of a member that has no such position. The error then points at
  // index 0, the entry in rgvarg that carried the bad name; starting argErr at 99 shows that the 0
  // was written.
  VARIANT rg[1] = {VariantFromI4(1)};
  DISPID named[1] = {7};
  DISPPARAMS bad{rg, named, 1, 1};
  uint32_t argErr = 99;
  EXPECT_EQ(extra->Invoke(VantorDispId::Extra::WrapAngle, IID_NULL, 0, kCall, &bad, nullptr, nullptr, &argErr),
            DISP_E_PARAMNOTFOUND);
  EXPECT_EQ(argErr, 0u);
}

// ---- The same member by slot and by name --------------------------------------------------------

// What one run leaves behind besides its results: the application folder's files and the
// caller's variables that in-out arguments reach.
struct Vars {
  // Each run gets a folder of its own, so the files of one cannot hide what the other failed to
  // write. The destructor body runs before members are destroyed, so the window and the VARIANTs
  // are gone before the folder object is.
  kvtest::TempFolder app{"kv-late"};
  // The angle starts above a full turn, so WrapAngle has something to change and State can show
  // it.
  float x = 10, y = 20, ang = 370;
  int16_t fps = 0;
  // Zero means no window, and the destructor then has nothing to destroy. green is handed to
  // AmbientColor by reference in the by-name run as well as the by-slot run.
  int32_t window = 0, green = 128;
  Mouse mouse{};
  // Filled by the by-slot run only, while the by-name run fills textureVar. The unused one stays
  // empty, so the destructor can release both without asking which run it was.
  IUnknown* texture = nullptr;
  VARIANT textureVar{};  // the by-name run keeps its texture in a VARIANT, as a script would
  VARIANT list{};        // an array that AddItem2Array1D grows
  ~Vars() {
    if (texture) texture->Release();
    if (window) sys::DestroyAppWindow(window);
    VariantClear(&textureVar);
    VariantClear(&list);
  }
  std::string Folder() const {
    // Keyed and sorted by relative path, because a directory iterator gives no fixed order and the
    // two folders have different names.
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(app.path())) {
      if (!e.is_regular_file()) continue;
      // The text is normalized before it is compared. The erased 42 characters are the 22 of the
      // marker and the 20 after it; as the marker goes too, the search cannot find it again and
      // the loop ends. The folder's path is replaced with a fixed word for the same reason: it
      // differs between runs.
      std::string text = ReadFile(e.path());
      // The log's start line carries the minute, and each run has its own folder.
      size_t at;
      while ((at = text.find("APPLICATION STARTED @ ")) != std::string::npos) text.erase(at, 42);
      while ((at = text.find(app.str())) != std::string::npos) text.replace(at, app.str().size(), "<app>");
      files[fs::relative(e.path(), app.path()).string()] = text;
    }
    std::string s;
    // Pictures are put in as a hash so that a failure message stays readable. std::hash gives
    // equal values for equal input within one run of the program, which is enough because both
    // strings are made in the same process.
    for (auto& [name, text] : files) s += name + (name.ends_with(".bmp") ? "=" + std::to_string(std::hash<std::string>{}(text)) : ":\n" + text) + "\n";
    return s;
  }
  std::string State() const {
    // Looks at both places a texture may be kept, so the line reads the same for either run. Only
    // its presence is compared.
    bool hasTexture = texture || textureVar.punkVal;
    return "x=" + std::to_string(x) + " y=" + std::to_string(y) + " ang=" + std::to_string(ang) +
           " fps=" + std::to_string(fps) + " green=" + std::to_string(green) + " texture=" +
           std::to_string(hasTexture) + " mouse=" + std::to_string(mouse.X) + "," + std::to_string(mouse.Y) + "\n" +
           Folder();
  }
};

template <class I>
struct Step {
  // The member's name without accessor prefix, as a script would write it. It also starts each
  // result line, so a mismatch shows which step it came from.
  const char* name;
  std::function<void(Vars&, Args&)> byName;  // the arguments a late-bound caller passes
  // Makes the equivalent call through the typed interface and returns its Outcome text. It has to
  // pass every argument, including those the by-name side leaves to their defaults, so the values
  // written there are what the defaults are checked against.
  std::function<std::string(I*, Vars&)> bySlot;
  // How Invoke is to treat the name. A property write has to override it, as the same name
  // otherwise reads the property.
  uint16_t flags = kCall;
};

// Runs the steps in order on one object, so a step sees what earlier ones left in the object, in
// vars and in the folder. A step that fails is recorded like any other and does not stop the run.
template <class I>
std::vector<std::string> RunByName(I* object, const std::vector<Step<I>>& steps, Vars& vars) {
  std::vector<std::string> out;
  for (const Step<I>& s : steps) {
    Args args;
    s.byName(vars, args);
    VARIANT result;
    VariantInit(&result);
    HRESULT hr = CallByName(object, s.name, args, &result, s.flags);
    out.push_back(std::string(s.name) + " " + Outcome(hr, result));
  }
  return out;
}

// The counterpart of RunByName. It builds lines of the same shape, name, space, outcome, so the
// two vectors can be compared entry by entry.
template <class I>
std::vector<std::string> RunBySlot(I* object, const std::vector<Step<I>>& steps, Vars& vars) {
  std::vector<std::string> out;
  for (const Step<I>& s : steps) out.push_back(std::string(s.name) + " " + s.bySlot(object, vars));
  return out;
}

// Gives a VARIANT that owns a new string. The slot lambdas that keep one in a variable clear it
// themselves after the call.
VARIANT Text(const char* s) { return VariantFromString(s); }

void WriteWhitePicture(const fs::path& file) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, SDL_PIXELFORMAT_ARGB8888);
  // White in every pixel, so that a tint multiplied into the picture shows up as exactly the tint
  // colour.
  SDL_FillRect(s, nullptr, 0xFFFFFFFF);
  SDL_SaveBMP(s, file.string().c_str());
  SDL_FreeSurface(s);
}

class SlotAndName : public ::testing::Test {
 protected:
  void SetUp() override {
    // Message boxes are recorded and answered with OK, so no dialog can stop the test, and the
    // texts become one more thing the two runs must agree on.
    sys::SetMessageBoxHook([this](const std::string& text, const std::string&, int) {
      boxes_.push_back(text);
      return sys::IDOK;
    });
  }
  // The hook holds a pointer to this fixture, so it has to be removed before the fixture is
  // destroyed.
  void TearDown() override { sys::SetMessageBoxHook(nullptr); }

  // Runs `steps` twice on fresh objects, by slot and by name, each with its own application folder
  // (started sound-only unless the steps start the engine), and compares everything.
  enum Start { SoundOnly, OwnWindow };
  template <class I>
  void ExpectSame(const CLSID& clsid, const IID& iid, const std::vector<Step<I>>& steps, Start start) {
    // Index 0 is the by-slot run and index 1 the by-name run throughout.
    std::vector<std::string> results[2], states[2], boxes[2];
    for (int byName = 0; byName < 2; ++byName) {
      // Declared before the engine and the tested object, and therefore destroyed after them: both
      // are released while the window and the application folder still exist.
      Vars vars;
      boxes_.clear();
      ComPtr<_Engine> engine;
      kvtest::CreateVantorInto(CLSID_Engine, IID__Engine, engine.put_void());
      int32_t window = 0;
      Bstr app(vars.app.str());
      VARIANT_BOOL started = 0;
      // The engine is started before the tested object is created, so that the steps of the other
      // classes find the application folder set. With OwnWindow the engine made here stays
      // unstarted and the steps start the tested object instead.
      if (start == SoundOnly) {
        ASSERT_EQ(engine->Vantor_Start_OnlySound(&window, app.ref(), &started), S_OK);
      }
      if (start == OwnWindow) {
        vars.window = kvtest::HiddenWindow("late", 250, 189);
        // Has to be in the folder before the steps run, because the engine steps load it by its
        // bare name.
        WriteWhitePicture(vars.app.path() / "white.bmp");
      }
      ComPtr<I> object;
      kvtest::CreateVantorInto(clsid, iid, object.put_void());
      ASSERT_TRUE(object);
      results[byName] = byName ? RunByName(object.get(), steps, vars) : RunBySlot(object.get(), steps, vars);
      // Taken while the object and the engine are still alive, so only what the steps themselves
      // left behind is compared, not what shutting down may add.
      states[byName].push_back(vars.State());
      boxes[byName] = boxes_;
    }
    // Stops before the loop below would index past the shorter vector.
    ASSERT_EQ(results[0].size(), results[1].size());
    // Compared one step at a time, so a failure shows the step and not the whole list.
    for (size_t i = 0; i < results[0].size(); ++i) EXPECT_EQ(results[1][i], results[0][i]) << "by name vs by slot";
    EXPECT_EQ(states[1], states[0]);
    EXPECT_EQ(boxes[1], boxes[0]);
  }

  std::vector<std::string> boxes_;
};

TEST_F(SlotAndName, ExtraMembers) {
  // The order matters, as later steps use what earlier ones wrote: INIRead needs INIWrite,
  // FileExists and PAK_AddFile need other.log, and the archive is read before its entry is
  // deleted. RndNum gets equal bounds, so chance cannot make the runs differ.
  std::vector<Step<_Extra>> steps = {
      // Geometry: numbers by value, text and by reference.
      {"GetDistance", [](Vars&, Args& a) { a << VariantFromI4(0) << Text("0") << VariantFromR8(3) << Text(" 4 "); },
       [](_Extra* e, Vars&) { float r = 0; HRESULT hr = e->GetDistance(0, 0, 3, 4, &r); return Outcome(hr, r); }},
      {"GetAngle", [](Vars&, Args& a) { a << VariantFromI2(0) << VariantFromI2(0) << VariantFromI2(0) << VariantFromI2(5); },
       [](_Extra* e, Vars&) { float r = 0; HRESULT hr = e->GetAngle(0, 0, 0, 5, &r); return Outcome(hr, r); }},
      {"GoToAngle", [](Vars& v, Args& a) { a << VariantByRef(VT_R4, &v.x) << VariantByRef(VT_R4, &v.y) << Text("90"); },
       [](_Extra* e, Vars& v) { return OutcomeNone(e->GoToAngle(&v.x, &v.y, 90, 1.0f)); }},
      {"WrapAngle", [](Vars& v, Args& a) { a << VariantByRef(VT_R4, &v.ang); },
       [](_Extra* e, Vars& v) { return OutcomeNone(e->WrapAngle(&v.ang)); }},
      {"RndNum", [](Vars&, Args& a) { a << Text("2.5") << VariantFromR4(2.5f); },
       [](_Extra* e, Vars&) { float r = 0; HRESULT hr = e->RndNum(2.5f, 2.5f, &r); return Outcome(hr, r); }},
      {"Pi", [](Vars&, Args&) {}, [](_Extra* e, Vars&) { float r = 0; HRESULT hr = e->get_Pi(&r); return Outcome(hr, r); }},
      {"Rad", [](Vars&, Args&) {}, [](_Extra* e, Vars&) { float r = 0; HRESULT hr = e->get_Rad(&r); return Outcome(hr, r); }},
      {"IsPointInRect",
       [](Vars&, Args& a) {
         // Static, because the VARIANTs hold only the addresses of x and r, and this lambda has
         // returned by the time CallByName makes the call.
         static int32_t x = 5;
         static RECT r{0, 0, 10, 10};
         a << VariantByRef(VT_I4, &x) << Text("5") << VariantFromRecord(&r);
       },
       [](_Extra* e, Vars&) {
         int32_t x = 5;
         VARIANT vx = VariantByRef(VT_I4, &x), vy = Text("5");
         RECT r{0, 0, 10, 10};
         VARIANT_BOOL b = 0;
         HRESULT hr = e->IsPointInRect(&vx, &vy, &r, &b);
         VariantClear(&vy);
         return OutcomeFlag(hr, b);
       }},
      {"IsPointInRect",
       [](Vars&, Args& a) {
         static RECT r{0, 0, 10, 10};
         a << Text("nan") << Text("nan") << VariantFromRecord(&r);
       },
       [](_Extra* e, Vars&) {
         // The member takes these two arguments as VARIANTs, so the text reaches it unconverted on
         // either path, and both runs must show the member's own error.
         VARIANT vx = Text("nan"), vy = Text("nan");
         RECT r{0, 0, 10, 10};
         VARIANT_BOOL b = 0;
         HRESULT hr = e->IsPointInRect(&vx, &vy, &r, &b);
         VariantClear(&vx);
         VariantClear(&vy);
         return OutcomeFlag(hr, b);
       }},
      {"IsRectInRect",
       [](Vars&, Args& a) {
         // A late-bound caller may pass a rectangle as an array of four numbers. The same corners,
         // left 8, top 8, right 20, bottom 20, go to the slot as a RECT, and they overlap the
         // second rectangle from 8 to 10 on both axes.
         SAFEARRAY* sa = SafeArrayCreateVector(VT_I4, 0, 4);
         int32_t corners[4] = {8, 8, 20, 20};
         std::memcpy(sa->pvData, corners, sizeof corners);
         VARIANT arr;
         VariantInit(&arr);
         arr.vt = VT_ARRAY | VT_I4;
         arr.parray = sa;
         static RECT r2{0, 0, 10, 10};
         a << arr << VariantFromRecord(&r2);
       },
       [](_Extra* e, Vars&) {
         RECT r1{8, 8, 20, 20}, r2{0, 0, 10, 10};
         VARIANT_BOOL b = 0;
         HRESULT hr = e->IsRectInRect(&r1, &r2, &b);
         return OutcomeFlag(hr, b);
       }},
      {"IsMouseOverArea", [](Vars&, Args& a) { a << Text("-5") << Text("-5") << VariantFromI4(10) << VariantFromI4(10); },
       [](_Extra* e, Vars&) { VARIANT_BOOL b = 0; HRESULT hr = e->IsMouseOverArea(-5, -5, 10, 10, &b); return OutcomeFlag(hr, b); }},
      // Text: EnDeCode with its default key, and back with an explicit one.
      {"EnDeCode", [](Vars&, Args& a) { a << Text("Hello"); },
       [](_Extra* e, Vars&) { BSTR r = nullptr; Bstr s("Hello"); HRESULT hr = e->EnDeCode(s.get(), 0x9D, &r); return Outcome(hr, r); }},
      {"EnDeCode", [](Vars&, Args& a) { a << Text("Hello") << Text("7"); },
       [](_Extra* e, Vars&) { BSTR r = nullptr; Bstr s("Hello"); HRESULT hr = e->EnDeCode(s.get(), 7, &r); return Outcome(hr, r); }},
      {"GetFileExt", [](Vars&, Args& a) { a << Text("dir\\Pic.BMP"); },
       [](_Extra* e, Vars&) { BSTR r = nullptr; Bstr s("dir\\Pic.BMP"); HRESULT hr = e->GetFileExt(s.get(), &r); return Outcome(hr, r); }},
      {"GetFileShortName", [](Vars&, Args& a) { a << VariantFromI4(12345); },
       [](_Extra* e, Vars&) { BSTR r = nullptr; Bstr s("12345"); HRESULT hr = e->GetFileShortName(s.get(), &r); return Outcome(hr, r); }},
      // Timing.
      {"SetFPSLimit", [](Vars& v, Args& a) { v.fps = 30; a << VariantByRef(VT_I2, &v.fps); },
       [](_Extra* e, Vars& v) { v.fps = 30; return OutcomeNone(e->SetFPSLimit(&v.fps)); }},
      {"SetFPSLimit", [](Vars&, Args&) {}, [](_Extra* e, Vars&) { int16_t f = 50; return OutcomeNone(e->SetFPSLimit(&f)); }},
      {"GetFpsTooMuch", [](Vars&, Args&) {},
       [](_Extra* e, Vars&) { VARIANT r; VariantInit(&r); HRESULT hr = e->get_GetFpsTooMuch(&r); return Outcome(hr, r); }},
      {"GetFps", [](Vars&, Args&) {},
       [](_Extra* e, Vars&) { VARIANT r; VariantInit(&r); HRESULT hr = e->get_GetFps(&r); return Outcome(hr, r); }},
      {"Sleep", [](Vars&, Args& a) { a << Text("1"); },
       [](_Extra* e, Vars&) { int32_t ms = 1; return OutcomeNone(e->Sleep(&ms)); }},
      // INI and log, into the application folder.
      {"INIWrite", [](Vars&, Args& a) { a << Text("s") << Text("k") << VariantFromR8(1.5) << Text("t.ini") << VariantFromBool(true); },
       [](_Extra* e, Vars&) {
         // The by-name step passes the number 1.5, which has to arrive as the text "1.5". The file
         // name is a VARIANT in this slot, so it is cleared here while the Bstr objects free
         // themselves.
         Bstr s("s"), k("k"), v("1.5");
         VARIANT f = Text("t.ini");
         VARIANT_BOOL enc = VARIANT_TRUE;
         int16_t r = 0;
         HRESULT hr = e->INIWrite(s.get(), k.get(), v.get(), f, &enc, &r);
         VariantClear(&f);
         return OutcomeI2(hr, r);
       }},
      {"INIRead", [](Vars&, Args& a) { a << Text("S") << Text("K") << Text("t.ini") << VariantFromI4(1); },
       [](_Extra* e, Vars&) {
         // Section and key were written in lower case and are looked up in upper case, with
         // decoding on because the value was written with encoding on.
         Bstr s("S"), k("K"), f("t.ini");
         VARIANT_BOOL dec = VARIANT_TRUE;
         BSTR r = nullptr;
         HRESULT hr = e->INIRead(s.get(), k.get(), f.get(), &dec, &r);
         return Outcome(hr, r);
       }},
      {"INIRead", [](Vars&, Args& a) { a << Text("s") << Text("k") << Text("t.ini"); },
       [](_Extra* e, Vars&) {
         // The by-name call leaves the last argument out, so this false is the default under test.
         // The value is read back without decoding.
         Bstr s("s"), k("k"), f("t.ini");
         VARIANT_BOOL dec = VARIANT_FALSE;
         BSTR r = nullptr;
         HRESULT hr = e->INIRead(s.get(), k.get(), f.get(), &dec, &r);
         return Outcome(hr, r);
       }},
      {"SaveLog", [](Vars&, Args& a) { a << Text("a line"); },
       [](_Extra* e, Vars&) { Bstr t("a line"), f(""); return OutcomeNone(e->SaveLog(t.ref(), f.ref())); }},
      {"SaveLog", [](Vars&, Args& a) { a << VariantFromI4(42) << Text("other.log"); },
       [](_Extra* e, Vars&) { Bstr t("42"), f("other.log"); return OutcomeNone(e->SaveLog(t.ref(), f.ref())); }},
      {"FileExists", [](Vars&, Args& a) { a << Text("other.log"); },
       [](_Extra* e, Vars&) { Bstr f("other.log"); VARIANT_BOOL b = 0; HRESULT hr = e->FileExists(f.ref(), &b); return OutcomeFlag(hr, b); }},
      {"FilesInFolder", [](Vars& v, Args& a) { a << Text(v.app.str().c_str()); },
       [](_Extra* e, Vars& v) {
         // The returned list is compared as it is, without the path replacement that Folder does,
         // so it must not contain the run's own folder name. Outcome frees the array.
         Bstr p(v.app.str());
         VARIANT_BOOL sub = VARIANT_FALSE, strip = VARIANT_TRUE;
         SAFEARRAY* r = nullptr;
         HRESULT hr = e->FilesInFolder(p.get(), &sub, &strip, &r);
         return Outcome(hr, r);
       }},
      {"IsOnline", [](Vars&, Args&) {},
       [](_Extra* e, Vars&) { VARIANT_BOOL b = 0; HRESULT hr = e->IsOnline(&b); return OutcomeFlag(hr, b); }},
      // An array grown in the caller's VARIANT, through a VARIANT reference.
      {"AddItem2Array1D",
       [](Vars& v, Args& a) {
         // v.list owns the array and the argument only refers to v.list, so the member can put a
         // grown array in its place. Whatever array is there at the end is freed by the destructor
         // of Vars.
         v.list.vt = VT_ARRAY | VT_BSTR;
         v.list.parray = SafeArrayCreateVector(VT_BSTR, 0, 1);
         a << VariantByRef(VT_VARIANT, &v.list) << VariantFromI4(7);
       },
       [](_Extra* e, Vars& v) {
         v.list.vt = VT_ARRAY | VT_BSTR;
         v.list.parray = SafeArrayCreateVector(VT_BSTR, 0, 1);
         VARIANT ref = VariantByRef(VT_VARIANT, &v.list), value = VariantFromI4(7);
         return OutcomeNone(e->AddItem2Array1D(&ref, value));
       }},
      {"AddItem2Array1D", [](Vars& v, Args& a) { a << VariantByRef(VT_VARIANT, &v.list) << VariantFromBool(true); },
       [](_Extra* e, Vars& v) {
         // Appends to the array that the step before left in v.list, so these two steps must stay
         // together and in this order.
         VARIANT ref = VariantByRef(VT_VARIANT, &v.list), value = VariantFromBool(true);
         return OutcomeNone(e->AddItem2Array1D(&ref, value));
       }},
      // High scores with their optional defaults ("hs.ini", 10 places, no extra values).
      {"HighScore_Create", [](Vars&, Args&) {},
       [](_Extra* e, Vars&) {
         Bstr f("hs.ini");
         int16_t top = 10, extra = 0;
         VARIANT_BOOL b = 0;
         HRESULT hr = e->HighScore_Create(f.ref(), &top, &extra, &b);
         return OutcomeFlag(hr, b);
       }},
      {"HighScore_NewScore",
       [](Vars&, Args& a) {
         // The table was created without extra values, so the matching array is empty: element
         // type VARIANT, zero elements.
         VARIANT arr;
         VariantInit(&arr);
         arr.vt = VT_ARRAY | VT_VARIANT;
         arr.parray = SafeArrayCreateVector(VT_VARIANT, 0, 0);
         a << Text("120.5") << VariantFromI4(77) << arr;
       },
       [](_Extra* e, Vars&) {
         float score = 120.5f;
         Bstr name("77");
         SAFEARRAY* sa = SafeArrayCreateVector(VT_VARIANT, 0, 0);
         int16_t r = 0;
         // The slot takes the address of the caller's array. The caller still owns it after the
         // call, hence the destroy on the next line.
         HRESULT hr = e->HighScore_NewScore(&score, name.ref(), &sa, &r);
         SafeArrayDestroy(sa);
         return OutcomeI2(hr, r);
       }},
      {"HighScore_CheckPos", [](Vars&, Args& a) { a << VariantFromI4(200); },
       [](_Extra* e, Vars&) { float s = 200; int16_t r = 0; HRESULT hr = e->HighScore_CheckPos(&s, &r); return OutcomeI2(hr, r); }},
      {"HighScore_GetScore", [](Vars&, Args& a) { a << Text("1"); },
       [](_Extra* e, Vars&) { int16_t i = 1; float r = 0; HRESULT hr = e->HighScore_GetScore(&i, &r); return Outcome(hr, r); }},
      {"HighScore_GetName", [](Vars&, Args& a) { a << VariantFromR8(1.4); },
       [](_Extra* e, Vars&) { int16_t i = 1; BSTR r = nullptr; HRESULT hr = e->HighScore_GetName(&i, &r); return Outcome(hr, r); }},
      {"HighScore_GetValue", [](Vars&, Args& a) { a << VariantFromI4(1) << VariantFromI4(1); },
       [](_Extra* e, Vars&) {
         // Asks for an extra value although the table was made with none. No particular answer is
         // required, only the same one by slot and by name.
         int16_t i = 1, j = 1;
         VARIANT r;
         VariantInit(&r);
         HRESULT hr = e->HighScore_GetValue(&i, &j, &r);
         return Outcome(hr, r);
       }},
      // Archives: open (created when missing), add, count, extract, delete.
      {"PAK_OpenPAK", [](Vars&, Args& a) { a << Text("data.pak"); },
       [](_Extra* e, Vars&) {
         Bstr f("data.pak"), t("Open File"), d("");
         VARIANT_BOOL show = VARIANT_FALSE, r = 0;
         HRESULT hr = e->PAK_OpenPAK(f.get(), &show, t.get(), d.get(), &r);
         return OutcomeFlag(hr, r);
       }},
      {"PAK_AddFile", [](Vars& v, Args& a) { a << Text((v.app.str() + "/other.log").c_str()) << Text("inner.txt"); },
       [](_Extra* e, Vars& v) {
         // Adds the log that the second SaveLog step wrote, under a new name. The extract and
         // delete steps after it use that new name.
         Bstr f(v.app.str() + "/other.log"), rn("inner.txt");
         VARIANT_BOOL box = VARIANT_FALSE, r = 0;
         HRESULT hr = e->PAK_AddFile(f.get(), rn.ref(), &box, &r);
         return OutcomeFlag(hr, r);
       }},
      {"PAK_FileCount", [](Vars&, Args&) {},
       [](_Extra* e, Vars&) { int16_t r = 0; HRESULT hr = e->PAK_FileCount(&r); return OutcomeI2(hr, r); }},
      {"PAK_ExtractFile", [](Vars&, Args& a) { a << Text("inner.txt") << Text("out.txt"); },
       [](_Extra* e, Vars&) {
         Bstr f("inner.txt"), d("out.txt");
         VARIANT_BOOL note = VARIANT_FALSE, r = 0;
         HRESULT hr = e->PAK_ExtractFile(f.get(), d.get(), &note, &r);
         return OutcomeFlag(hr, r);
       }},
      {"PAK_ExtractAll", [](Vars&, Args& a) { a << Text("all"); },
       [](_Extra* e, Vars&) { Bstr p("all"); VARIANT_BOOL r = 0; HRESULT hr = e->PAK_ExtractAll(p.get(), &r); return OutcomeFlag(hr, r); }},
      {"PAK_DeleteFile", [](Vars&, Args& a) { a << Text("inner.txt"); },
       [](_Extra* e, Vars&) { Bstr f("inner.txt"); VARIANT_BOOL r = 0; HRESULT hr = e->PAK_DeleteFile(f.get(), &r); return OutcomeFlag(hr, r); }},
      {"DownloadFile", [](Vars&, Args& a) { a << Text("http://127.0.0.1:1/none") << Text("dl.bin"); },
       [](_Extra* e, Vars&) {
         // A loopback port where normally nothing listens, so the attempt ends quickly and without
         // a network. The test asks only that both paths report it alike.
         Bstr u("http://127.0.0.1:1/none"), f("dl.bin");
         VARIANT_BOOL r = 0;
         HRESULT hr = e->DownloadFile(u.get(), f.get(), &r);
         return OutcomeFlag(hr, r);
       }},
  };
  ExpectSame<_Extra>(CLSID_Extra, IID__Extra, steps, SoundOnly);
}

// The texture argument as a script passes it: a reference to a VARIANT that starts empty.
// CreateTexture fills it, the draw steps read it, and it stays owned by Vars.
VARIANT TextureRef(Vars& v) { return VariantByRef(VT_VARIANT, &v.textureVar); }

TEST_F(SlotAndName, EngineMembersOnAHiddenWindow) {
  // One whole session in order: start, load, draw, render, screenshot, input, sound, unload.
  // Screenshots are saved in the application folder, so their hash becomes part of State, and a
  // drawing argument converted differently by name changes the picture and fails the comparison.
  std::vector<Step<_Engine>> steps = {
      {"Vantor_Start",
       [](Vars& v, Args& a) { a << VariantByRef(VT_I4, &v.window) << Text(v.app.str().c_str()) << Text("800") << VariantFromR8(600); },
       [](_Engine* e, Vars& v) {
         // The by-name step gives only the first four arguments, so false, 0, 0 and true here are
         // the defaults being checked. The window handle goes in by reference on both sides.
         Bstr app(v.app.str());
         float w = 800, h = 600, sw = 0, sh = 0;
         VARIANT_BOOL fs = VARIANT_FALSE, top = VARIANT_TRUE, r = 0;
         HRESULT hr = e->Vantor_Start(&v.window, app.ref(), &w, &h, &fs, &sw, &sh, &top, &r);
         return OutcomeFlag(hr, r);
       }},
      {"DebugMode", [](Vars&, Args&) {},
       [](_Engine* e, Vars&) { VARIANT_BOOL b = 0; HRESULT hr = e->get_DebugMode(&b); return OutcomeFlag(hr, b); }},
      {"DebugMode", [](Vars&, Args& a) { a << Text("True"); },
       [](_Engine* e, Vars&) { return OutcomeNone(e->put_DebugMode(VARIANT_TRUE)); }, DISPATCH_PROPERTYPUT},
      {"DebugMode", [](Vars&, Args&) {},
       [](_Engine* e, Vars&) { VARIANT_BOOL b = 0; HRESULT hr = e->get_DebugMode(&b); return OutcomeFlag(hr, b); }},
      {"SetDebugMode", [](Vars&, Args&) {}, [](_Engine* e, Vars&) { return OutcomeNone(e->SetDebugMode(VARIANT_FALSE)); }},
      {"DebugMode", [](Vars&, Args&) {},
       [](_Engine* e, Vars&) { VARIANT_BOOL b = 0; HRESULT hr = e->get_DebugMode(&b); return OutcomeFlag(hr, b); }},
      {"Version", [](Vars&, Args&) {},
       [](_Engine* e, Vars&) { VARIANT r; VariantInit(&r); HRESULT hr = e->get_Version(&r); return Outcome(hr, r); }},
      {"CreateTexture", [](Vars& v, Args& a) { a << TextureRef(v) << Text("white.bmp"); },
       [](_Engine* e, Vars& v) { Bstr f("white.bmp"); int32_t key = 0; return OutcomeNone(e->CreateTexture(&v.texture, f.ref(), &key)); }},
      {"ClearScreen", [](Vars&, Args& a) { a << VariantFromI4(10) << Text("20") << VariantFromR8(30); },
       [](_Engine* e, Vars&) { int16_t r = 10, g = 20, b = 30; return OutcomeNone(e->ClearScreen(&r, &g, &b)); }},
      {"AmbientColor", [](Vars& v, Args& a) { a << VariantFromI4(255) << VariantByRef(VT_I4, &v.green) << Text("64"); },
       [](_Engine* e, Vars& v) {
         // One colour part in each of three forms: a number, a reference and a text. Together they
         // tint the draws that follow with 255, 128, 64.
         VARIANT r = VariantFromI4(255), g = VariantByRef(VT_I4, &v.green), b = Text("64");
         HRESULT hr = e->AmbientColor(&r, &g, &b);
         VariantClear(&b);
         return OutcomeNone(hr);
       }},
      {"Draw", [](Vars& v, Args& a) { a << TextureRef(v) << VariantFromI4(10) << VariantFromI4(10) << Text("8") << Text("8"); },
       [](_Engine* e, Vars& v) { return OutcomeNone(e->Draw(&v.texture, 10, 10, 8, 8, 0, 100, 0, 0, 0, 0, -1, -1)); }},
      {"Draw",
       [](Vars& v, Args& a) {
         // The seventh argument is 50.4 by name and 50 by slot, so the conversion has to round it
         // to the same whole number. Positions and sizes come in as other numeric types than
         // before.
         a << TextureRef(v) << VariantFromR4(40) << VariantFromR4(40) << VariantFromI2(16) << VariantFromI2(16)
           << Text("45") << VariantFromR8(50.4);
       },
       [](_Engine* e, Vars& v) { return OutcomeNone(e->Draw(&v.texture, 40, 40, 16, 16, 45, 50, 0, 0, 0, 0, -1, -1)); }},
      {"DrawText", [](Vars& v, Args& a) { a << TextureRef(v) << Text("AB") << VariantFromI4(200) << VariantFromI4(200); },
       [](_Engine* e, Vars& v) {
         Bstr t("AB");
         float x = 200, y = 200, scale = 1, rot = 0, r = 255, g = 255, b = 255;
         int16_t alpha = 100;
         return OutcomeNone(e->DrawText(&v.texture, t.ref(), &x, &y, &scale, &rot, &alpha, &r, &g, &b));
       }},
      {"AmbientColor", [](Vars&, Args&) {},
       [](_Engine* e, Vars&) {
         // Called by name without arguments, the member must fall back to 255 for each part. That
         // takes the tint off again before the font is drawn.
         VARIANT r = VariantFromI4(255), g = VariantFromI4(255), b = VariantFromI4(255);
         return OutcomeNone(e->AmbientColor(&r, &g, &b));
       }},
      {"CreateFont", [](Vars&, Args& a) { a << Text("normal") << Text("Verdana"); },
       [](_Engine* e, Vars&) {
         Bstr k("normal"), f("Verdana");
         int16_t size = 10;
         VARIANT_BOOL bold = VARIANT_FALSE, italic = VARIANT_FALSE;
         return OutcomeNone(e->CreateFont(k.ref(), f.ref(), &size, &bold, &italic));
       }},
      {"DrawFont",
       [](Vars&, Args& a) { a << Text("normal") << VariantFromI4(100) << VariantFromI4(100) << VariantFromI4(200) << VariantFromI4(50) << Text("Hi"); },
       [](_Engine* e, Vars&) {
         // Uses the font that the step before stored under "normal". The last two values are the
         // defaults the by-name call relies on.
         Bstr k("normal"), t("Hi");
         int32_t color = -1, pos = 0;
         return OutcomeNone(e->DrawFont(k.get(), 100, 100, 200, 50, t.get(), &color, &pos));
       }},
      {"RenderAll", [](Vars&, Args&) {}, [](_Engine* e, Vars&) { return OutcomeNone(e->RenderAll()); }},
      {"SaveScreenshot", [](Vars&, Args&) {}, [](_Engine* e, Vars&) { return OutcomeNone(e->SaveScreenshot()); }},
      {"GetKeyDown", [](Vars&, Args& a) { a << Text("30"); },
       [](_Engine* e, Vars&) { int32_t k = 30; VARIANT_BOOL b = 0; HRESULT hr = e->GetKeyDown(&k, &b); return OutcomeFlag(hr, b); }},
      {"GetKeyUp", [](Vars&, Args& a) { a << VariantFromI2(30); },
       [](_Engine* e, Vars&) { int32_t k = 30; VARIANT_BOOL b = 0; HRESULT hr = e->GetKeyUp(&k, &b); return OutcomeFlag(hr, b); }},
      {"GetKeyPressed", [](Vars&, Args& a) { a << VariantFromR8(30); },
       [](_Engine* e, Vars&) { int32_t k = 30; VARIANT_BOOL b = 0; HRESULT hr = e->GetKeyPressed(&k, &b); return OutcomeFlag(hr, b); }},
      {"SetMousePos", [](Vars&, Args& a) { a << VariantFromI4(5) << Text("6"); },
       [](_Engine* e, Vars&) { int32_t x = 5, y = 6; return OutcomeNone(e->SetMousePos(&x, &y)); }},
      {"GetMouseState", [](Vars& v, Args& a) { a << VariantFromRecord(&v.mouse); },
       [](_Engine* e, Vars& v) { VARIANT_BOOL b = 0; HRESULT hr = e->GetMouseState(&v.mouse, &b); return OutcomeFlag(hr, b); }},
      {"SetMouseHide", [](Vars&, Args&) {}, [](_Engine* e, Vars&) { VARIANT_BOOL s = VARIANT_TRUE; return OutcomeNone(e->SetMouseHide(&s)); }},
      {"SetMouseHide", [](Vars&, Args& a) { a << VariantFromBool(false); },
       [](_Engine* e, Vars&) { VARIANT_BOOL s = VARIANT_FALSE; return OutcomeNone(e->SetMouseHide(&s)); }},
      {"CreateSound", [](Vars&, Args& a) { a << Text("boom") << Text("missing.wav"); },
       [](_Engine* e, Vars&) { Bstr n("boom"), f("missing.wav"); return OutcomeNone(e->CreateSound(n.ref(), f.ref())); }},
      {"SoundPlay", [](Vars&, Args& a) { a << Text("boom"); },
       [](_Engine* e, Vars&) {
         // No file missing.wav exists in the folder, so these sound steps run on a sound that
         // could not be loaded. What they return, log and show in message boxes must still agree.
         Bstr n("boom");
         VARIANT_BOOL loop = VARIANT_FALSE;
         int32_t vol = 100, pan = 0, freq = 0;
         return OutcomeNone(e->SoundPlay(n.ref(), &loop, &vol, &pan, &freq));
       }},
      {"SoundVolume", [](Vars&, Args& a) { a << Text("boom"); },
       [](_Engine* e, Vars&) { Bstr n("boom"); int32_t vol = 100; return OutcomeNone(e->SoundVolume(n.ref(), &vol)); }},
      {"SoundFrequency", [](Vars&, Args& a) { a << Text("boom") << Text("22050"); },
       [](_Engine* e, Vars&) { Bstr n("boom"); int32_t f = 22050; return OutcomeNone(e->SoundFrequency(n.ref(), &f)); }},
      {"SoundStop", [](Vars&, Args&) {},
       [](_Engine* e, Vars&) { Bstr n(""); VARIANT_BOOL pause = VARIANT_FALSE; return OutcomeNone(e->SoundStop(n.ref(), &pause)); }},
      {"Vantor_Start_OnlySound", [](Vars& v, Args& a) { a << VariantFromI4(v.window) << Text(v.app.str().c_str()); },
       [](_Engine* e, Vars& v) {
         // A copy, because the by-name side passes the handle by value; whatever the member writes
         // to w must not reach v.window.
         Bstr app(v.app.str());
         int32_t w = v.window;
         VARIANT_BOOL r = 0;
         HRESULT hr = e->Vantor_Start_OnlySound(&w, app.ref(), &r);
         return OutcomeFlag(hr, r);
       }},
      {"Vantor_Unload", [](Vars&, Args&) {}, [](_Engine* e, Vars&) { return OutcomeNone(e->Vantor_Unload()); }},
  };
  // The steps begin with Vantor_Start, so the helper supplies a hidden window and the picture but
  // does not start an engine itself.
  ExpectSame<_Engine>(CLSID_Engine, IID__Engine, steps, OwnWindow);
}

TEST_F(SlotAndName, MP3PlayerMembers) {
  // The player is driven with a file that does not exist. The slot results start at -1, so a
  // getter that returns success without writing would differ from the by-name result unless that
  // also gave -1.
  std::vector<Step<_MP3Player>> steps = {
      {"LoadMP3", [](Vars&, Args& a) { a << Text("missing.mp3"); },
       [](_MP3Player* p, Vars&) { Bstr f("missing.mp3"); VARIANT_BOOL b = 0; HRESULT hr = p->LoadMP3(f.ref(), &b); return OutcomeFlag(hr, b); }},
      {"GetCurrentPosition", [](Vars&, Args&) {},
       [](_MP3Player* p, Vars&) { int32_t r = -1; HRESULT hr = p->get_GetCurrentPosition(&r); return Outcome(hr, r); }},
      {"GetDuration", [](Vars&, Args&) {},
       [](_MP3Player* p, Vars&) { int32_t r = -1; HRESULT hr = p->get_GetDuration(&r); return Outcome(hr, r); }},
      {"SetVolume", [](Vars&, Args&) {}, [](_MP3Player* p, Vars&) { int32_t v = 100; return OutcomeNone(p->SetVolume(&v)); }},
      {"PlayMP3", [](Vars&, Args&) {}, [](_MP3Player* p, Vars&) { VARIANT_BOOL s = VARIANT_FALSE; return OutcomeNone(p->PlayMP3(&s)); }},
      {"StopMP3", [](Vars&, Args& a) { a << Text("true"); },
       [](_MP3Player* p, Vars&) { VARIANT_BOOL s = VARIANT_TRUE; return OutcomeNone(p->StopMP3(&s)); }},
  };
  ExpectSame<_MP3Player>(CLSID_MP3Player, IID__MP3Player, steps, SoundOnly);
}

}  // namespace

namespace {

// ---- The one conversion through the raw vtable slots, as a caller in another language uses them.

template <class... A>
HRESULT CallSlot(void* object, int member, A... args) {
  using Fn = HRESULT (*)(void*, A...);
  // A COM object begins with the pointer to its vtable, so the object's first word is read as that
  // table.
  void** vtable = *static_cast<void***>(object);
  // Members are counted from 1 after the three slots of IUnknown and the four of IDispatch, so
  // member 33 is at index 7 + 33 - 1 = 39. The function type is built from the arguments as
  // passed, and nothing converts them, so each one must have exactly the type the slot expects.
  return reinterpret_cast<Fn>(vtable[7 + member - 1])(object, args...);  // after IUnknown and IDispatch
}

// One number in every form a caller may hold it: by value, by reference, through a VARIANT reference.
struct Forms {
  int16_t i2;
  int32_t i4;
  float r4;
  double r8;
  BSTR text;
  VARIANT inner;
  // The text is given apart from the number so that it can be an unusual spelling of it, such as
  // "1.2e1" for 12. The casts to integers cut off fractions, so v has to be a whole number that
  // fits 16 bits if all forms are to mean the same.
  explicit Forms(double v, const char* t) : i2(static_cast<int16_t>(v)), i4(static_cast<int32_t>(v)), r4(static_cast<float>(v)), r8(v), text(SysAllocString(t)) {
    inner = VariantFromR8(v);
  }
  // The only place the text is freed. The VARIANTs from All borrow it, so callers must not clear
  // them.
  ~Forms() { SysFreeString(text); }
  // Gives eleven VARIANTs: five by value and six by reference. The references point at the members
  // of this object, so the list can be used only while the object lives and stays where it is.
  std::vector<VARIANT> All() {
    VARIANT bstr;
    VariantInit(&bstr);
    bstr.vt = VT_BSTR;
    bstr.bstrVal = text;  // borrowed
    return {VariantFromI2(i2), VariantFromI4(i4), VariantFromR4(r4), VariantFromR8(r8), bstr,
            VariantByRef(VT_I2, &i2), VariantByRef(VT_I4, &i4), VariantByRef(VT_R4, &r4), VariantByRef(VT_R8, &r8),
            VariantByRef(VT_BSTR, &text), VariantByRef(VT_VARIANT, &inner)};
  }
};

// Positions for CallSlot, counted from 1 among an interface's own members. kIsPointInRect belongs
// to _Extra and the others to _Engine, so they must not be used on the other object. They are
// literals on purpose: a moved slot makes these tests fail.
constexpr int kIsPointInRect = 33, kAmbientColor = 19, kDraw = 16, kRenderAll = 21, kSaveScreenshot = 20,
              kCreateTexture = 15;

TEST(RawSlots, IsPointInRectReadsEveryNumericAndTextFormAndRefusesOtherText) {
  ComPtr<_Extra> extra;
  kvtest::CreateVantorInto(CLSID_Extra, IID__Extra, extra.put_void());
  ASSERT_TRUE(extra);
  RECT rect{0, 0, 10, 10};
  Forms inside(5, " 5 "), outside(12, "1.2e1");
  for (Forms* f : {&inside, &outside}) {
    // y always comes from the inside value, so x alone decides: 5 lies within 0 to 10 and 12 does
    // not. Each form is paired with the same form for y.
    std::vector<VARIANT> xs = f->All(), ys = inside.All();
    for (size_t i = 0; i < xs.size(); ++i) {
      // 7 is neither VARIANT_TRUE nor VARIANT_FALSE, so an output the member never wrote is
      // noticed.
      VARIANT_BOOL hit = 7;
      ASSERT_EQ(CallSlot(extra.get(), kIsPointInRect, &xs[i], &ys[i], &rect, &hit), S_OK) << "form " << i;
      EXPECT_EQ(hit, f == &inside ? VARIANT_TRUE : VARIANT_FALSE) << "form " << i;
    }
  }
  VARIANT flag = VariantFromBool(true), five = VariantFromI4(5);  // True is -1: left of the rectangle
  VARIANT_BOOL hit = 7;
  EXPECT_EQ(CallSlot(extra.get(), kIsPointInRect, &flag, &five, &rect, &hit), S_OK);
  EXPECT_EQ(hit, VARIANT_FALSE);
  // Texts that a lenient parser might let through: not-a-number and infinities, hexadecimal,
  // nothing at all, two numbers, and a comma as decimal sign.
  for (const char* bad : {"nan", "NAN", "inf", "-inf", "0x10", "", "5 5", "5,0"}) {
    Bstr text(bad);
    VARIANT byValue = VariantFromString(bad), byRef = VariantByRef(VT_BSTR, text.ref());
    for (VARIANT* x : {&byValue, &byRef}) {
      hit = 7;
      EXPECT_EQ(CallSlot(extra.get(), kIsPointInRect, x, x, &rect, &hit), CTL_E_TYPEMISMATCH) << bad;
      // On a refusal the output must be left as it was, not set to false.
      EXPECT_EQ(hit, 7) << bad;
    }
    // byValue owns its string and is cleared here. byRef only points at the one in text, which
    // frees itself.
    VariantClear(&byValue);
  }
}

TEST(RawSlots, AmbientColorTakesEveryFormAndTintsTheNextDraw) {
  std::vector<std::string> boxes;
  // The hook refers to the local vector, so it has to be taken out again before this function
  // ends, as the last line does.
  sys::SetMessageBoxHook([&](const std::string& text, const std::string&, int) {
    boxes.push_back(text);
    return sys::IDOK;
  });
  kvtest::TempFolder app("kv-tint");
  int32_t window = kvtest::HiddenWindow("tint", 250, 189);
  _Engine* engine = kvtest::CreateVantor<_Engine>(CLSID_Engine, IID__Engine);
  ASSERT_NE(engine, nullptr);
  VARIANT_BOOL started = 0;
  kvtest::StartEngine(engine, window, app.path(), 800, 600, false, false, started);
  ASSERT_EQ(started, VARIANT_TRUE);

  Forms value(200, "200");
  for (VARIANT& v : value.All()) {
    ASSERT_EQ(CallSlot(engine, kAmbientColor, &v, &v, &v), S_OK);
    // The return code cannot tell a good colour from a bad one, since the loop below gets S_OK as
    // well. An empty box list is what shows that this form was accepted.
    EXPECT_TRUE(boxes.empty()) << "vt " << v.vt;
  }
  for (const char* bad : {"nan", "inf", "0x10", "abc"}) {
    Bstr text(bad);
    // Only the middle argument is bad, so the single message box expected below comes from that
    // one value.
    VARIANT ref = VariantByRef(VT_BSTR, text.ref()), ok = VariantFromI4(1);
    // Emptied for each text, so that the count of one belongs to this call alone.
    boxes.clear();
    EXPECT_EQ(CallSlot(engine, kAmbientColor, &ok, &ref, &ok), S_OK);
    ASSERT_EQ(boxes.size(), 1u) << bad;
    EXPECT_NE(boxes[0].find("Wrong RGB value!"), std::string::npos);
  }

  // Red 0 and blue " 0 " by reference, green 255 by value: a white picture is drawn green.
  WriteWhitePicture(app.path() / "white.bmp");
  IUnknown* texture = nullptr;
  Bstr file("white.bmp");
  int32_t key = 0;
  ASSERT_EQ(CallSlot(engine, kCreateTexture, &texture, file.ref(), &key), S_OK);
  ASSERT_NE(texture, nullptr);
  int32_t red = 0;
  Bstr blue(" 0 ");
  VARIANT r = VariantByRef(VT_I4, &red), g = VariantFromR8(255), b = VariantByRef(VT_BSTR, blue.ref());
  boxes.clear();
  ASSERT_EQ(CallSlot(engine, kAmbientColor, &r, &g, &b), S_OK);
  EXPECT_TRUE(boxes.empty());
  // Placed at 100, 100 with size 8 by 8, unrotated, so it covers the pixels 100 to 107 both ways.
  // The sample taken below relies on these numbers.
  ASSERT_EQ(engine->Draw(&texture, 100, 100, 8, 8, 0, 100, 0, 0, 0, 0, -1, -1), S_OK);
  ASSERT_EQ(CallSlot(engine, kRenderAll), S_OK);
  ASSERT_EQ(CallSlot(engine, kSaveScreenshot), S_OK);
  fs::path shot;
  // The test does not know the full name of the screenshot, so it looks for the prefix. The
  // extension alone would not do, because white.bmp is in the same folder.
  for (const auto& e : fs::directory_iterator(app.path()))
    if (e.path().extension() == ".bmp" && e.path().filename().string().starts_with("screenshot")) shot = e.path();
  ASSERT_FALSE(shot.empty());
  SDL_Surface* pic = SDL_LoadBMP(shot.string().c_str());
  ASSERT_NE(pic, nullptr);
  // The saved file may use another pixel layout, so it is converted to 32 bits per pixel before
  // its pixels are read as whole numbers.
  SDL_Surface* argb = SDL_ConvertSurfaceFormat(pic, SDL_PIXELFORMAT_ARGB8888, 0);
  // The pitch is the row length in bytes, and dividing by 4 turns the row offset into pixels. Row
  // 104, column 104 is in the middle of the picture, clear of its edges; with rows of 800 pixels
  // the index is 104 * 3200 / 4 + 104 = 83304.
  uint32_t pixel = static_cast<uint32_t*>(argb->pixels)[104 * argb->pitch / 4 + 104];
  // The top byte is masked off because only the colour counts. White tinted with 0, 255, 0 leaves
  // pure green.
  EXPECT_EQ(pixel & 0xFFFFFF, 0x00FF00u);
  SDL_FreeSurface(argb);
  SDL_FreeSurface(pic);
  // Gives back the reference that CreateTexture stored in the raw pointer, while the engine is
  // still running.
  texture->Release();
  kvtest::StopEngine(engine, window);
  sys::SetMessageBoxHook(nullptr);
}

}  // namespace
