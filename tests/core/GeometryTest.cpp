/*
 * Checks vector products, spherical coordinates, fast trigonometry, angle wrapping and the
 * ordering of float3 against values worked out by hand or taken from the standard library. Results
 * that pass through trigonometry are compared with a tolerance, while small whole-number products
 * are compared exactly. The two spherical conversions use different angles, so a round trip does
 * not return its input unchanged. Calls that must end the process run in death tests.
 */
#include "CoreUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using CoreUtils::BasicVector;
using Float2 = BasicVector<2, float>;
using Float3 = BasicVector<3, float>;

namespace {

// The three checks don't stop at the first failure, and each prints the whole vector, so one run
// shows how far off every component is.
void expectNear(const Float3& actual, const Float3& expected, float tolerance) {
    EXPECT_NEAR(actual.x(), expected.x(), tolerance) << actual;
    EXPECT_NEAR(actual.y(), expected.y(), tolerance) << actual;
    EXPECT_NEAR(actual.z(), expected.z(), tolerance) << actual;
}

} // namespace

// Fixes the right-handed order: swapping the factors flips the sign. For (2,3,4) and (5,6,7) the
// result is (3*7-4*6, 4*5-2*7, 2*6-3*5) = (-3,6,-3). Two-component vectors count as having z = 0,
// which leaves only 2*7-3*5 = -1 in z.
TEST(GeometryTest, CrossAndDotProducts) {
    EXPECT_EQ(CoreUtils::crossProduct(Float3(1, 0, 0), Float3(0, 1, 0)), Float3(0, 0, 1));
    EXPECT_EQ(CoreUtils::crossProduct(Float3(0, 1, 0), Float3(1, 0, 0)), Float3(0, 0, -1));
    EXPECT_EQ(CoreUtils::crossProduct(Float3(2, 3, 4), Float3(5, 6, 7)), Float3(-3, 6, -3));
    EXPECT_EQ(CoreUtils::crossProduct(Float2(1, 0), Float2(0, 1)), Float3(0, 0, 1));
    EXPECT_EQ(CoreUtils::crossProduct(Float2(2, 3), Float2(5, 7)), Float3(0, 0, -1));
    EXPECT_FLOAT_EQ(CoreUtils::dotProduct(Float3(1, 2, 3), Float3(4, -5, 6)), 12.0f);
    EXPECT_EQ(CoreUtils::middleBetweenTwoPoints(Float3(1, 2, 3), Float3(3, -2, 0)), Float3(2, 0, 1.5f));
}

// The arguments are radius, elevation above the xz plane and azimuth from +x towards +z. With
// radius sqrt(2), 45 and 90 degrees, y is r*sin(45) = 1 and the other 1 falls entirely on z.
TEST(GeometryTest, SphericalToCartesian) {
    expectNear(CoreUtils::get3DCoordinatesFromSphericalCoordinatesDegree(2, 90, 0), Float3(0, 2, 0), 1e-6f);
    expectNear(CoreUtils::get3DCoordinatesFromSphericalCoordinatesDegree(3, 0, 90), Float3(0, 0, 3), 1e-6f);
    expectNear(CoreUtils::get3DCoordinatesFromSphericalCoordinates(1, 0, MathUtils::PI), Float3(-1, 0, 0),
               1e-6f);
    const float r = std::sqrt(2.0f);
    expectNear(CoreUtils::get3DCoordinatesFromSphericalCoordinates(r, MathUtils::PI / 4, MathUtils::PI / 2),
               Float3(0, 1, 1), 1e-6f);
}

