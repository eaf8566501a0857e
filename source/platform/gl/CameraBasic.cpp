/*
 * Keeps a camera's position and its orientation, the latter held twice: as a quaternion, from
 * which the matrices are made, and as pitch and yaw totals in degrees, which the angle getters
 * return. rotateX and rotateY change both together, and the angle setters go through them so the
 * two stay in step. The matrices carry rotation only; the position has to be applied separately.
 */
#include "CameraBasic.h"

#include "Quaternion.h"
#include "Utils.h"

#include <GL/gl.h>

namespace {
float const DEGREES_TO_RADIANS = 0.017453292f;
}

class CameraPrivate {
public:
    CoreUtils::BasicVector<3, float> m_position{0.0f, 0.0f, 0.0f};
    Quaternion m_rotation{CoreUtils::BasicVector<3, float>(1.0f, 0.0f, 0.0f), 0.0f};
    float m_angleX = 0.0f;
    float m_angleY = 0.0f;
};

CameraBasic::CameraBasic() : m_private(new CameraPrivate) {}

CameraBasic::~CameraBasic() {
    delete m_private;
}

void CameraBasic::move(CoreUtils::BasicVector<3, float> const& d) {
    m_private->m_position += d;
}

void CameraBasic::setPosition(CoreUtils::BasicVector<3, float> const& p) {
    m_private->m_position = p;
}

CoreUtils::BasicVector<3, float> const& CameraBasic::getPosition() const {
    return m_private->m_position;
}

void CameraBasic::rotateX(float deg) {
    // Pitch turns about the camera's own x axis, hence the product on the right.
    Quaternion const turn(CoreUtils::BasicVector<3, float>(1.0f, 0.0f, 0.0f), deg * DEGREES_TO_RADIANS);
    m_private->m_rotation = m_private->m_rotation * turn;
    // The total is not wrapped: two turns of 200 leave 400 here, though the orientation equals a
    // pitch of 40.
    m_private->m_angleX += deg;
}

void CameraBasic::rotateY(float deg) {
    // Yaw turns about the world's y axis, hence the product on the left.
    Quaternion const turn(CoreUtils::BasicVector<3, float>(0.0f, 1.0f, 0.0f), deg * DEGREES_TO_RADIANS);
    m_private->m_rotation = turn * m_private->m_rotation;
    m_private->m_angleY += deg;
}

void CameraBasic::setAngleX(float deg) {
    // The orientation has the form yaw * pitch, so a turn back on the right cancels the old pitch
    // and leaves the yaw alone.
    rotateX(-m_private->m_angleX);
    m_private->m_angleX = 0.0f;
    rotateX(deg);
}

void CameraBasic::setAngleY(float deg) {
    // Here the yaw is the leftmost factor, so it is cancelled from the left and the pitch
    // survives.
    rotateY(-m_private->m_angleY);
    m_private->m_angleY = 0.0f;
    rotateY(deg);
}

float CameraBasic::getAngleX() const {
    return m_private->m_angleX;
}

float CameraBasic::getAngleY() const {
    return m_private->m_angleY;
}

void CameraBasic::setRotation(CoreUtils::BasicVector<3, float> const& angles) {
    m_private->m_rotation = Quaternion(CoreUtils::BasicVector<3, float>(1.0f, 0.0f, 0.0f), 0.0f);
    m_private->m_angleX = 0.0f;
    m_private->m_angleY = 0.0f;
    // The two calls could be swapped, since they multiply on opposite sides.
    rotateX(angles.x());
    rotateY(angles.y());
    Utils::assertion(angles.z() == 0.0f);
}

CoreUtils::BasicVector<3, float> CameraBasic::getRotation() const {
    return CoreUtils::BasicVector<3, float>(m_private->m_angleX, m_private->m_angleY, 0.0f);
}

void CameraBasic::getMatrix(float* out) const {
    // For a unit quaternion the conjugate is the inverse rotation.
    m_private->m_rotation.getConjugate().getMatrix(out);
}

void CameraBasic::getMatrixNotConjugate(float* out) const {
    m_private->m_rotation.getMatrix(out);
}

void CameraBasic::computeInverseRotationWithGL(float angleX, float angleY, float* out) {
    // Needs GL_MODELVIEW as the matrix mode: these calls act on the current stack, while the
    // read-back names the modelview matrix.
    glPushMatrix();
    glLoadIdentity();
    glRotatef(-angleX, 1.0f, 0.0f, 0.0f);
    glRotatef(-angleY, 0.0f, 1.0f, 0.0f);
    glGetFloatv(GL_MODELVIEW_MATRIX, out);
    glPopMatrix();
}
