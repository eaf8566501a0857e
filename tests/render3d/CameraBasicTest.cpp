/*
 * Pins down the angle convention of CameraBasic: degrees, pitch about the camera's own x axis, yaw
 * about the world's y axis, no roll. The tests turn a camera through relative or absolute calls,
 * then check the angles it reports or the column-major matrix it yields. Two routes to one
 * orientation are compared by matrix. These tests open no GL window.
 */
#include "CameraBasic.h"

#include <gtest/gtest.h>

namespace {

using Vec3 = CoreUtils::BasicVector<3, float>;

// The tolerance is absolute, which suits rotation matrices because their elements stay between -1
// and 1.
void expectMatricesNear(float const* a, float const* b) {
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(a[i], b[i], 1e-5f) << "element " << i;
    }
}

// Compares matrices because different angles can mean one orientation: yaw 360 and yaw 0 look the
// same way.
void expectOrientation(CameraBasic const& a, CameraBasic const& b) {
    float ma[16], mb[16];
    a.getMatrix(ma);
    b.getMatrix(mb);
    expectMatricesNear(ma, mb);
}

// Where the camera looks, in world coordinates: its -z axis turned by its orientation.
Vec3 viewDirection(CameraBasic const& camera) {
    // In column-major order elements 8 to 10 are the third column, the image of +z. Negated they
    // give the view direction, (0, 0, -1) for the identity.
    float m[16];
    camera.getMatrixNotConjugate(m);
    return Vec3(-m[8], -m[9], -m[10]);
}

float const IDENTITY[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

TEST(CameraBasic, StartsAtTheOriginLookingDownMinusZ) {
    CameraBasic camera;
    EXPECT_EQ(camera.getPosition(), Vec3(0, 0, 0));
    EXPECT_EQ(camera.getRotation(), Vec3(0, 0, 0));
    float m[16];
    camera.getMatrix(m);
    expectMatricesNear(m, IDENTITY);
}

TEST(CameraBasic, MoveAddsAndSetPositionReplaces) {
    CameraBasic camera;
    camera.move(Vec3(1, 2, 3));
    camera.move(Vec3(-0.5f, 0, 1));
    EXPECT_EQ(camera.getPosition(), Vec3(0.5f, 2, 4));
    camera.setPosition(Vec3(7, 8, 9));
    EXPECT_EQ(camera.getPosition(), Vec3(7, 8, 9));
}

TEST(CameraBasic, TurningBackRestoresTheIdentity) {
    CameraBasic camera;
    camera.rotateX(30);
    camera.rotateX(-30);
    EXPECT_FLOAT_EQ(camera.getAngleX(), 0.0f);
    float m[16];
    camera.getMatrix(m);
    expectMatricesNear(m, IDENTITY);
}

TEST(CameraBasic, PitchAndYawCommuteBecauseYawIsAboutTheWorldAxis) {
    struct Case {
        float pitch, yaw;
    };
    // The last row also shows that yaw is not wrapped: after a full turn the camera must report
    // 360, not 0.
    Case const cases[] = {{30, 45}, {-80, 170}, {10, -90}, {89, 360}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.pitch);
        CameraBasic pitchFirst;
        pitchFirst.rotateX(c.pitch);
        pitchFirst.rotateY(c.yaw);
        CameraBasic yawFirst;
        yawFirst.rotateY(c.yaw);
        yawFirst.rotateX(c.pitch);
        expectOrientation(pitchFirst, yawFirst);
        EXPECT_FLOAT_EQ(yawFirst.getAngleX(), c.pitch);
        EXPECT_FLOAT_EQ(yawFirst.getAngleY(), c.yaw);
    }
}

TEST(CameraBasic, PositiveAnglesLookUpAndTurnTowardMinusX) {
    struct Case {
        float pitch, yaw;
        Vec3 direction;
    };
    // The row with both angles tells the two pitch axes apart. Yaw 90 looks along -x, and a pitch
    // about the world's x axis would leave that direction unchanged instead of raising it.
    Case const cases[] = {
        {0, 0, Vec3(0, 0, -1)},
        {90, 0, Vec3(0, 1, 0)},
        {-90, 0, Vec3(0, -1, 0)},
        {0, 90, Vec3(-1, 0, 0)},
        {0, -90, Vec3(1, 0, 0)},
        {0, 180, Vec3(0, 0, 1)},
        // Pitch stays about the camera's own x axis after a yaw.
        {45, 90, Vec3(-0.70710677f, 0.70710677f, 0)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pitch << " " << c.yaw);
        CameraBasic camera;
        camera.rotateY(c.yaw);
        camera.rotateX(c.pitch);
        Vec3 const d = viewDirection(camera);
        EXPECT_NEAR(d.x(), c.direction.x(), 1e-5f);
        EXPECT_NEAR(d.y(), c.direction.y(), 1e-5f);
        EXPECT_NEAR(d.z(), c.direction.z(), 1e-5f);
    }
}

TEST(CameraBasic, SetAngleReplacesOneAngleAndKeepsTheOther) {
    CameraBasic camera;
    camera.rotateY(45);
    camera.rotateX(10);
    // Replaces the 10 degrees already there, so 20 is expected and not 30.
    camera.setAngleX(20);
    EXPECT_FLOAT_EQ(camera.getAngleX(), 20.0f);
    EXPECT_FLOAT_EQ(camera.getAngleY(), 45.0f);
    CameraBasic direct;
    direct.rotateX(20);
    direct.rotateY(45);
    expectOrientation(camera, direct);

    camera.setAngleY(-30);
    EXPECT_FLOAT_EQ(camera.getAngleY(), -30.0f);
    EXPECT_FLOAT_EQ(camera.getAngleX(), 20.0f);
    CameraBasic again;
    again.setRotation(Vec3(20, -30, 0));
    expectOrientation(camera, again);
    EXPECT_EQ(again.getRotation(), Vec3(20, -30, 0));
}

TEST(CameraBasic, MatrixIsTheInverseOfTheOrientation) {
    CameraBasic camera;
    camera.setRotation(Vec3(-25, 130, 0));
    float worldToCamera[16], cameraToWorld[16];
    camera.getMatrix(worldToCamera);
    camera.getMatrixNotConjugate(cameraToWorld);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            // The inverse of a pure rotation is its transpose, hence the swapped indices. Only the
            // 3x3 block is compared.
            EXPECT_NEAR(worldToCamera[column * 4 + row], cameraToWorld[row * 4 + column], 1e-6f);
        }
    }
}

TEST(CameraBasicDeathTest, RollIsRefused) {
    CameraBasic camera;
    // A roll of 5 degrees ends the process with status 1, so the call runs in a child process.
    EXPECT_EXIT(camera.setRotation(Vec3(10, 20, 5)), testing::ExitedWithCode(1), "");
}

} // namespace
