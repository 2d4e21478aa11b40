// The game's numeric helpers (rounding, whole parts, 16-bit counters) and its small geometry kit:
// bearings, distances, angle normalising, polar offsets, the wedge test and the car-contact test.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

#include "profile.h"
#include "state.h"

// ---- Numbers. Converting to a whole number rounds half to even; "whole part" is floor.
inline double RoundHalfEven(double v) { return std::nearbyint(v); }  // default FE_TONEAREST
inline double WholePart(double v) { return std::floor(v); }
// Whole number as a 32-bit or 16-bit value; a value out of range is an overflow that ends the game.
int32_t ToLong(double v);
int16_t ToInt16(double v);
// a \ b on whole numbers: both rounded half to even, then divided truncating towards zero.
int32_t IntDiv(double a, double b);
// 16-bit counter arithmetic: the result must fit, else the game ends with an overflow.
int16_t Add16(int16_t a, int b);
// 16-bit arithmetic that stops at the type's limits instead.
int16_t AddClamped16(int16_t a, int b);
// A number as the game writes it in texts: plain decimal, no leading space, up to 7
// significant digits for a fraction.
std::string NumText(double v);

// ---- Angles and contact (degrees; intermediates in double, stored as 32-bit floats).
// Travel angle from (x1, y1) to (x2, y2) in [0, 360); equal points give 90. The same float, bit
// for bit, as the C library's arctangent of the slope leads to, mostly without calling it.
float AngleTo(float x1, float y1, float x2, float y2);
// Inline: thousands of zombies ask it every frame.
inline float Distance(float x1, float y1, float x2, float y2) {
  double dx = static_cast<double>(x1) - x2, dy = static_cast<double>(y1) - y2;
  return static_cast<float>(std::sqrt(dx * dx + dy * dy));
}
// One correction each way: > 360 loses 360, then < 0 gains 360, then exactly 360 becomes 0.
float NormalizeAngle(float& a);
// (outX, outY) = the point at distance d from (cx, cy) in offset direction b (0 up). The outputs
// may be the same variables as the centre.
void PlaceAt(float& outX, float& outY, float cx, float cy, float b, float d);
// P strictly inside the wedge at O turning clockwise from O->A to O->B.
bool InWedge(float ox, float oy, float ax, float ay, float bx, float by, float px, float py);
// Moves a by 360 when it lies more than 180 from ref.
void UnwrapNear(float ref, float& a);
// The point lies on the car's box (around its centre, turned with CarAngle).
bool PointInCar(float x, float y);

// One more element visited by a loop (the debug line's counter; the second build has none).
// Inline: the crowd's loops visit thousands of elements a frame.
inline void CountLoop() {
  if (Profile.DebugCounter) G.LoopCount += 1;
}
