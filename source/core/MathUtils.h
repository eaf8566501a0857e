#pragma once

/// Cheap trigonometry for per-frame code, and angle wrapping.
namespace MathUtils {

constexpr float PI = 3.1415927f;
constexpr float TWO_PI = 6.2831855f;
constexpr float HALF_PI = 1.5707964f;

/// Disabled: the bit-level estimate is too coarse for the engine; calling it is a broken invariant.
float fastInverseSqrt(float x);
/// The library square root, computed in double.
float accurateSqrt(float x);
/// Parabolic approximation of sin x; no range reduction, x must lie in [-pi, pi].
float fastSin(float x);
/// fastSin with one refinement step.
float fastSinMorePrecise(float x);
/// fastSin(x + pi/2); meaningful for x in [-3pi/2, pi/2].
float fastCos(float x);
/// Wraps radians into [-pi, pi); an infinite angle is a broken invariant, NaN gives 0.
float getAngleInPiRange(float x);
/// Wraps degrees into [-180, 180); an infinite angle is a broken invariant, NaN gives 0.
float getAngleIn180Range(float x);

} // namespace MathUtils
