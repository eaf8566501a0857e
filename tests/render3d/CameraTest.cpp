/*
 * Tests a camera that orbits a target and converts world points into its own space. Conversion
 * subtracts the current position but uses the rotation stored by the last updateRotationMatrix(),
 * so a test that turns the camera must call that before it converts. The stored rotation is
 * checked against the quaternion's matrix, and the GL matrix stack must come through the update
 * unchanged.
 */
#include "Camera.h"
#include "GLWindow.h"

#include <gtest/gtest.h>

namespace {

using Vec3 = CoreUtils::BasicVector<3, float>;

// The tolerance is absolute and applies to each component; the default leaves room for the rounded
// positions in the tables.
void expectNear(Vec3 const& actual, Vec3 const& expected, float tolerance = 1e-3f) {
    EXPECT_NEAR(actual.x(), expected.x(), tolerance);
    EXPECT_NEAR(actual.y(), expected.y(), tolerance);
    EXPECT_NEAR(actual.z(), expected.z(), tolerance);
}

class CameraTest : public testing::Test {
protected:
    void SetUp() override {
        GLWindow::open();
        // The stack test loads and translates the current matrix and then reads
        // GL_MODELVIEW_MATRIX, so modelview must be the selected mode.
        glMatrixMode(GL_MODELVIEW);
    }
};

TEST_F(CameraTest, ViewingParametersStartAtTheirDefaults) {
    Camera camera;
    EXPECT_EQ(camera.getFieldOfView(), 110.0f);
    EXPECT_EQ(camera.getMinViewDistance(), 1.0f);
    EXPECT_EQ(camera.getMaxViewDistance(), 1000.0f);
    EXPECT_EQ(camera.getLookAtDistance(), 100.0f);
    EXPECT_EQ(camera.getPosition(), Vec3(0, 0, 0));
}

TEST_F(CameraTest, LookAtPlacesTheCameraOnASphereAroundTheTarget) {
    struct Case {
        float yaw, pitch, distance;
        Vec3 target;
        Vec3 position;
        float angleY, angleX;
    };
    // A positive pitch looks up, so the camera sits below its target: pitch 30 at distance 10
    // gives y = -10 sin 30 = -5 and z = 10 cos 30 = 8.66. The yaw is shifted by 360 at most once:
    // -200 becomes 160, but -600 becomes -240 and stays out of range.
    Case const cases[] = {
        {0, 0, 50, Vec3(0, 0, 0), Vec3(0, 0, 50), 0, 0},
        {90, 0, 50, Vec3(0, 0, 0), Vec3(50, 0, 0), 90, 0},
        {0, 30, 10, Vec3(0, 0, 0), Vec3(0, -5, 8.660254f), 0, 30},
        // Pitch is clamped to 85 degrees.
        {0, 100, 50, Vec3(0, 0, 0), Vec3(0, -49.809734f, 4.357787f), 0, 85},
        {0, -100, 50, Vec3(0, 0, 0), Vec3(0, 49.809734f, 4.357787f), 0, -85},
        // One wrap of the yaw each way, no loop.
        {-200, 0, 1, Vec3(0, 0, 0), Vec3(0.34202f, 0, -0.939693f), 160, 0},
        {200, 0, 1, Vec3(0, 0, 0), Vec3(-0.34202f, 0, -0.939693f), -160, 0},
        {-600, 0, 1, Vec3(0, 0, 0), Vec3(0.866025f, 0, -0.5f), -240, 0},
        {0, 0, 20, Vec3(1, 2, 3), Vec3(1, 2, 23), 0, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "yaw " << c.yaw << " pitch " << c.pitch);
        Camera camera;
        // The target comes first because the position is computed from it.
        camera.setLookAtTarget(c.target);
        camera.setPositionToLookAt(c.yaw, c.pitch, c.distance);
        expectNear(camera.getPosition(), c.position);
        EXPECT_FLOAT_EQ(camera.getAngleY(), c.angleY);
        EXPECT_FLOAT_EQ(camera.getAngleX(), c.angleX);
        EXPECT_EQ(camera.getLookAtDistance(), c.distance);
    }
}

TEST_F(CameraTest, LookAtAlwaysFacesTheTarget) {
    Vec3 const target(3, -2, 7);
    for (float yaw : {-170.0f, -45.0f, 0.0f, 60.0f, 135.0f}) {
        // The pitches stay within the clamp of 85 degrees, so each is used as given.
        for (float pitch : {-80.0f, -20.0f, 0.0f, 45.0f, 85.0f}) {
            SCOPED_TRACE(testing::Message() << "yaw " << yaw << " pitch " << pitch);
            Camera camera;
            camera.setLookAtTarget(target);
            camera.setPositionToLookAt(yaw, pitch, 25);
            camera.updateRotationMatrix();
            // The target lies straight ahead: on the camera's -z axis, at the distance.
            expectNear(camera.convertPositionInCameraCoordinates(target), Vec3(0, 0, -25), 2e-3f);
        }
    }
}

TEST_F(CameraTest, RotationMatrixFromGLMatchesTheQuaternion) {
    for (float pitch : {-60.0f, 0.0f, 33.0f}) {
        for (float yaw : {-120.0f, 0.0f, 75.0f}) {
            Camera camera;
            camera.setRotation(Vec3(pitch, yaw, 0));
            camera.updateRotationMatrix();
            float m[16];
            camera.getMatrix(m);
            Vec3 const samples[] = {Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1), Vec3(2, -3, 5)};
            for (Vec3 const& p : samples) {
                // Multiplies by the column-major matrix by hand, one row per component. The camera
                // stays at the origin, so the conversion has no translation and must give the same
                // result.
                Vec3 const byQuaternion(m[0] * p.x() + m[4] * p.y() + m[8] * p.z(),
                                        m[1] * p.x() + m[5] * p.y() + m[9] * p.z(),
                                        m[2] * p.x() + m[6] * p.y() + m[10] * p.z());
                expectNear(camera.convertPositionInCameraCoordinates(p), byQuaternion, 1e-5f);
            }
        }
    }
}

