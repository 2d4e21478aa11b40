// An engine stand-in for long runs: the drawing and text members only count their calls, so ten
// minutes of frames keep no record of them. Keys, textures and geometry behave as in FakeEngine.
#pragma once

#include "fake_engine.h"

class CountingEngine : public fake::FakeEngine {
 public:
  int64_t draws = 0, texts = 0, tints = 0, frames = 0;

  CountingEngine() { recordKeys = false; }
  HRESULT Draw(Texture**, float, float, float, float, float, int16_t, float, float, float, float, float,
               float) override {
    ++draws;
    return S_OK;
  }
  HRESULT DrawText(Texture**, BSTR*, float*, float*, float*, float*, int16_t*, float*, float*, float*) override {
    ++texts;
    return S_OK;
  }
  HRESULT DrawFont(BSTR, float, float, float, float, BSTR, int32_t*, int32_t*) override {
    ++texts;
    return S_OK;
  }
  HRESULT AmbientColor(VARIANT*, VARIANT*, VARIANT*) override {
    ++tints;
    return S_OK;
  }
  HRESULT SaveScreenshot() override { return S_OK; }
  HRESULT RenderAll() override {
    ++frames;
    prevDown = down;
    return S_OK;
  }
  HRESULT RndNum(float lo, float hi, float* r) override {
    *r = static_cast<float>(lo + Rnd() * (static_cast<double>(hi) - lo));
    return S_OK;
  }
};
