// An Engine of the loaded libvantor.so started on a window of this process, whose pad, text and
// full-screen members a test reaches through their slots or by name (IDispatch::Invoke): the
// same test runs once each way.
#pragma once

#include <gtest/gtest.h>

#include <SDL.h>

#include <filesystem>
#include <string>
#include <vector>

#include "by_name.h"
#include "com.h"
#include "system.h"
#include "vantor.h"
#include "vantor_test_support.h"

namespace kvtest {

// Runs one engine test along two routes: directly through the interface's methods, or by name
// through IDispatch, chosen by the test parameter. The rig creates a window and an engine,
// optionally starts the engine on that window, and gives each wrapped member a single C++
// signature. Either route checks for S_OK and turns the result into a plain value, so the test
// body need not know which one ran. Tests should check ready() first, because the wrappers use the
// interfaces without testing them.
enum class Via { Slot, Name };

// Becomes the suffix of the test name, which GoogleTest requires to be unique within the suite.
inline std::string ViaName(const testing::TestParamInfo<Via>& info) {
  return info.param == Via::Slot ? "Slot" : "Name";
}

class Engine2Rig {
 public:
  // `start`: Vantor_Start on the window (false leaves the engine as created).
  Engine2Rig(Via via, bool start, bool fullScreen = false, int width = 320, int height = 240, bool hidden = true)
      : via_(via), app_("engine2") {
    window_ = hidden ? HiddenWindow("engine2", width, height) : sys::CreateAppWindow("engine2", width, height, 0);
    CreateVantorInto(CLSID_Engine, IID__Engine2, engine_.put_void());
    if (engine_) {
      // A second interface on the same engine, so calls by name and calls through slots act on the
      // same state.
      EXPECT_EQ(engine_->QueryInterface(IID_IDispatch, dispatch_.put_void()), S_OK);
    }
    if (start && engine_) {
      VARIANT_BOOL ok = VARIANT_FALSE;
      StartEngine(engine_.get(), window_, app_.path(), static_cast<float>(width), static_cast<float>(height),
                  fullScreen, false, ok);
      // VARIANT_TRUE is -1, not 1, so the flag is compared with zero.
      started_ = ok != 0;
      EXPECT_TRUE(started_);
    }
  }
  // The engine is unloaded and both references are dropped while its window still exists; the
  // window goes last. Left to the member destructors, the references would be released only after
  // the window was destroyed.
  ~Engine2Rig() {
    if (engine_) engine_->Vantor_Unload();
    dispatch_.reset();
    engine_.reset();
    sys::DestroyAppWindow(window_);
  }
  // A copy would unload the engine and destroy the window a second time.
  Engine2Rig(const Engine2Rig&) = delete;
  Engine2Rig& operator=(const Engine2Rig&) = delete;

  bool ready() const { return engine_ && dispatch_; }
  _Engine2* engine() const { return engine_.get(); }
  int32_t window() const { return window_; }
  const std::filesystem::path& app() const { return app_.path(); }
  SDL_Window* sdlWindow() const { return sys::WindowFromHandle(window_); }

  // One frame: the input snapshot, the present and the frame's message processing.
  void Frame() { EXPECT_EQ(engine_->RenderAll(), S_OK); }

