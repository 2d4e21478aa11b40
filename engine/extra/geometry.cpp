// Geometry and angle helpers. Arithmetic in double precision; a result is rounded to a 32-bit
// float when stored, and one that does not fit is an overflow, as the automation runtime reports it.
#include <cfloat>
#include <chrono>
#include <cmath>
#include <random>

#include "extra/object.h"
#include "numeric.h"

namespace vantor {
namespace {

bool FitsFloat(double v) { return std::isfinite(v) && std::fabs(v) <= FLT_MAX; }

// Seeded once per thread: draws within one clock tick still differ.
std::mt19937_64& Generator() {
  thread_local std::mt19937_64 rng([] {
    std::random_device rd;
    std::seed_seq seq{rd(), rd(), static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count())};
    return std::mt19937_64(seq);
  }());
  return rng;
}

bool PointInRect(double x, double y, const RECT& r) {
  if (x < r.left) return false;
  if (x > r.right) return false;
  if (y < r.top) return false;
  if (y > r.bottom) return false;
  return true;
}

}  // namespace

HRESULT ExtraObject::get_Pi(float* result) {
  if (!result) return E_POINTER;
  *result = Module().PiValue;
  return S_OK;
}

HRESULT ExtraObject::get_Rad(float* result) {
  if (!result) return E_POINTER;
  *result = Module().RadValue;
  return S_OK;
}

HRESULT ExtraObject::RndNum(float MinNum, float MaxNum, float* result) {
  if (!result) return E_POINTER;
  double u = std::generate_canonical<double, 53>(Generator());
  if (u >= 1.0) u = std::nextafter(1.0, 0.0);
  double lo = MinNum, span = static_cast<double>(MaxNum) - MinNum;
  double v = lo + u * span;
  if (!FitsFloat(v)) return CTL_E_OVERFLOW;
  float f = static_cast<float>(v);
  // Rounding to float must not reach the excluded end of the range.
  if (span != 0 && f == MaxNum) f = std::nextafter(f, MinNum);
  *result = f;
  return S_OK;
}

HRESULT ExtraObject::IsPointInRect(VARIANT* XPosition, VARIANT* YPosition, RECT* CRect, VARIANT_BOOL* result) {
  if (!result || !CRect) return E_POINTER;
  double x, y;
  // Numbers, number text and booleans, by value or by reference; anything else is a mismatch.
  if (!XPosition || !YPosition || !VariantToDouble(*XPosition, &x) || !VariantToDouble(*YPosition, &y))
    return CTL_E_TYPEMISMATCH;
  *result = VBool(PointInRect(x, y, *CRect));
  return S_OK;
}

HRESULT ExtraObject::IsRectInRect(RECT* Rect1, RECT* Rect2, VARIANT_BOOL* result) {
  if (!result || !Rect1 || !Rect2) return E_POINTER;
  const RECT& a = *Rect1;
  // A corner test, not an overlap test: the corners of Rect1 against Rect2.
  bool hit = PointInRect(a.left, a.top, *Rect2) || PointInRect(a.right, a.top, *Rect2) ||
             PointInRect(a.left, a.bottom, *Rect2) || PointInRect(a.right, a.bottom, *Rect2);
  *result = VBool(hit);
  return S_OK;
}

HRESULT ExtraObject::IsMouseOverArea(float X1, float Y1, float Width, float Height, VARIANT_BOOL* result) {
  if (!result) return E_POINTER;
  double mx = Module().LastMouse.X, my = Module().LastMouse.Y;
  double x2 = static_cast<double>(X1) + Width, y2 = static_cast<double>(Y1) + Height;
  *result = VBool(X1 < mx && mx < x2 && Y1 < my && my < y2);
  return S_OK;
}

HRESULT ExtraObject::WrapAngle(float* Ang) {
  if (!Ang) return E_POINTER;
  double a = *Ang;
  if (a > 359) a -= 360;
  if (a < 0) a += 360;
  if (!FitsFloat(a)) return CTL_E_OVERFLOW;
  *Ang = static_cast<float>(a);
  return S_OK;
}

HRESULT ExtraObject::GetDistance(float X1, float Y1, float X2, float Y2, float* result) {
  if (!result) return E_POINTER;
  double dx = static_cast<double>(X1) - X2, dy = static_cast<double>(Y1) - Y2;
  double d = std::sqrt(dx * dx + dy * dy);
  if (!FitsFloat(d)) return CTL_E_OVERFLOW;
  *result = static_cast<float>(d);
  return S_OK;
}

HRESULT ExtraObject::GetAngle(float X1, float Y1, float X2, float Y2, float* result) {
  if (!result) return E_POINTER;
  double dx = static_cast<double>(X2) - X1, dy = static_cast<double>(Y2) - Y1;
  if (!std::isfinite(dx) || !std::isfinite(dy)) return CTL_E_OVERFLOW;
  double angle;
  if (dy == 0 && dx > 0) angle = 0;
  else if (dx == 0 && dy > 0) angle = 90;
  else if (dy == 0 && dx < 0) angle = 180;
  else if (dx == 0 && dy < 0) angle = 270;
  else if (dx == 0 && dy == 0) return CTL_E_OVERFLOW;  // 0 / 0: no direction, no result
  else {
    const double pi = 4.0 * std::atan(1.0);
    double a = std::fabs(std::atan(dx / dy)) * 180.0 / pi;
    if (dy > 0 && dx < 0) angle = 90 + a;
    else if (dy > 0) angle = 90 - a;
    else if (dx < 0) angle = 270 - a;
    else angle = 270 + a;
  }
  float f = static_cast<float>(angle);
  // Just below 360 may round up to 360 as a float; the direction is the same as 0.
  if (f >= 360.0f) f = 0.0f;
  *result = f;
  return S_OK;
}

HRESULT ExtraObject::GoToAngle(float* X, float* Y, float Angle, float Speed) {
  if (!X || !Y) return E_POINTER;
  float rad = 0;
  get_Rad(&rad);
  double turn = static_cast<double>(Angle) * rad;
  double x = *X + static_cast<double>(Speed) * std::cos(turn);
  double y = *Y + static_cast<double>(Speed) * std::sin(turn);
  if (!FitsFloat(x) || !FitsFloat(y)) return CTL_E_OVERFLOW;
  *X = static_cast<float>(x);
  *Y = static_cast<float>(y);
  return S_OK;
}

}  // namespace vantor
