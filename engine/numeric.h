// Rounding as the engine's callers expect it: nearest, halves to the even one.
#pragma once
#include <cmath>
#include <cstdint>

namespace vantor {
inline double RoundEven(double v) { return std::nearbyint(v); }  // default mode: to nearest, ties to even
// NaN, which has no whole number, counts as 0.
inline int16_t RoundToI16(double v) {
  double r = RoundEven(v);
  if (std::isnan(r)) return 0;
  if (r > 32767) return 32767;
  if (r < -32768) return -32768;
  return static_cast<int16_t>(r);
}
inline int32_t RoundToI32(double v) {
  double r = RoundEven(v);
  if (std::isnan(r)) return 0;
  if (r > 2147483647.0) return INT32_MAX;
  if (r < -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(r);
}
inline VARIANT_BOOL VBool(bool b) { return b ? VARIANT_TRUE : VARIANT_FALSE; }
}  // namespace vantor
