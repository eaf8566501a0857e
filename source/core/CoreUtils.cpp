/*
 * Does the arithmetic behind the vector and rectangle helpers: shifts, products, distances,
 * spherical coordinates and conversions between component types. The functions keep no state and
 * return new values, so they can be called in any order. The degree form of the spherical
 * conversion only scales its angles and hands them to the radian form.
 */
#include "CoreUtils.h"

#include <cmath>

namespace CoreUtils {

RectangleInt operator+(const RectangleInt& r, const BasicVector<2, int>& v) {
    return RectangleInt(r.m_firstCorner + v, r.m_secondCorner + v);
}

RectangleInt operator-(const RectangleInt& r, const BasicVector<2, int>& v) {
    return RectangleInt(r.m_firstCorner - v, r.m_secondCorner - v);
}

// The sum of squares must fit in an int, so along one axis the points may be at most 46340 apart.
// (0, 0) and (3, 4) give 9 + 16 = 25, hence 5.
float distanceBetweenInt2(const BasicVector<2, int>& a, BasicVector<2, int> b) {
    const int dx = a.x() - b.x();
    const int dy = a.y() - b.y();
    return std::sqrt(static_cast<float>(dx * dx + dy * dy));
}

// Right-handed: +x times +y gives +z, and swapping the arguments flips the sign.
BasicVector<3, float> crossProduct(const BasicVector<3, float>& u, const BasicVector<3, float>& v) {
    return BasicVector<3, float>(u.y() * v.z() - v.y() * u.z(), v.x() * u.z() - v.z() * u.x(),
                                 v.y() * u.x() - v.x() * u.y());
}

BasicVector<3, float> crossProduct(const BasicVector<2, float>& u, const BasicVector<2, float>& v) {
    return BasicVector<3, float>(0.0f, 0.0f, u.x() * v.y() - v.x() * u.y());
}

float dotProduct(const BasicVector<3, float>& u, const BasicVector<3, float>& v) {
    return u.x() * v.x() + u.y() * v.y() + u.z() * v.z();
}

BasicVector<3, float> middleBetweenTwoPoints(const BasicVector<3, float>& a, const BasicVector<3, float>& b) {
    return (a + b) / 2.0f;
}

float distanceBetween(const BasicVector<3, float>& a, const BasicVector<3, float>& b) {
    // The subtraction is still in float; widening afterwards keeps the squares of large
    // differences from overflowing.
    const BasicVector<3, float> d = a - b;
    const double x = d.x(), y = d.y(), z = d.z();
    return static_cast<float>(std::sqrt(x * x + y * y + z * z));
}

BasicVector<3, float> get3DCoordinatesFromSphericalCoordinates(float radius, float elevation, float azimuth) {
    const float horizontal = radius * std::cos(elevation);
    return BasicVector<3, float>(horizontal * std::cos(azimuth), radius * std::sin(elevation),
                                 horizontal * std::sin(azimuth));
}

BasicVector<3, float> get3DCoordinatesFromSphericalCoordinatesDegree(float radius, float elevation,
                                                                     float azimuth) {
    const float toRadians = MathUtils::PI / 180.0f;
    return get3DCoordinatesFromSphericalCoordinates(radius, elevation * toRadians, azimuth * toRadians);
}

// Not the inverse of get3DCoordinatesFromSphericalCoordinates: the second component is measured
// down from +y, so the elevation is pi/2 minus it.
BasicVector<3, float> getSphericalCoordinatesFrom3DCoordinates(const BasicVector<3, float>& p) {
    const float x = p.x(), y = p.y(), z = p.z();
    // This also keeps x = z = 0 from dividing zero by zero below.
    if (x == 0.0f || z == 0.0f) {
        return BasicVector<3, float>(0.0f, 0.0f, 0.0f);
    }
    const float radius = std::sqrt(x * x + y * y + z * z);
    float azimuth = std::acos(x / std::sqrt(x * x + z * z));
    // acos covers only [0, pi], so the half with negative z is mirrored: x = 1, z = -1 gives pi/4,
    // then 7pi/4.
    if (z < 0.0f) {
        azimuth = MathUtils::TWO_PI - azimuth;
    }
    return BasicVector<3, float>(radius, std::acos(y / radius), azimuth);
}

// A bare cast would truncate toward zero; floor first sends -0.5 to -1 rather than 0.
BasicVector<3, int> fromFloat3ToInt3Floored(const BasicVector<3, float>& v) {
    return BasicVector<3, int>(static_cast<int>(std::floor(v.x())), static_cast<int>(std::floor(v.y())),
                               static_cast<int>(std::floor(v.z())));
}

BasicVector<3, int> fromFloat3ToInt3Ceiled(const BasicVector<3, float>& v) {
    return BasicVector<3, int>(static_cast<int>(std::ceil(v.x())), static_cast<int>(std::ceil(v.y())),
                               static_cast<int>(std::ceil(v.z())));
}

BasicVector<3, float> fromInt3ToFloat3(const BasicVector<3, int>& v) {
    return BasicVector<3, float>(static_cast<float>(v.x()), static_cast<float>(v.y()),
                                 static_cast<float>(v.z()));
}

BasicVector<2, int> fromDouble2ToInt2(const BasicVector<2, double>& v) {
    return BasicVector<2, int>(static_cast<int>(v.x()), static_cast<int>(v.y()));
}

BasicVector<2, double> fromInt2ToDouble2(const BasicVector<2, int>& v) {
    return BasicVector<2, double>(v.x(), v.y());
}

BasicVector<2, float> fromInt2ToFloat2(const BasicVector<2, int>& v) {
    return BasicVector<2, float>(static_cast<float>(v.x()), static_cast<float>(v.y()));
}

} // namespace CoreUtils