  int32_t PadCount() {
    if (via_ == Via::Name) return Call("GetPadCount", {}, VT_I4).lVal;
    // Preset to a value no count can have, so a call that succeeds without storing a result is
    // noticed.
    int32_t r = -1;
    EXPECT_EQ(engine_->GetPadCount(&r), S_OK);
    return r;
  }
  std::string PadName(int32_t pad) {
    if (via_ == Via::Name) return TakeText(Call("GetPadName", {VariantFromI4(pad)}, VT_BSTR));
    BSTR r = nullptr;
    EXPECT_EQ(engine_->GetPadName(pad, &r), S_OK);
    std::string s = BstrToString(r);
    // The caller owns the returned BSTR, so it is freed once copied; on the route by name TakeText
    // does the same through VariantClear.
    SysFreeString(r);
    return s;
  }
  bool PadButton(int32_t pad, int32_t button) {
    if (via_ == Via::Name)
      return Call("GetPadButton", {VariantFromI4(pad), VariantFromI4(button)}, VT_BOOL).boolVal != 0;
    // Starts as true, so a method that returns S_OK but never writes its result fails a test that
    // expects false.
    VARIANT_BOOL r = VARIANT_TRUE;
    EXPECT_EQ(engine_->GetPadButton(pad, button, &r), S_OK);
    return r != 0;
  }
  bool PadPressed(int32_t pad, int32_t button) {
    if (via_ == Via::Name)
      return Call("GetPadButtonPressed", {VariantFromI4(pad), VariantFromI4(button)}, VT_BOOL).boolVal != 0;
    VARIANT_BOOL r = VARIANT_TRUE;
    EXPECT_EQ(engine_->GetPadButtonPressed(pad, button, &r), S_OK);
    return r != 0;
  }
  float PadAxis(int32_t pad, int32_t axis) {
    if (via_ == Via::Name) return Call("GetPadAxis", {VariantFromI4(pad), VariantFromI4(axis)}, VT_R4).fltVal;
    float r = -99;
    EXPECT_EQ(engine_->GetPadAxis(pad, axis, &r), S_OK);
    return r;
  }
  std::string TextInput() {
    if (via_ == Via::Name) return TakeText(Call("GetTextInput", {}, VT_BSTR));
    BSTR r = nullptr;
    EXPECT_EQ(engine_->GetTextInput(&r), S_OK);
    std::string s = BstrToString(r);
    SysFreeString(r);
    return s;
  }
  // Returns the engine's answer, not the mode it is in: leaving full screen on a running engine
  // also answers true. Use IsFullScreen for the mode.
  bool SetFullScreen(bool on) {
    if (via_ == Via::Name) return Call("SetFullScreen", {VariantFromBool(on)}, VT_BOOL).boolVal != 0;
    VARIANT_BOOL r = VARIANT_TRUE;
    EXPECT_EQ(engine_->SetFullScreen(on ? VARIANT_TRUE : VARIANT_FALSE, &r), S_OK);
    return r != 0;
  }
  bool IsFullScreen() {
    if (via_ == Via::Name) return Call("IsFullScreen", {}, VT_BOOL).boolVal != 0;
    VARIANT_BOOL r = VARIANT_TRUE;
    EXPECT_EQ(engine_->IsFullScreen(&r), S_OK);
    return r != 0;
  }

 private:
  // Invoke by name; the arguments are given first to last and cleared here.
  VARIANT Call(const char* name, std::vector<VARIANT> args, uint16_t expectType) {
    kvtest::Args called;
    for (const VARIANT& v : args) called << v;
    VARIANT result;
    VariantInit(&result);
    uint32_t argErr = 0;
    EXPECT_EQ(kvtest::CallByName(dispatch_.get(), name, called, &result, DISPATCH_METHOD, &argErr), S_OK) << name;
    EXPECT_EQ(result.vt, expectType) << name;
    // Callers read the union member of the expected type without looking at vt, so a result of
    // another type is released here and not handed on.
    if (result.vt != expectType) {
      VariantClear(&result);
      result.vt = expectType;  // zero of the expected type
    }
    return result;
  }
  // Takes over the string in v: the text is copied first, because VariantClear frees the BSTR.
  static std::string TakeText(VARIANT v) {
    std::string s = BstrToString(v.bstrVal);
    VariantClear(&v);
    return s;
  }

  Via via_;
  TempFolder app_;
  int32_t window_ = 0;
  ComPtr<_Engine2> engine_;
  ComPtr<IDispatch> dispatch_;
  bool started_ = false;
};

}  // namespace kvtest
