#pragma once

#include "BasicVector.h"

class CameraPrivate;

/// Position and orientation of the 3D camera. The orientation is only ever built from turns about
/// x (pitch) and about world y (yaw), so the camera never rolls.
class CameraBasic {
public:
    CameraBasic();
    ~CameraBasic();
    CameraBasic(CameraBasic const&) = delete;
    CameraBasic& operator=(CameraBasic const&) = delete;

    void move(CoreUtils::BasicVector<3, float> const& d);
    void setPosition(CoreUtils::BasicVector<3, float> const& p);
    CoreUtils::BasicVector<3, float> const& getPosition() const;

    /// Angles in degrees; a positive x angle looks up, a positive y angle turns toward -x.
    void rotateX(float deg);
    void rotateY(float deg);
    void setAngleX(float deg);
    void setAngleY(float deg);
    float getAngleX() const;
    float getAngleY() const;
    /// angles.z must be 0: the camera has no roll.
    void setRotation(CoreUtils::BasicVector<3, float> const& angles);
    CoreUtils::BasicVector<3, float> getRotation() const;

    /// World-to-camera rotation, the one the scene multiplies into the modelview matrix.
    void getMatrix(float* out) const;
    /// Camera-to-world rotation.
    void getMatrixNotConjugate(float* out) const;

protected:
    /// X(-angleX) * Y(-angleY), computed on the current OpenGL matrix stack.
    static void computeInverseRotationWithGL(float angleX, float angleY, float* out);

private:
    CameraPrivate* m_private;
};
