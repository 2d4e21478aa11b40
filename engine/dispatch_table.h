// One interface's members as late binding and the type description see them, built from the
// member lists that also declare the vtables (dispatch.cpp).
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "dispatch_args.h"

namespace vantor::dispatch {

// ---- Defaults of optional arguments, as the member lists write them.
struct DefaultArg {
  enum Kind { Whole, Real, Flag, Text } kind;
  double number = 0;
  const char* text = nullptr;
  constexpr DefaultArg(int v) : kind(Whole), number(v) {}
  constexpr DefaultArg(double v) : kind(Real), number(v) {}
  constexpr DefaultArg(bool v) : kind(Flag), number(v ? 1 : 0) {}
  constexpr DefaultArg(const char* v) : kind(Text), text(v) {}

  VARIANT ToVariant() const {
    switch (kind) {
      case Whole: return VariantFromI4(static_cast<int32_t>(number));
      case Real: return VariantFromR8(number);
      case Flag: return VariantFromBool(number != 0);
      case Text: return VariantFromString(text);
    }
    return VARIANT{};
  }
};

constexpr size_t kMaxDefaults = 8;
struct Defaults {
  std::array<DefaultArg, kMaxDefaults> values{DefaultArg(0), DefaultArg(0), DefaultArg(0), DefaultArg(0),
                                              DefaultArg(0), DefaultArg(0), DefaultArg(0), DefaultArg(0)};
  size_t count = 0;
};

// A parameter's C++ type as a type description writes it, outermost first: Texture** is
// {VT_PTR, VT_UNKNOWN}, SAFEARRAY** {VT_PTR, VT_SAFEARRAY, VT_VARIANT}, RECT* {VT_PTR,
// VT_USERDEFINED} with the record's reference.
enum RecordRef : uint32_t { kNoRecord = 0, kRectRecord = 1, kMouseRecord = 2 };
struct ParamType {
  std::array<VARTYPE, 4> chain{};
  size_t length = 0;
  RecordRef record = kNoRecord;
};

struct Param {
  std::string name;
  ParamInfo info;
  ParamType type;
};

struct Frame;  // one call by name in progress (dispatch.cpp)

struct Member {
  std::string slot;  // the vtable member, e.g. get_DebugMode
  std::string name;  // its name for late binding, e.g. DebugMode
  uint16_t kind;
  DISPID id;
  std::vector<Param> params;
  size_t inputs;    // parameters that take arguments (all but the result)
  size_t required;  // inputs before the optional ones
  Defaults defaults;
  size_t vtableOffset;  // byte offset of the slot in the interface's vtable
  HRESULT (*call)(IDispatch* self, const Member& m, Frame& f);
};

struct Table {
  const char* name;  // the interface, e.g. _Engine
  IID iid;
  std::vector<Member> members;
};

}  // namespace vantor::dispatch