// The result holds radius, angle from +y and azimuth in that order. The first two rows, with z = 0
// and x = 0, give all zeros rather than a direction. In the last, the radius is sqrt(1+2+1) = 2,
// and the azimuth of -135 degrees is raised by a full turn, so no negative azimuth comes out.
TEST(GeometryTest, CartesianToSpherical) {
    struct Case {
        Float3 point;
        Float3 expected;
    };
    const float pi = MathUtils::PI;
    const Case cases[] = {
        {Float3(1, 1, 0), Float3(0, 0, 0)},
        {Float3(0, 2, 5), Float3(0, 0, 0)},
        {Float3(1, 0, -1), Float3(std::sqrt(2.0f), pi / 2, 2 * pi - pi / 4)},
        {Float3(1, 0, 1), Float3(std::sqrt(2.0f), pi / 2, pi / 4)},
        {Float3(-1, std::sqrt(2.0f), -1), Float3(2, pi / 4, 2 * pi - 3 * pi / 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point);
        expectNear(CoreUtils::getSphericalCoordinatesFrom3DCoordinates(c.point), c.expected, 1e-5f);
    }
}

// The polar angle is measured from +y while the forward conversion takes an elevation, so a round
// trip goes through the complement.
TEST(GeometryTest, SphericalRoundTrip) {
    // The steps from 0.3 to 5.9 visit all four quadrants and miss the axes, where x or z would be
    // zero.
    for (float azimuth = 0.3f; azimuth < 6.2f; azimuth += 0.7f) {
        const Float3 p = CoreUtils::get3DCoordinatesFromSphericalCoordinates(2.5f, 0.4f, azimuth);
        const Float3 s = CoreUtils::getSphericalCoordinatesFrom3DCoordinates(p);
        EXPECT_NEAR(s.x(), 2.5f, 1e-5f);
        EXPECT_NEAR(s.y(), MathUtils::HALF_PI - 0.4f, 1e-5f);
        EXPECT_NEAR(s.z(), azimuth, 1e-4f);
    }
}

TEST(MathUtilsTest, FastSineStaysCloseToTheLibrarySine) {
    EXPECT_NEAR(MathUtils::fastSin(MathUtils::HALF_PI), 1.0f, 1e-6f);
    EXPECT_EQ(MathUtils::fastSin(0.0f), 0.0f);
    float worst = 0.0f, worstPrecise = 0.0f;
    for (float x = -MathUtils::PI; x <= MathUtils::PI; x += 0.01f) {
        EXPECT_EQ(MathUtils::fastSin(-x), -MathUtils::fastSin(x));
        EXPECT_EQ(MathUtils::fastSinMorePrecise(-x), -MathUtils::fastSinMorePrecise(x));
        worst = std::max(worst, std::fabs(MathUtils::fastSin(x) - std::sin(x)));
        worstPrecise = std::max(worstPrecise, std::fabs(MathUtils::fastSinMorePrecise(x) - std::sin(x)));
        // Beyond this point x + HALF_PI would leave the interval up to PI on which the sine is
        // being tested.
        if (x <= MathUtils::HALF_PI) {
            EXPECT_NEAR(MathUtils::fastCos(x), MathUtils::fastSin(x + MathUtils::HALF_PI), 1e-6f);
        }
    }
    EXPECT_LT(worst, 0.06f);
    EXPECT_LT(worstPrecise, 0.002f);
    EXPECT_LT(worstPrecise, worst);
    EXPECT_NEAR(MathUtils::fastCos(0.0f), 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(MathUtils::accurateSqrt(2.0f), static_cast<float>(std::sqrt(2.0)));
}

// The upper end is excluded: 180 becomes -180, and so does 540 after losing full turns of 360. 725
// needs two turns to reach 5, so a single correction would not do.
TEST(MathUtilsTest, AnglesWrapIntoTheHalfOpenRange) {
    struct Case {
        bool degrees;
        float angle;
        float expected;
    };
    const Case cases[] = {
        {false, 3.1415927f, -3.1415927f},
        {false, -3.1415927f, -3.1415927f},
        {false, 7.0f, 7.0f - 6.2831855f},
        {false, -7.0f, -7.0f + 6.2831855f},
        {false, 1.0f, 1.0f},
        {false, 0.0f, 0.0f},
        {true, 540.0f, -180.0f},
        {true, -190.0f, 170.0f},
        {true, 180.0f, -180.0f},
        {true, 725.0f, 5.0f},
        {true, -900.0f, -180.0f},
        {true, -540.0f, -180.0f},
        {true, 179.5f, 179.5f},
    };
    for (const Case& c : cases) {
        const float wrapped =
            c.degrees ? MathUtils::getAngleIn180Range(c.angle) : MathUtils::getAngleInPiRange(c.angle);
        EXPECT_FLOAT_EQ(wrapped, c.expected) << (c.degrees ? "degrees " : "radians ") << c.angle;
    }
    // NaN gives 0, whereas an infinite angle ends the process, as the death test below checks.
    EXPECT_EQ(MathUtils::getAngleInPiRange(std::nanf("")), 0.0f);
    EXPECT_EQ(MathUtils::getAngleIn180Range(std::nanf("")), 0.0f);
}

TEST(MathUtilsDeathTest, InvalidCallsEndTheProcess) {
    const float infinity = std::numeric_limits<float>::infinity();
    EXPECT_EXIT(
        {
            std::fclose(stdout);
            MathUtils::getAngleInPiRange(infinity);
        },
        testing::ExitedWithCode(1), "");
    EXPECT_EXIT(
        {
            std::fclose(stdout);
            MathUtils::getAngleIn180Range(-infinity);
        },
        testing::ExitedWithCode(1), "");
    // 4 is a perfectly valid input for an inverse square root; the call is expected to end the
    // process all the same.
    EXPECT_EXIT(
        {
            std::fclose(stdout);
            MathUtils::fastInverseSqrt(4.0f);
        },
        testing::ExitedWithCode(1), "");
}

// The first differing component decides, so (1,2,9) comes before (1,3,0) despite its larger z. In
// the NaN rows the later components of a are larger, so the answer is false whether the comparison
// stops at the NaN or moves past it.
TEST(Float3Test, OrderIsLexicographic) {
    struct Case {
        float3 a;
        float3 b;
        bool less;
    };
    const float nan = std::nanf("");
    const Case cases[] = {
        {{1, 5, 5}, {2, 0, 0}, true},      {{2, 0, 0}, {1, 5, 5}, false},    {{1, 2, 3}, {1, 2, 3}, false},
        {{1, 2, 3}, {1, 2, 4}, true},      {{1, 2, 9}, {1, 3, 0}, true},     {{1, 3, 0}, {1, 2, 9}, false},
        {{nan, 0, 0}, {1, -5, -5}, false}, {{1, nan, 0}, {1, 2, -5}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a < c.b, c.less) << "(" << c.a.x << "," << c.a.y << "," << c.a.z << ") < (" << c.b.x
                                     << "," << c.b.y << "," << c.b.z << ")";
    }
    const float4 colour(0.1f, 0.2f, 0.3f, 0.4f);
    EXPECT_EQ(colour.w, 0.4f);
}
