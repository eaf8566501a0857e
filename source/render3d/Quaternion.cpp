/*
 * Builds rotations from an axis and an angle, chains them by multiplication and turns the result
 * into a matrix for OpenGL.
 */
#include "Quaternion.h"

#include <cmath>

Quaternion::Quaternion(CoreUtils::BasicVector<3, float> const& axis, float angle) {
    CoreUtils::BasicVector<3, float> unit = axis;
    unit.normalize();
    // Quaternions carry half the angle: 90 degrees about z gives z = w = 0.7071, for which
    // getMatrix yields out[0] = 0 and out[1] = 1, so x turns onto y.
    float const s = std::sin(angle * 0.5f);
    m_x = unit.x() * s;
    m_y = unit.y() * s;
    m_z = unit.z() * s;
    m_w = std::cos(angle * 0.5f);
}

// a * b turns by b first, then by a; swapping them generally gives another rotation.
Quaternion Quaternion::operator*(Quaternion const& o) const {
    return Quaternion(m_w * o.m_x + m_x * o.m_w + m_y * o.m_z - m_z * o.m_y,
                      m_w * o.m_y + m_y * o.m_w + m_z * o.m_x - m_x * o.m_z,
                      m_w * o.m_z + m_z * o.m_w + m_x * o.m_y - m_y * o.m_x,
                      m_w * o.m_w - m_x * o.m_x - m_y * o.m_y - m_z * o.m_z);
}

void Quaternion::getMatrix(float* out) const {
    if (out == nullptr) {
        return;
    }
    // These formulas hold for unit length only; nothing here normalises.
    float const x2 = m_x * m_x;
    float const y2 = m_y * m_y;
    float const z2 = m_z * m_z;
    float const xy = m_x * m_y;
    float const xz = m_x * m_z;
    float const yz = m_y * m_z;
    float const wx = m_w * m_x;
    float const wy = m_w * m_y;
    float const wz = m_w * m_z;

    out[0] = 1.0f - 2.0f * (y2 + z2);
    out[1] = 2.0f * (xy + wz);
    out[2] = 2.0f * (xz - wy);
    out[3] = 0.0f;
    out[4] = 2.0f * (xy - wz);
    out[5] = 1.0f - 2.0f * (x2 + z2);
    out[6] = 2.0f * (yz + wx);
    out[7] = 0.0f;
    out[8] = 2.0f * (xz + wy);
    out[9] = 2.0f * (yz - wx);
    out[10] = 1.0f - 2.0f * (x2 + y2);
    out[11] = 0.0f;
    out[12] = 0.0f;
    out[13] = 0.0f;
    out[14] = 0.0f;
    out[15] = 1.0f;
}
