#pragma once

#include "BasicVector.h"

/// Rotation as a unit quaternion, stored x, y, z (vector part) then w (scalar part).
class Quaternion {
public:
    /// Leaves the components uninitialised, like the engine's other small value types.
    Quaternion() {}
    Quaternion(float x, float y, float z, float w) : m_x(x), m_y(y), m_z(z), m_w(w) {}
    /// Rotation by angle radians about axis; the axis need not be of unit length.
    Quaternion(CoreUtils::BasicVector<3, float> const& axis, float angle);

    Quaternion getConjugate() const { return Quaternion(-m_x, -m_y, -m_z, m_w); }
    /// Hamilton product, this on the left.
    Quaternion operator*(Quaternion const& o) const;
    /// 4x4 rotation matrix in OpenGL column-major order; a null out is ignored.
    void getMatrix(float* out) const;

    float x() const { return m_x; }
    float y() const { return m_y; }
    float z() const { return m_z; }
    float w() const { return m_w; }

private:
    float m_x;
    float m_y;
    float m_z;
    float m_w;
};
