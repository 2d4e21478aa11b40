#include "functions.h"

#include <bit>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "engine_api.h"
#include "profile.h"
#include "state.h"

namespace {
[[noreturn]] void Overflow() { GameFatal("Overflow", CTL_E_OVERFLOW); }
}  // namespace

int32_t ToLong(double v) {
  double r = RoundHalfEven(v);
  if (!(r >= std::numeric_limits<int32_t>::min() && r <= std::numeric_limits<int32_t>::max())) Overflow();
  return static_cast<int32_t>(r);
}

int16_t ToInt16(double v) {
  double r = RoundHalfEven(v);
  if (!(r >= std::numeric_limits<int16_t>::min() && r <= std::numeric_limits<int16_t>::max())) Overflow();
  return static_cast<int16_t>(r);
}

int32_t IntDiv(double a, double b) {
  int64_t x = ToLong(a), y = ToLong(b);
  if (y == 0) GameFatal("Division by zero", CTL_E_ILLEGALFUNCTIONCALL);
  int64_t q = x / y;  // truncates towards zero
  if (q > std::numeric_limits<int32_t>::max()) Overflow();
  return static_cast<int32_t>(q);
}

int16_t Add16(int16_t a, int b) {
  int r = a + b;
  if (r < std::numeric_limits<int16_t>::min() || r > std::numeric_limits<int16_t>::max()) Overflow();
  return static_cast<int16_t>(r);
}

int16_t AddClamped16(int16_t a, int b) {
  long r = static_cast<long>(a) + b;
  if (r < std::numeric_limits<int16_t>::min()) r = std::numeric_limits<int16_t>::min();
  if (r > std::numeric_limits<int16_t>::max()) r = std::numeric_limits<int16_t>::max();
  return static_cast<int16_t>(r);
}

std::string NumText(double v) {
  if (v == 0) return "0";  // also -0
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.7G", v);
  std::string s = buf;
  // "1E+07" rather than "1E+007"-like padding: drop leading zeros of the exponent but keep two digits.
  auto e = s.find('E');
  if (e != std::string::npos) {
    std::string mant = s.substr(0, e), exp = s.substr(e + 2);
    char sign = s[e + 1];
    while (exp.size() > 2 && exp[0] == '0') exp.erase(0, 1);
    s = mant + "E" + sign + exp;
  }
  return s;
}

float NormalizeAngle(float& a) {
  if (a > 360) a = static_cast<float>(static_cast<double>(a) - 360);
  if (a < 0) a = static_cast<float>(static_cast<double>(a) + 360);
  if (a == 360) a = 0;
  return a;
}

void PlaceAt(float& outX, float& outY, float cx, float cy, float b, float d) {
  double rad = eng::Rad();
  outX = static_cast<float>(d * std::cos((static_cast<double>(b) - 90) * rad) + cx);
  rad = eng::Rad();
  outY = static_cast<float>(d * std::sin((static_cast<double>(b) - 90) * rad) + cy);
}

namespace {

// The steps from an arctangent t to the bearing. Each is monotone in t (a sum or a product by a
// positive constant, rounded; then a narrowing), so the whole chain is.
float BearingFrom(double t, bool negative, bool above) {
  if (negative) t += M_PI;
  if (above) t += M_PI;
  return static_cast<float>(t * 57.29577951308238);
}

// S. L. Moshier's arctangent (the Cephes library) of |dy / dx|, within 2 ulp of the true value:
// a rational function after reducing the argument to [-0.66, 0.66]. The reduction's three cases
// are picked by index, not by branches (bearings of a crowd are as good as random), and each
// takes its argument from dy and dx in one division.
double QuickAtan(double dy, double dx) {
  constexpr double kP[] = {-8.750608600031904122785e-1, -1.615753718733365076637e1, -7.500855792314704667340e1,
                           -1.228866684490136173410e2, -6.485021904942025371773e1};
  constexpr double kQ[] = {2.485846490142306297962e1, 1.650270098316988542046e2, 4.328810604912902668951e2,
                           4.853903996359136964868e2, 1.945506571482613964425e2};
  constexpr double kMoreBits = 6.123233995736765886130e-17;  // pi / 2 less its double
  constexpr double kBase[3] = {0, M_PI_4, M_PI_2}, kMore[3] = {0, 0.5 * kMoreBits, kMoreBits};
  const double ax = std::fabs(dx), ay = std::fabs(dy);
  // Slopes up to 0.66 as they are; up to tan(3 pi / 8) less pi / 4; beyond that less pi / 2.
  const int range = static_cast<int>(ay > 0.66 * ax) + static_cast<int>(ay > 2.41421356237309504880 * ax);
  const double num[3] = {ay, ay - ax, -ax}, den[3] = {ax, ay + ax, ay};
  const double x = num[range] / den[range];
  const double z = x * x;
  const double p = (((kP[0] * z + kP[1]) * z + kP[2]) * z + kP[3]) * z + kP[4];
  const double q = ((((z + kQ[0]) * z + kQ[1]) * z + kQ[2]) * z + kQ[3]) * z + kQ[4];
  return kBase[range] + (x * (z * p / q) + x + kMore[range]);
}

}  // namespace

