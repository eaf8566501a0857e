/*
 * Holds the projection's limits, places the camera on an orbit around a target and converts world
 * points to camera space. The setters check before they store, so a refused value leaves the old
 * one in force. Conversion combines the current position with the rotation cached by the last
 * updateRotationMatrix, which setPositionToLookAt does not call itself.
 */
#include "Camera.h"

#include "Utils.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace {
float const PI = 3.1415927f;
}

Camera::Camera() {
    // The matrix has no initial value of its own, so it is filled before a conversion can read it.
    updateRotationMatrix();
}

namespace {
void refuse(const char* what, float a, float b) {
    std::ostringstream line;
    line << "WARNING: camera " << what << " refused: " << a << ", " << b << "\n";
    Utils::print(line.str());
}
} // namespace

void Camera::setFieldOfView(float degrees) {
    if (!(degrees > 0.0f && degrees < 180.0f)) {
        refuse("field of view", degrees, m_fieldOfView);
        return;
    }
    m_fieldOfView = degrees;
}

void Camera::setMinViewDistance(float distance) {
    // Checked against the current far plane, so order matters when both move: from 1..1000 to
    // 2000..5000, the far plane has to go first.
    setViewDistances(distance, m_maxViewDistance);
}

void Camera::setMaxViewDistance(float distance) {
    setViewDistances(m_minViewDistance, distance);
}

void Camera::setViewDistances(float minDistance, float maxDistance) {
    // Written so that NaN fails too.
    if (!(minDistance > 0.0f && maxDistance > minDistance && std::isfinite(maxDistance))) {
        refuse("view distances", minDistance, maxDistance);
        return;
    }
    m_minViewDistance = minDistance;
    m_maxViewDistance = maxDistance;
}

void Camera::setPositionToLookAt(float yaw, float pitch, float distance) {
    if (yaw < -180.0f) {
        yaw += 360.0f;
    }
    if (yaw > 180.0f) {
        yaw -= 360.0f;
    }
    // At 90 degrees the sine of theta would be 0 and yaw would no longer move the camera.
    pitch = std::clamp(pitch, -85.0f, 85.0f);
    setAngleX(pitch);
    setAngleY(yaw);
    m_lookAtDistance = distance;

    // Spherical angles, theta measured from the +y axis. Yaw 0 and pitch 0 at distance 10 give the
    // offset (0, 0, 10); pitch 30 makes theta 120 degrees and the y offset -5, below the target.
    float const theta = 0.5f * PI + pitch * PI / 180.0f;
    float const phi = 0.5f * PI - yaw * PI / 180.0f;
    float const d = m_lookAtDistance;
    setPosition(m_lookAtTarget);
    move(CoreUtils::BasicVector<3, float>(d * std::sin(theta) * std::cos(phi), d * std::cos(theta),
                                          d * std::sin(theta) * std::sin(phi)));
}

void Camera::updateRotationMatrix() {
    computeInverseRotationWithGL(getAngleX(), getAngleY(), m_rotationMatrix);
}

CoreUtils::BasicVector<3, float>
Camera::convertPositionInCameraCoordinates(CoreUtils::BasicVector<3, float> const& p) const {
    CoreUtils::BasicVector<3, float> const d = p - getPosition();
    float const* m = m_rotationMatrix;
    return CoreUtils::BasicVector<3, float>(m[0] * d.x() + m[4] * d.y() + m[8] * d.z(),
                                            m[1] * d.x() + m[5] * d.y() + m[9] * d.z(),
                                            m[2] * d.x() + m[6] * d.y() + m[10] * d.z());
}
