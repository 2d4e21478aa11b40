// Texture sizes, rectangles and lines: drawn on the back buffer in order with the sprites.
#include <algorithm>
#include <cmath>

#include "engine_object.h"
#include "graphics/texture.h"

namespace vantor {
namespace {

// The renderer's draw colour and blending for an ARGB colour; false when nothing would show.
bool UseColor(SDL_Renderer* renderer, int32_t color) {
  const uint32_t argb = static_cast<uint32_t>(color);
  const uint8_t a = argb >> 24;
  if (a == 0) return false;
  SDL_SetRenderDrawBlendMode(renderer, a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  return SDL_SetRenderDrawColor(renderer, (argb >> 16) & 255, (argb >> 8) & 255, argb & 255, a) == 0;
}

HRESULT TextureSide(Texture** texture, int32_t* result, bool width) {
  if (!result) return E_POINTER;
  *result = 0;
  TextureObject* t = texture ? TextureFromUnknown(*texture) : nullptr;
  if (t) *result = width ? t->Width() : t->Height();
  return S_OK;
}

// The part of the segment (x1,y1)-(x2,y2) inside [lo, hi] x [top, bottom] (Liang-Barsky, in
// double so that any finite float works); false when none is.
bool ClipLine(double& x1, double& y1, double& x2, double& y2, double lo, double top, double hi, double bottom) {
  double t0 = 0, t1 = 1;
  const double dx = x2 - x1, dy = y2 - y1;
  const double p[4] = {-dx, dx, -dy, dy}, q[4] = {x1 - lo, hi - x1, y1 - top, bottom - y1};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0) t0 = std::max(t0, t);
    else t1 = std::min(t1, t);
    if (t0 > t1) return false;
  }
  const double ax = x1 + t0 * dx, ay = y1 + t0 * dy;
  x2 = x1 + t1 * dx;
  y2 = y1 + t1 * dy;
  x1 = ax;
  y1 = ay;
  return true;
}

}  // namespace

HRESULT EngineObject::TextureWidth(Texture** Texture, int32_t* result) { return TextureSide(Texture, result, true); }
HRESULT EngineObject::TextureHeight(Texture** Texture, int32_t* result) { return TextureSide(Texture, result, false); }

HRESULT EngineObject::DrawRect(float X, float Y, float Width, float Height, int32_t Color, VARIANT_BOOL Filled) {
  if (!NoticeLostWindow(gfx)) return S_OK;
  if (!std::isfinite(X) || !std::isfinite(Y) || !std::isfinite(Width) || !std::isfinite(Height)) return S_OK;
  // A negative size grows the other way; corners far off the back buffer are brought to just
  // outside it, which changes nothing that shows (an outline's edge out there stays out there).
  double x0 = std::min<double>(X, double{X} + Width), x1 = std::max<double>(X, double{X} + Width);
  double y0 = std::min<double>(Y, double{Y} + Height), y1 = std::max<double>(Y, double{Y} + Height);
  if (x1 - x0 <= 0 || y1 - y0 <= 0) return S_OK;
  auto holdX = [&](double v) { return static_cast<float>(std::clamp(v, -2.0, gfx.frameW + 2.0)); };
  auto holdY = [&](double v) { return static_cast<float>(std::clamp(v, -2.0, gfx.frameH + 2.0)); };
  SDL_FRect r{holdX(x0), holdY(y0), 0, 0};
  r.w = holdX(x1) - r.x;
  r.h = holdY(y1) - r.y;
  if (r.w <= 0 || r.h <= 0) return S_OK;
  FlushSprites(gfx);
  if (!UseColor(gfx.renderer, Color)) return S_OK;
  if (Filled) SDL_RenderFillRectF(gfx.renderer, &r);
  else SDL_RenderDrawRectF(gfx.renderer, &r);
  return S_OK;
}

HRESULT EngineObject::DrawLine(float X1, float Y1, float X2, float Y2, int32_t Color) {
  if (!NoticeLostWindow(gfx)) return S_OK;
  double x1 = X1, y1 = Y1, x2 = X2, y2 = Y2;
  if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2)) return S_OK;
  if (!ClipLine(x1, y1, x2, y2, -2.0, -2.0, gfx.frameW + 2.0, gfx.frameH + 2.0)) return S_OK;
  FlushSprites(gfx);
  if (!UseColor(gfx.renderer, Color)) return S_OK;
  SDL_RenderDrawLineF(gfx.renderer, static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2),
                      static_cast<float>(y2));
  return S_OK;
}

}  // namespace vantor
