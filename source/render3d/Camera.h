#pragma once

#include "CameraBasic.h"

/// The 3D scene's camera: position and orientation plus what the projection needs.
class Camera : public CameraBasic {
public:
    /// Needs a current OpenGL context (the rotation matrix is built on the GL matrix stack).
    Camera();

    float getMinViewDistance() const { return m_minViewDistance; }
    float getMaxViewDistance() const { return m_maxViewDistance; }
    /// Vertical field of view in degrees.
    float getFieldOfView() const { return m_fieldOfView; }

    /// The projection of the next set3DMode, and so picking, follows these; fog is measured in
    /// world units from the camera and stays where it was. A field of view outside (0, 180)
    /// degrees, or distances that do not keep 0 < near < far, are refused with a warning.
    void setFieldOfView(float degrees);
    void setMinViewDistance(float distance);
    void setMaxViewDistance(float distance);
    /// Both planes at once, for a pair that only makes sense together.
    void setViewDistances(float minDistance, float maxDistance);

    void setLookAtTarget(CoreUtils::BasicVector<3, float> const& target) { m_lookAtTarget = target; }
    CoreUtils::BasicVector<3, float> const& getLookAtTarget() const { return m_lookAtTarget; }
    float getLookAtDistance() const { return m_lookAtDistance; }

    /// Orbits the look-at target: yaw is wrapped once into [-180, 180], pitch clamped to
    /// [-85, 85]; the camera ends up distance away, looking straight at the target.
    void setPositionToLookAt(float yaw, float pitch, float distance);

    /// Refreshes the matrix used by convertPositionInCameraCoordinates; the rotation operations
    /// leave it alone, so callers that turn the camera call this when they need the conversion.
    void updateRotationMatrix();
    /// p in camera space: x right, y up, looking along -z.
    CoreUtils::BasicVector<3, float>
    convertPositionInCameraCoordinates(CoreUtils::BasicVector<3, float> const& p) const;

private:
    float m_minViewDistance = 1.0f;
    float m_maxViewDistance = 1000.0f;
    float m_lookAtDistance = 100.0f;
    float m_fieldOfView = 110.0f;
    CoreUtils::BasicVector<3, float> m_lookAtTarget{0.0f, 0.0f, 0.0f};
    float m_rotationMatrix[16];
};