float AngleTo(float x1, float y1, float x2, float y2) {
  const float dx = static_cast<float>(static_cast<double>(x2) - x1);
  const float dy = static_cast<float>(static_cast<double>(y2) - y1);
  const bool above = y2 < y1;  // half a turn further
  if (dy == 0 && x2 < x1) return BearingFrom(3.1415927f, false, false);
  if (dx == 0) return BearingFrom(1.5707964f, false, above);
  // The C library's arctangent of the slope lies within 2^-40 of the quick one (relative: their
  // errors are a few ulp, 2^-52 each, and the quick one's slope is exact where the library's is
  // rounded once). When both ends of that interval give the same float, so does the C library's
  // value between them, since the chain is monotone. Only a value within that distance of a
  // rounding boundary, or a slope of 0 (its sign matters) or not finite, is computed the slow way.
  // The C library's arctangent is slow here mostly for switching the rounding mode on every call.
  if (dy != 0 && std::isfinite(dy) && std::isfinite(dx)) {
    const bool negative = (dy < 0) != (dx < 0);
    const double magnitude = QuickAtan(dy, dx), margin = magnitude * 0x1p-40;
    const double low = negative ? -(magnitude + margin) : magnitude - margin;
    const double high = negative ? -(magnitude - margin) : magnitude + margin;
    const float from = BearingFrom(low, negative, above), to = BearingFrom(high, negative, above);
    if (std::bit_cast<uint32_t>(from) == std::bit_cast<uint32_t>(to)) return from;
  }
  const double t = std::atan(static_cast<double>(dy) / dx);
  return BearingFrom(t, t < 0, above);
}

namespace {
void BringNear(float& angle, float delta) {
  if (angle - 180.0 > delta && delta < angle) angle = static_cast<float>(angle - 360.0);
  if (angle + 180.0 < delta && delta > angle) angle = static_cast<float>(angle + 360.0);
}
}  // namespace

bool InWedge(float ox, float oy, float ax, float ay, float bx, float by, float px, float py) {
  float alpha = AngleTo(ox, oy, ax, ay);
  float beta = AngleTo(ox, oy, bx, by);
  float delta = AngleTo(ox, oy, px, py);
  BringNear(alpha, delta);
  BringNear(beta, delta);
  return alpha < delta && delta < beta;
}

void UnwrapNear(float ref, float& a) {
  if (ref < a && a - 180.0 > ref) a = static_cast<float>(a - 360.0);
  if (ref > a && a + 180.0 < ref) a = static_cast<float>(a + 360.0);
}

bool PointInCar(float x, float y) {
  float cx = static_cast<float>(static_cast<double>(G.CarX) + 16);
  float cy = static_cast<float>(static_cast<double>(G.CarY) + 32);
  float k1x, k1y, k2x, k2y, k3x, k3y, k4x, k4y;
  PlaceAt(k1x, k1y, cx, cy, G.CarAngle + 62, 45);
  PlaceAt(k2x, k2y, cx, cy, G.CarAngle + 115, 45);
  PlaceAt(k3x, k3y, cx, cy, G.CarAngle + 65, -46);
  PlaceAt(k4x, k4y, cx, cy, G.CarAngle + 112, -46);
  if (!InWedge(k1x, k1y, k2x, k2y, k4x, k4y, x, y)) return false;
  return InWedge(k3x, k3y, k4x, k4y, k2x, k2y, x, y);
}

