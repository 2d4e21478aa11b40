// Textures, sprites, screenshots and the frame's end.
#include "engine_object.h"
#include "limiter.h"

namespace vantor {

void EngineObject::ReleaseGraphics() {}

HRESULT EngineObject::CreateTexture(Texture**, BSTR*, int32_t*) { return E_NOTIMPL; }
HRESULT EngineObject::Draw(Texture**, float, float, float, float, float, int16_t, float, float, float, float, float,
                           float) {
  return E_NOTIMPL;
}
HRESULT EngineObject::ClearScreen(int16_t*, int16_t*, int16_t*) { return E_NOTIMPL; }
HRESULT EngineObject::AmbientColor(VARIANT*, VARIANT*, VARIANT*) { return E_NOTIMPL; }
HRESULT EngineObject::SaveScreenshot() { return E_NOTIMPL; }

HRESULT EngineObject::RenderAll() {
  if (gfx.renderer) SDL_RenderPresent(gfx.renderer);
  int16_t limit = FpsLimit();
  LimitFrameRate(limit == 0 ? 2048 : limit);
  return S_OK;
}

}  // namespace vantor
