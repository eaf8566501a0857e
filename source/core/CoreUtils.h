#pragma once

#include "BasicVector.h"
#include "MathUtils.h"
#include "float3.h"

/// Geometry on the engine's vectors, the integer rectangle and the named colours.
namespace CoreUtils {

using Colour = BasicVector<4, unsigned char>;

/// R, G, B, A. Constant-initialised, so they are usable from any other static initialiser.
inline constexpr Colour colorBlack{0, 0, 0, 255};
inline constexpr Colour colorWhite{255, 255, 255, 255};
inline constexpr Colour colorSemiTransparent{255, 255, 255, 128};
inline constexpr Colour colorTransparent{255, 255, 255, 0};
inline constexpr Colour colorBlue{0, 0, 255, 255};
inline constexpr Colour colorYellow{255, 255, 0, 255};
inline constexpr Colour colorRed{255, 0, 0, 255};
inline constexpr Colour colorGrey{128, 128, 128, 255};
inline constexpr Colour colorGreySemiTransparent{128, 128, 128, 128};

/// Two corner points on the virtual screen.
class RectangleInt {
public:
    RectangleInt() = default;
    RectangleInt(const BasicVector<2, int>& first, const BasicVector<2, int>& second)
        : m_firstCorner(first), m_secondCorner(second) {}

    BasicVector<2, int> m_firstCorner;
    BasicVector<2, int> m_secondCorner;
};

RectangleInt operator+(const RectangleInt& r, const BasicVector<2, int>& v);
RectangleInt operator-(const RectangleInt& r, const BasicVector<2, int>& v);

/// The sum of squares is formed in integer arithmetic.
float distanceBetweenInt2(const BasicVector<2, int>& a, BasicVector<2, int> b);
BasicVector<3, float> crossProduct(const BasicVector<3, float>& u, const BasicVector<3, float>& v);
/// The z component of the 3D cross product of the two vectors lying in the x-y plane.
BasicVector<3, float> crossProduct(const BasicVector<2, float>& u, const BasicVector<2, float>& v);
float dotProduct(const BasicVector<3, float>& u, const BasicVector<3, float>& v);
BasicVector<3, float> middleBetweenTwoPoints(const BasicVector<3, float>& a, const BasicVector<3, float>& b);
/// Computed in double precision.
float distanceBetween(const BasicVector<3, float>& a, const BasicVector<3, float>& b);

/// Elevation above the x-z plane (y is up) and azimuth from +x toward +z, in radians.
BasicVector<3, float> get3DCoordinatesFromSphericalCoordinates(float radius, float elevation, float azimuth);
BasicVector<3, float> get3DCoordinatesFromSphericalCoordinatesDegree(float radius, float elevation,
                                                                     float azimuth);
/// (radius, polar angle from +y, azimuth in [0, 2pi)); a point with x or z equal to 0 gives (0, 0, 0).
BasicVector<3, float> getSphericalCoordinatesFrom3DCoordinates(const BasicVector<3, float>& p);

BasicVector<3, int> fromFloat3ToInt3Floored(const BasicVector<3, float>& v);
BasicVector<3, int> fromFloat3ToInt3Ceiled(const BasicVector<3, float>& v);
BasicVector<3, float> fromInt3ToFloat3(const BasicVector<3, int>& v);
/// Truncates toward zero.
BasicVector<2, int> fromDouble2ToInt2(const BasicVector<2, double>& v);
BasicVector<2, double> fromInt2ToDouble2(const BasicVector<2, int>& v);
BasicVector<2, float> fromInt2ToFloat2(const BasicVector<2, int>& v);

} // namespace CoreUtils
