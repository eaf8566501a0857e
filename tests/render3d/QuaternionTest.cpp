/*
 * Checks quaternions built from an axis and angle, their product, conjugate and matrix against
 * values worked out by hand. The components are taken as x, y, z, w with w the scalar part. Fixed
 * products pin the multiplication first, and rotate() then uses it with the conjugate as the
 * reference for the matrix.
 */
#include "Quaternion.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Vec3 = CoreUtils::BasicVector<3, float>;
float const PI = 3.1415927f;

void expectQuaternion(Quaternion const& q, float x, float y, float z, float w) {
    EXPECT_NEAR(q.x(), x, 1e-6f);
    EXPECT_NEAR(q.y(), y, 1e-6f);
    EXPECT_NEAR(q.z(), z, 1e-6f);
    EXPECT_NEAR(q.w(), w, 1e-6f);
}

// q v q*, the rotation a quaternion stands for, computed without its matrix.
Vec3 rotate(Quaternion const& q, Vec3 const& v) {
    Quaternion const r = q * Quaternion(v.x(), v.y(), v.z(), 0.0f) * q.getConjugate();
    return Vec3(r.x(), r.y(), r.z());
}

// The axes include lengths 2 and 5 on purpose. Axis (0, -5, 0) with a quarter turn must become (0,
// -1, 0) times sin 45 degrees, so y is -h and w is cos 45 degrees, which is h too.
TEST(Quaternion, AxisAngleNormalisesTheAxis) {
    struct Case {
        Vec3 axis;
        float angle;
        float x, y, z, w;
    };
    float const h = std::sqrt(0.5f);
    Case const cases[] = {
        {Vec3(0, 0, 2), PI, 0, 0, 1, 0},       {Vec3(1, 0, 0), PI / 2, h, 0, 0, h},
        {Vec3(0, -5, 0), PI / 2, 0, -h, 0, h}, {Vec3(0, 3, 4), 0, 0, 0, 0, 1},
        {Vec3(1, 1, 0), PI, h, h, 0, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.angle);
        expectQuaternion(Quaternion(c.axis, c.angle), c.x, c.y, c.z, c.w);
    }
}

// Order matters: i times j is k, but j times i is -k. In the last case w is 4*8 - (1*5 + 2*6 +
// 3*7) = -6.
TEST(Quaternion, HamiltonProductOfBasisElements) {
    struct Case {
        Quaternion a, b, product;
    };
    Quaternion const one(0, 0, 0, 1), i(1, 0, 0, 0), j(0, 1, 0, 0), k(0, 0, 1, 0);
    Case const cases[] = {
        {i, j, k},
        {j, i, Quaternion(0, 0, -1, 0)},
        {j, k, i},
        {k, i, j},
        {i, i, Quaternion(0, 0, 0, -1)},
        {one, k, k},
        {k, one, k},
        {Quaternion(1, 2, 3, 4), Quaternion(5, 6, 7, 8), Quaternion(24, 48, 48, -6)},
    };
    for (Case const& c : cases) {
        Quaternion const p = c.a * c.b;
        expectQuaternion(p, c.product.x(), c.product.y(), c.product.z(), c.product.w());
    }
}

TEST(Quaternion, MatrixIsColumnMajorAndRotatesLikeTheQuaternion) {
    Quaternion const quarterAboutZ(Vec3(0, 0, 1), PI / 2);
    float m[16];
    quarterAboutZ.getMatrix(m);
    // x goes to y: the first column is (0, 1, 0).
    float const expected[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(m[i], expected[i], 1e-6f) << i;
    }

    Quaternion const samples[] = {Quaternion(Vec3(1, 2, 3), 0.7f), Quaternion(Vec3(-1, 0.5f, 0), 2.5f),
                                  Quaternion(Vec3(0, 1, 0), -1.2f) * Quaternion(Vec3(1, 0, 0), 0.4f)};
    Vec3 const v(0.3f, -2.0f, 5.0f);
    for (Quaternion const& q : samples) {
        q.getMatrix(m);
        Vec3 const byQuaternion = rotate(q, v);
        // In column-major order a row is read with a stride of 4, so x takes elements 0, 4 and 8.
        EXPECT_NEAR(m[0] * v.x() + m[4] * v.y() + m[8] * v.z(), byQuaternion.x(), 1e-5f);
        EXPECT_NEAR(m[1] * v.x() + m[5] * v.y() + m[9] * v.z(), byQuaternion.y(), 1e-5f);
        EXPECT_NEAR(m[2] * v.x() + m[6] * v.y() + m[10] * v.z(), byQuaternion.z(), 1e-5f);
        EXPECT_EQ(m[3], 0.0f);
        EXPECT_EQ(m[12], 0.0f);
        EXPECT_EQ(m[15], 1.0f);
    }
}

TEST(Quaternion, MatrixIntoNullWritesNothing) {
    Quaternion(Vec3(0, 1, 0), 1.0f).getMatrix(nullptr);
    // The half angle is 0.5, and conjugating flips the sign of y only.
    expectQuaternion(Quaternion(Vec3(0, 1, 0), 1.0f).getConjugate(), 0, -std::sin(0.5f), 0, std::cos(0.5f));
}

} // namespace