TEST_F(CameraTest, ConversionKeepsTheMatrixUntilItIsUpdated) {
    Camera camera;
    camera.setPosition(Vec3(0, 0, 5));
    // A new position counts without an update: (0, 1, -5) minus (0, 0, 5) is (0, 1, -10).
    expectNear(camera.convertPositionInCameraCoordinates(Vec3(0, 1, -5)), Vec3(0, 1, -10));

    camera.rotateY(90);
    // Still the rotation of the constructor.
    expectNear(camera.convertPositionInCameraCoordinates(Vec3(-10, 0, 5)), Vec3(-10, 0, 0));
    camera.updateRotationMatrix();
    // Turned toward -x, the point there is straight ahead.
    expectNear(camera.convertPositionInCameraCoordinates(Vec3(-10, 0, 5)), Vec3(0, 0, -10));
}

TEST_F(CameraTest, RotationMatrixLeavesTheGLMatrixStackAsItWas) {
    glLoadIdentity();
    // The translation marks the matrix: elements 12 to 14 must still hold 1, 2, 3, and element 0
    // must still be 1, which a leaked yaw of 20 degrees would change.
    glTranslatef(1, 2, 3);
    Camera camera;
    camera.setRotation(Vec3(10, 20, 0));
    camera.updateRotationMatrix();
    float m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    EXPECT_EQ(m[12], 1.0f);
    EXPECT_EQ(m[13], 2.0f);
    EXPECT_EQ(m[14], 3.0f);
    EXPECT_EQ(m[0], 1.0f);
    // The window is shared by later tests, so the translation must not stay behind.
    glLoadIdentity();
}

} // namespace
