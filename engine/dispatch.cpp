// Late binding: the member tables of the three interfaces, built from the member lists that also
// declare the vtables, name lookup, and Invoke, which converts the VARIANT arguments, calls the
// member through its vtable slot and hands back the result and the in-out values.
#include "dispatch.h"

#include <array>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "dispatch_table.h"
#include "variant_check.h"

namespace vantor::dispatch {
namespace {

template <class... V>
constexpr Defaults DefaultsOf(V... v) {
  static_assert(sizeof...(V) <= kMaxDefaults, "more optional arguments than kMaxDefaults");
  Defaults d;
  size_t i = 0;
  ((d.values[i++] = DefaultArg(v)), ...);
  d.count = sizeof...(V);
  return d;
}

// ---- Parameter lists: "(int32_t* hWnd, BSTR* pAppPath, ...)" as the member list writes them.
constexpr size_t CountParams(std::string_view list) {
  size_t n = 0;
  bool any = false;
  for (char c : list) {
    if (c == ',') ++n;
    else if (c != '(' && c != ')' && c != ' ') any = true;
  }
  return any ? n + 1 : 0;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '(')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == ')')) s.remove_suffix(1);
  return s;
}

std::vector<Param> ParseParams(std::string_view list) {
  std::vector<Param> out;
  list = Trim(list);
  while (!list.empty()) {
    size_t comma = list.find(',');
    std::string_view piece = Trim(list.substr(0, comma));
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    size_t cut = piece.find_last_of(" *");
    Param p;
    p.name = std::string(piece.substr(cut + 1));
    std::string_view type = Trim(piece.substr(0, cut + 1));
    p.info.flag = type.substr(0, 12) == "VARIANT_BOOL";
    out.push_back(std::move(p));
  }
  if (!out.empty() && out.back().name == "result") out.back().info.result = true;
  return out;
}

// Member and argument names match without regard to (ASCII) case.
bool SameName(std::string_view a, std::string_view b) { return com_detail::EqualsNoCase(a, b); }

}  // namespace

// ---- One call by name in progress: where each argument comes from.
struct Frame {
  std::vector<const VARIANT*> sources;  // per parameter; null for the result
  std::vector<int64_t> argIndex;        // its index in rgvarg, -1 for a default
  VARIANT* result = nullptr;
  uint32_t* argErr = nullptr;

  HRESULT Failed(size_t param, HRESULT hr) {
    if (argErr && argIndex[param] >= 0) *argErr = static_cast<uint32_t>(argIndex[param]);
    return hr;
  }
};

namespace {

// Calls member F of interface C with the frame's arguments, each through its adapter.
// The type description of a parameter's C++ type (dispatch_table.h).
template <class T>
constexpr ParamType TypeOf() {
  ParamType t;
  auto push = [&t](VARTYPE vt) { t.chain[t.length++] = vt; };
  if constexpr (std::is_same_v<T, BSTR>) push(VT_BSTR);
  else if constexpr (std::is_same_v<T, IUnknown*>) push(VT_UNKNOWN);
  else if constexpr (std::is_same_v<T, SAFEARRAY*>) push(VT_SAFEARRAY), push(VT_VARIANT);
  else if constexpr (std::is_pointer_v<T>) {
    ParamType inner = TypeOf<std::remove_pointer_t<T>>();
    push(VT_PTR);
    for (size_t i = 0; i < inner.length; ++i) push(inner.chain[i]);
    t.record = inner.record;
  } else if constexpr (std::is_same_v<T, RECT>) push(VT_USERDEFINED), t.record = kRectRecord;
  else if constexpr (std::is_same_v<T, Mouse>) push(VT_USERDEFINED), t.record = kMouseRecord;
  else if constexpr (std::is_same_v<T, VARIANT>) push(VT_VARIANT);
  else push(ScalarType<T>(false));
  return t;
}

// Where a virtual member's slot is: the Itanium C++ ABI keeps a pointer to a virtual member
// function as 1 + the slot's byte offset in the vtable.
template <class C, class F>
size_t VtableOffset(F C::*member) {
  static_assert(sizeof(member) == 2 * sizeof(uintptr_t), "a member pointer as the Itanium C++ ABI lays it out");
  uintptr_t word;
  std::memcpy(&word, &member, sizeof word);
  return word - 1;
}

template <auto F>
struct Thunk;

template <class C, class... A, HRESULT (C::*F)(A...)>
struct Thunk<F> {
  static constexpr size_t kArity = sizeof...(A);
  static constexpr std::array<ParamType, sizeof...(A)> kTypes{TypeOf<A>()...};

