// Vantor engine: the public interfaces, their ids and the public records (the type library
// Vantor_0923, version 1.0). Callers bind by slot position, so the member order below is the
// contract: after the three IUnknown and four IDispatch slots come the members in this order.
//
// Calling rules: every member returns HRESULT; a plain argument is passed by value, an in-out
// argument by pointer, a result is the last pointer argument, a property read is get_Name(T*)
// and a property write put_Name(T). Called by slot, optional arguments are always passed;
// vantor_call.h gives the values to pass for the ones a caller leaves out, and vantor.hpp (a C++
// layer over these interfaces) passes them by itself. Called by name (IDispatch), arguments are
// VARIANTs converted as automation does, and left-out optional ones take the defaults that the
// member lists (vantor_members.h) give.
#pragma once

#include "com.h"
#include "vantor_members.h"

// Version 1.1 adds two interfaces that extend _Engine and _MP3Player (their slots first, then
// the new ones); the objects answer both the old and the new interface ids with one vtable.
//
// Type library {F702E112-2548-4A9F-910D-3C9FBC55CAAD}
inline constexpr GUID LIBID_Vantor_0923 = {0xF702E112, 0x2548, 0x4A9F, {0x91, 0x0D, 0x3C, 0x9F, 0xBC, 0x55, 0xCA, 0xAD}};
inline constexpr CLSID CLSID_Engine = {0xCD216235, 0x89C7, 0x493A, {0x99, 0x8E, 0xF1, 0x14, 0xE5, 0x46, 0x38, 0x1C}};
inline constexpr IID IID__Engine = {0x010BF049, 0x54C3, 0x4928, {0xB1, 0x3F, 0x1A, 0x00, 0x5F, 0x55, 0x62, 0x33}};
inline constexpr CLSID CLSID_Extra = {0x9F92DA4F, 0x47AE, 0x4AF5, {0xA6, 0x7F, 0x6E, 0xE3, 0x02, 0x4A, 0x2E, 0x94}};
inline constexpr IID IID__Extra = {0x7B3166E9, 0xB885, 0x4157, {0x82, 0xF0, 0x91, 0xBA, 0x91, 0x8B, 0xF9, 0x9E}};
inline constexpr CLSID CLSID_MP3Player = {0xC5798683, 0xA476, 0x4FAA, {0x99, 0xC8, 0xF9, 0x2F, 0x74, 0xDF, 0x21, 0xD2}};
inline constexpr IID IID__MP3Player = {0xD06B813C, 0x1A96, 0x4B04, {0xBB, 0x96, 0x48, 0x1E, 0x34, 0xDB, 0x6E, 0xE7}};
inline constexpr IID IID__Engine2 = {0xF3537498, 0x45A4, 0x4CC7, {0xA6, 0x90, 0xAD, 0xF3, 0x33, 0x84, 0xB3, 0x31}};
inline constexpr IID IID__MP3Player2 = {0xAFD7427A, 0xF976, 0x448E, {0xA3, 0x91, 0x04, 0x0E, 0x90, 0x9A, 0x23, 0xF1}};

// Rectangle: left, top, right, bottom (right and bottom exclusive).
struct RECT {
  int32_t left, top, right, bottom;
};

struct FloatPair {
  float x, y;
};

// One mouse state. Button 1 is the left, 2 the right, 3 the middle button.
struct Mouse {
  int32_t X, Y, Wheel;
  VARIANT_BOOL B1Down, B1Up, B1Clicked;
  VARIANT_BOOL B2Down, B2Up, B2Clicked;
  VARIANT_BOOL B3Down, B3Up, B3Clicked;
};

// One sprite draw as handed to the sprite batch.
struct SpriteVars {
  FloatPair Translation;  // where the top-left corner of the unturned picture lands
  RECT SrcRect;           // texture region; right and bottom exclusive
  FloatPair Center;       // turning centre in scaled pixels from the top-left corner
  float Rotation;         // radians, positive = counter-clockwise on screen
  FloatPair Scaling;
};

// One bitmap-font cell corner in texel pixels.
struct LetterSpecs {
  int16_t X, Y;
};

// One system font: the object that draws, the description it came from, the lower-cased key.
struct DXFonts {
  IUnknown* Info;
  void* InfoDesc;
  BSTR Name;
};

// A texture is an engine object the caller owns through IUnknown references.
using Texture = IUnknown;

// The interfaces, declared from the member lists of vantor_members.h: slot order, dispatch ids
// and defaults come from that one place.
#define VANTOR_DECLARE_SLOT(Slot, Kind, DispId, Parameters, Defaults) virtual HRESULT Slot Parameters = 0;
struct _Engine : IDispatch {
  VANTOR_ENGINE_MEMBERS(VANTOR_DECLARE_SLOT)
};
struct _Extra : IDispatch {
  VANTOR_EXTRA_MEMBERS(VANTOR_DECLARE_SLOT)
};
struct _MP3Player : IDispatch {
  VANTOR_MP3PLAYER_MEMBERS(VANTOR_DECLARE_SLOT)
};
struct _Engine2 : _Engine {
  VANTOR_ENGINE2_MEMBERS(VANTOR_DECLARE_SLOT)
};
struct _MP3Player2 : _MP3Player {
  VANTOR_MP3PLAYER2_MEMBERS(VANTOR_DECLARE_SLOT)
};
#undef VANTOR_DECLARE_SLOT

// Dispatch ids by slot name, e.g. VantorDispId::Engine::Vantor_Start, VantorDispId::Extra::get_GetFps.
#define VANTOR_DECLARE_DISPID(Slot, Kind, DispId, Parameters, Defaults) inline constexpr DISPID Slot = DispId;
namespace VantorDispId {
namespace Engine { VANTOR_ENGINE_MEMBERS(VANTOR_DECLARE_DISPID) VANTOR_ENGINE2_MEMBERS(VANTOR_DECLARE_DISPID) }
namespace Extra { VANTOR_EXTRA_MEMBERS(VANTOR_DECLARE_DISPID) }
namespace MP3Player { VANTOR_MP3PLAYER_MEMBERS(VANTOR_DECLARE_DISPID) VANTOR_MP3PLAYER2_MEMBERS(VANTOR_DECLARE_DISPID) }
}  // namespace VantorDispId
#undef VANTOR_DECLARE_DISPID

extern "C" {
HRESULT DllGetClassObject(const CLSID& rclsid, const IID& riid, void** ppv);
HRESULT DllCanUnloadNow();
HRESULT DllRegisterServer();
HRESULT DllUnregisterServer();
}