  static HRESULT Call(IDispatch* self, const Member& m, Frame& f) {
    return Run(static_cast<C*>(self), m, f, std::index_sequence_for<A...>{});
  }

  template <size_t... I>
  static HRESULT Run(C* object, const Member& m, Frame& f, std::index_sequence<I...>) {
    std::tuple<Arg<A>...> args;
    HRESULT hr = S_OK;
    size_t at = 0;
    [[maybe_unused]] auto load = [&](auto& arg, size_t i) {
      hr = arg.Load(f.sources[i], m.params[i].info);
      at = i;
      return SUCCEEDED(hr);
    };
    if (!(load(std::get<I>(args), I) && ...)) return f.Failed(at, hr);
    hr = (object->*F)(std::get<I>(args).Pass()...);
    if (FAILED(hr)) return hr;
    [[maybe_unused]] auto finish = [&](auto& arg, size_t i) {
      HRESULT r = arg.Finish(m.params[i].info, f.result);
      if (FAILED(r) && SUCCEEDED(hr)) hr = f.Failed(i, r);
    };
    (finish(std::get<I>(args), I), ...);
    // An in-out value the caller's variable cannot take fails the call, which then hands back
    // no result, even though the member gave one.
    if (FAILED(hr) && f.result) VariantClear(f.result);
    return hr;
  }
};

template <auto F>
Member MakeMember(const char* slot, uint16_t kind, DISPID id, const char* paramText, Defaults defaults) {
  Member m{slot, slot, kind, id, ParseParams(paramText), 0, 0, defaults, VtableOffset(F), &Thunk<F>::Call};
  for (size_t i = 0; i < m.params.size(); ++i) {
    m.params[i].type = Thunk<F>::kTypes[i];
    for (VARTYPE& vt : m.params[i].type.chain)
      if (vt == VT_I2 && m.params[i].info.flag) vt = VT_BOOL;
  }
  if (kind != VANTOR_METHOD && m.name.size() > 4) m.name = m.name.substr(4);  // get_X, put_X
  m.inputs = m.params.size() - (!m.params.empty() && m.params.back().info.result ? 1 : 0);
  m.required = m.inputs - defaults.count;
  return m;
}

// The lists are checked against the vtables they declare: parameter count and defaults.
#define VANTOR_CHECK_MEMBER(Iface, Slot, Parameters, Defaults)                                            \
  static_assert(CountParams(#Parameters) == Thunk<&Iface::Slot>::kArity, #Slot ": parameter list");     \
  static_assert(DefaultsOf Defaults.count <= CountParams(#Parameters), #Slot ": more defaults than arguments");
#define VANTOR_CHECK_ENGINE(Slot, Kind, DispId, Parameters, Defaults) VANTOR_CHECK_MEMBER(_Engine, Slot, Parameters, Defaults)
#define VANTOR_CHECK_EXTRA(Slot, Kind, DispId, Parameters, Defaults) VANTOR_CHECK_MEMBER(_Extra, Slot, Parameters, Defaults)
#define VANTOR_CHECK_MP3(Slot, Kind, DispId, Parameters, Defaults) VANTOR_CHECK_MEMBER(_MP3Player, Slot, Parameters, Defaults)
VANTOR_ENGINE_MEMBERS(VANTOR_CHECK_ENGINE)
VANTOR_EXTRA_MEMBERS(VANTOR_CHECK_EXTRA)
VANTOR_MP3PLAYER_MEMBERS(VANTOR_CHECK_MP3)
#define VANTOR_CHECK_ENGINE2(Slot, Kind, DispId, Parameters, Defaults) VANTOR_CHECK_MEMBER(_Engine2, Slot, Parameters, Defaults)
#define VANTOR_CHECK_MP3_2(Slot, Kind, DispId, Parameters, Defaults) VANTOR_CHECK_MEMBER(_MP3Player2, Slot, Parameters, Defaults)
VANTOR_ENGINE2_MEMBERS(VANTOR_CHECK_ENGINE2)
VANTOR_MP3PLAYER2_MEMBERS(VANTOR_CHECK_MP3_2)

#define VANTOR_ENGINE_ENTRY(Slot, Kind, DispId, Parameters, Defaults) \
  MakeMember<&_Engine::Slot>(#Slot, Kind, DispId, #Parameters, DefaultsOf Defaults),
#define VANTOR_EXTRA_ENTRY(Slot, Kind, DispId, Parameters, Defaults) \
  MakeMember<&_Extra::Slot>(#Slot, Kind, DispId, #Parameters, DefaultsOf Defaults),
#define VANTOR_MP3_ENTRY(Slot, Kind, DispId, Parameters, Defaults) \
  MakeMember<&_MP3Player::Slot>(#Slot, Kind, DispId, #Parameters, DefaultsOf Defaults),
#define VANTOR_ENGINE2_ENTRY(Slot, Kind, DispId, Parameters, Defaults) \
  MakeMember<&_Engine2::Slot>(#Slot, Kind, DispId, #Parameters, DefaultsOf Defaults),
#define VANTOR_MP3_2_ENTRY(Slot, Kind, DispId, Parameters, Defaults) \
  MakeMember<&_MP3Player2::Slot>(#Slot, Kind, DispId, #Parameters, DefaultsOf Defaults),

// Method and property read answer a call or a read (automation callers often ask for both);
// a property write answers a write.
bool KindMatches(uint16_t kind, uint16_t flags) {
  if (kind == VANTOR_PROPPUT) return flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF);
  return flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET);
}

}  // namespace

template <>
const Table& TableFor<_Engine>() {
  static const Table table{"_Engine", IID__Engine, {VANTOR_ENGINE_MEMBERS(VANTOR_ENGINE_ENTRY)}};
  return table;
}
template <>
const Table& TableFor<_Extra>() {
  static const Table table{"_Extra", IID__Extra, {VANTOR_EXTRA_MEMBERS(VANTOR_EXTRA_ENTRY)}};
  return table;
}
template <>
const Table& TableFor<_MP3Player>() {
  static const Table table{"_MP3Player", IID__MP3Player, {VANTOR_MP3PLAYER_MEMBERS(VANTOR_MP3_ENTRY)}};
  return table;
}

template <>
const Table& TableFor<_Engine2>() {
  static const Table table{"_Engine2", IID__Engine2,
                           {VANTOR_ENGINE_MEMBERS(VANTOR_ENGINE_ENTRY) VANTOR_ENGINE2_MEMBERS(VANTOR_ENGINE2_ENTRY)}};
  return table;
}
template <>
const Table& TableFor<_MP3Player2>() {
  static const Table table{"_MP3Player2", IID__MP3Player2,
                           {VANTOR_MP3PLAYER_MEMBERS(VANTOR_MP3_ENTRY) VANTOR_MP3PLAYER2_MEMBERS(VANTOR_MP3_2_ENTRY)}};
  return table;
}

HRESULT GetIDsOfNames(const Table& table, const IID& riid, char** names, uint32_t cNames, DISPID* dispIds) {
  if (IsNullRef(&riid)) return E_POINTER;
  if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  if (cNames == 0) return S_OK;
  if (!names || !dispIds) return E_POINTER;
  for (uint32_t i = 0; i < cNames; ++i) dispIds[i] = DISPID_UNKNOWN;
  std::vector<const Member*> found;  // a property's read and write share the name
  for (const Member& m : table.members)
    if (names[0] && SameName(m.name, names[0])) found.push_back(&m);
  if (found.empty()) return DISP_E_UNKNOWNNAME;
  dispIds[0] = found.front()->id;
  HRESULT hr = S_OK;
  for (uint32_t i = 1; i < cNames; ++i) {
    for (const Member* m : found)
      for (size_t p = 0; p < m->inputs && dispIds[i] == DISPID_UNKNOWN; ++p)
        if (names[i] && SameName(m->params[p].name, names[i])) dispIds[i] = static_cast<DISPID>(p);
    if (dispIds[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
  }
  return hr;
}

HRESULT Invoke(const Table& table, IDispatch* self, DISPID dispId, const IID& riid, uint16_t flags,
               DISPPARAMS* params, VARIANT* result, uint32_t* argErr) try {
  if (IsNullRef(&riid)) return E_POINTER;
  if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  const Member* m = nullptr;
  for (const Member& candidate : table.members)
    if (candidate.id == dispId && KindMatches(candidate.kind, flags)) {
      m = &candidate;
      break;
    }
  if (!m) return DISP_E_MEMBERNOTFOUND;

  DISPPARAMS none{nullptr, nullptr, 0, 0};
  const DISPPARAMS& dp = params ? *params : none;
  if ((dp.cArgs && !dp.rgvarg) || dp.cNamedArgs > dp.cArgs || (dp.cNamedArgs && !dp.rgdispidNamedArgs))
    return E_INVALIDARG;
  if (result) VariantInit(result);

  Frame f;
  f.sources.assign(m->params.size(), nullptr);
  f.argIndex.assign(m->params.size(), -1);
  f.result = result;
  f.argErr = argErr;

  // Positional arguments come last to first in rgvarg, after the named ones.
  size_t positional = dp.cArgs - dp.cNamedArgs;
  if (positional > m->inputs) return DISP_E_BADPARAMCOUNT;
  for (size_t p = 0; p < positional; ++p) {
    size_t k = dp.cArgs - 1 - p;
    f.sources[p] = &dp.rgvarg[k];
    f.argIndex[p] = static_cast<int64_t>(k);
  }
  for (uint32_t k = 0; k < dp.cNamedArgs; ++k) {
    DISPID p = dp.rgdispidNamedArgs[k];
    if (p == DISPID_PROPERTYPUT && m->kind == VANTOR_PROPPUT) p = static_cast<DISPID>(m->inputs) - 1;
    if (p < 0 || static_cast<size_t>(p) >= m->inputs || f.sources[p]) {
      if (argErr) *argErr = k;
      return DISP_E_PARAMNOTFOUND;
    }
    f.sources[p] = &dp.rgvarg[k];
    f.argIndex[p] = k;
  }
  if (dp.cArgs < m->required) return DISP_E_BADPARAMCOUNT;

  // Every argument handed in is checked before anything reads it: its type, its references, the
  // headers of its arrays.
  for (size_t p = 0; p < m->inputs; ++p)
    if (f.sources[p])
      if (HRESULT hr = VariantValid(f.sources[p]); FAILED(hr)) return f.Failed(p, hr);

  // Left-out arguments: the optional ones take their defaults, a required one is an error.
  std::vector<VARIANT> defaults(m->inputs);
  for (VARIANT& v : defaults) VariantInit(&v);
  struct ClearAll {
    std::vector<VARIANT>& v;
    ~ClearAll() { for (VARIANT& x : v) VariantClear(&x); }
  } clearDefaults{defaults};
  for (size_t p = 0; p < m->inputs; ++p) {
    const VARIANT* src = f.sources[p];
    bool missing = !src || (src->vt == VT_ERROR && src->scode == DISP_E_PARAMNOTFOUND);
    if (!missing) continue;
    if (p < m->required) return f.Failed(p, DISP_E_PARAMNOTOPTIONAL);
    defaults[p] = m->defaults.values[p - m->required].ToVariant();
    f.sources[p] = &defaults[p];
    f.argIndex[p] = -1;
  }
  return m->call(self, *m, f);
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

}  // namespace vantor::dispatch
