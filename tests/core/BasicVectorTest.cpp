/*
 * Pins down the arithmetic, comparison, text form and memory layout of CoreUtils::BasicVector,
 * along with the colours, rectangle and conversions built on it. Each test makes its own values
 * and shares no state, so they can run in any order. Integer results are compared exactly, and so
 * are float results that binary can hold exactly, while lengths and normalised components get
 * googletest's float tolerance. Several cases pair positive with negative numbers, because that is
 * where truncating and flooring part ways.
 */
#include "CoreUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <type_traits>

using CoreUtils::BasicVector;
using Int2 = BasicVector<2, int>;
using Float2 = BasicVector<2, float>;
using Float3 = BasicVector<3, float>;
using Float4 = BasicVector<4, float>;
using Colour = BasicVector<4, unsigned char>;
using Int3 = BasicVector<3, int>;

// The sizes prove that a vector is its components and nothing more, with no padding or hidden
// pointer. One argument fills every component, and a default vector is zero, even when its
// components are vectors themselves.
TEST(BasicVectorTest, StoresExactlyItsComponents) {
    static_assert(sizeof(Float3) == 12);
    static_assert(sizeof(Colour) == 4);
    static_assert(sizeof(BasicVector<2, double>) == 16);
    static_assert(std::is_trivially_copyable_v<Float3>);
    const Float3 p(1.5f, -2.0f, 3.25f);
    EXPECT_EQ(p.x(), 1.5f);
    EXPECT_EQ(p.y(), -2.0f);
    EXPECT_EQ(p.z(), 3.25f);
    const Colour c(10, 20, 30, 40);
    EXPECT_EQ(c.r(), 10);
    EXPECT_EQ(c.g(), 20);
    EXPECT_EQ(c.b(), 30);
    EXPECT_EQ(c.a(), 40);
    const Int2 size(640, 480);
    EXPECT_EQ(size.width(), 640);
    EXPECT_EQ(size.height(), 480);
    EXPECT_EQ(Float3(2.0f), Float3(2.0f, 2.0f, 2.0f));
    EXPECT_EQ(Float3(), Float3(0.0f, 0.0f, 0.0f));
    const BasicVector<4, Int2> corners;
    EXPECT_EQ(corners[3], Int2(0, 0));
}

// The product is worked out in floating point and then cut, not rounded: 29 * 0.1 is about 2.9 and
// gives 2, and -29 gives -2 where flooring would give -3.
TEST(BasicVectorTest, IntegerScalingTruncatesTowardZero) {
    struct Case {
        Int2 v;
        float factor;
        bool divide;
        Int2 expected;
    };
    const Case cases[] = {
        {Int2(7, -7), 0.5f, false, Int2(3, -3)}, {Int2(29, -29), 0.1f, false, Int2(2, -2)},
        {Int2(7, -7), 2.0f, true, Int2(3, -3)},  {Int2(10, -10), 4.0f, true, Int2(2, -2)},
        {Int2(3, 5), 1.5f, false, Int2(4, 7)},
    };
    for (const Case& c : cases) {
        const Int2 result = c.divide ? c.v / c.factor : c.v * c.factor;
        EXPECT_EQ(result.x(), c.expected.x()) << c.v << (c.divide ? " / " : " * ") << c.factor;
        EXPECT_EQ(result.y(), c.expected.y()) << c.v << (c.divide ? " / " : " * ") << c.factor;
    }
}

TEST(BasicVectorTest, IntegerComponentwiseProductAndQuotient) {
    EXPECT_EQ(Int2(7, -7) / Int2(2, 2), Int2(3, -3));
    // -9 / 4 is -2.25 and 9 / -4 is the same, so both components truncate to -2.
    EXPECT_EQ(Int2(-9, 9) / Int2(4, -4), Int2(-2, -2));
    EXPECT_EQ(Int2(3, -4) * Int2(5, 6), Int2(15, -24));
}

// The statement runs in a child process, so closing stdout and exiting leave the test program
// untouched. The division has to end in an orderly exit with code 1; a child killed by a signal,
// as a raw integer division by zero can be, would fail the test.
TEST(BasicVectorDeathTest, IntegerDivisionByAZeroComponentIsAnInvariantBreak) {
    EXPECT_EXIT(
        {
            std::fclose(stdout);
            (void)(Int2(1, 1) / Int2(1, 0));
        },
        testing::ExitedWithCode(1), "");
}

TEST(BasicVectorTest, FloatArithmetic) {
    Float3 a(1.0f, 2.0f, 3.0f);
    const Float3 b(0.5f, -1.0f, 4.0f);
    EXPECT_EQ(a + b, Float3(1.5f, 1.0f, 7.0f));
    EXPECT_EQ(a - b, Float3(0.5f, 3.0f, -1.0f));
    EXPECT_EQ(a * 2.0f, Float3(2.0f, 4.0f, 6.0f));
    EXPECT_EQ(a / 4.0f, Float3(0.25f, 0.5f, 0.75f));
    // From here on a holds the sum, so the checks that need its first value come before this line.
    // The address check shows that += returns the left operand itself and not a copy.
    Float3& same = (a += b);
    EXPECT_EQ(&same, &a);
    EXPECT_EQ(a, Float3(1.5f, 1.0f, 7.0f));
    Float2 s(1.0f, 2.0f);
    s += Float2(0.5f, 0.5f);
    EXPECT_EQ(s, Float2(1.5f, 2.5f));
    EXPECT_EQ(Int2(1, 2) + Int2(3, -5), Int2(4, -3));
    EXPECT_EQ(Int2(1, 2) - Int2(3, -5), Int2(-2, 7));
}

TEST(BasicVectorTest, EqualityLooksAtEveryComponent) {
    EXPECT_TRUE(Float3(1, 2, 3) == Float3(1, 2, 3));
    EXPECT_FALSE(Float3(1, 2, 3) == Float3(1, 2, 4));
    EXPECT_FALSE(Float3(9, 2, 3) == Float3(1, 2, 3));
    EXPECT_TRUE(Int2(1, 2) != Int2(1, 3));
    EXPECT_TRUE(Int2(0, 2) != Int2(1, 2));
    EXPECT_FALSE(Int2(1, 2) != Int2(1, 2));
    EXPECT_TRUE(Float2(0.5f, 1) != Float2(0.5f, 2));
    const float nan = std::nanf("");
    // NaN is unequal to itself, so a vector holding one does not even equal an identical vector.
    EXPECT_FALSE(Float3(nan, 0, 0) == Float3(nan, 0, 0));
}

// The inputs are whole-number triangles: 3, 4, 12 has length 13, and (0, -3, 4) has length 5,
// which normalises to (0, -0.6, 0.8).
TEST(BasicVectorTest, LengthsAndNormalisation) {
    EXPECT_FLOAT_EQ(Float3(3, 4, 12).norm(), 13.0f);
    EXPECT_FLOAT_EQ(Float3(1, 1, 1).distanceTo(Float3(4, 5, 1)), 5.0f);
    EXPECT_FLOAT_EQ(CoreUtils::distanceBetween(Float3(1, 1, 1), Float3(4, 5, 13)), 13.0f);
    Float3 v(0, -3, 4);
    v.normalize();
    EXPECT_FLOAT_EQ(v.x(), 0.0f);
    EXPECT_FLOAT_EQ(v.y(), -0.6f);
    EXPECT_FLOAT_EQ(v.z(), 0.8f);
    EXPECT_FLOAT_EQ(v.norm(), 1.0f);
    Float3 zero(0, 0, 0);
    zero.normalize();
    // A zero vector has no direction: each component becomes 0 / 0, which is NaN. Code that may
    // hold a zero length must check before it normalises.
    EXPECT_TRUE(std::isnan(zero.x()) && std::isnan(zero.y()) && std::isnan(zero.z()));
    EXPECT_FLOAT_EQ(CoreUtils::distanceBetweenInt2(Int2(-1, 2), Int2(2, -2)), 5.0f);
}

// The stream form is part of texture registry keys, so it is checked byte for byte.
TEST(BasicVectorTest, StreamFormIsExact) {
    EXPECT_EQ(Float4(1.0f, 0.5f, 0.25f, 1.0f).toStr(), "BasicVector<4,?(sizeof=4)> (1;0.5;0.25;1;)");
    std::ostringstream point;
    point << Float3(-1.5f, 1234567.0f, 0.1f);
    // Floats print with the stream's default six significant digits, so 1234567 becomes
    // 1.23457e+06, and values that differ only beyond those digits share the same text.
    EXPECT_EQ(point.str(), "BasicVector<3,?(sizeof=4)> (-1.5;1.23457e+06;0.1;)");
    std::ostringstream colour;
    colour << CoreUtils::colorRed;
    // Byte components are written as raw characters, not numbers, so the text contains NUL bytes.
    // The length is passed explicitly because a plain C string would end at the first of them; the
    // minus one drops the literal's own terminator.
    const char expected[] = "BasicVector<4,?(sizeof=1)> (\xff;\0;\0;\xff;)";
    EXPECT_EQ(colour.str(), std::string(expected, sizeof expected - 1));
    std::ostringstream position;
    position << Int2(-3, 7);
    EXPECT_EQ(position.str(), "BasicVector<2,?(sizeof=4)> (-3;7;)");
}

TEST(BasicVectorTest, NamedColours) {
    struct Case {
        const char* name;
        Colour colour;
        Colour expected;
    };
    const Case cases[] = {
        {"black", CoreUtils::colorBlack, Colour(0, 0, 0, 255)},
        {"white", CoreUtils::colorWhite, Colour(255, 255, 255, 255)},
        {"semi-transparent", CoreUtils::colorSemiTransparent, Colour(255, 255, 255, 128)},
        {"transparent", CoreUtils::colorTransparent, Colour(255, 255, 255, 0)},
        {"blue", CoreUtils::colorBlue, Colour(0, 0, 255, 255)},
        {"yellow", CoreUtils::colorYellow, Colour(255, 255, 0, 255)},
        {"red", CoreUtils::colorRed, Colour(255, 0, 0, 255)},
        {"grey", CoreUtils::colorGrey, Colour(128, 128, 128, 255)},
        {"grey semi-transparent", CoreUtils::colorGreySemiTransparent, Colour(128, 128, 128, 128)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.colour, c.expected) << c.name;
    }
}

// Adding an offset shifts both corners alike, so the size stays the same: (1, 2) and (10, 20)
// moved by (5, -1) become (6, 1) and (15, 19). Subtracting the same offset restores them.
TEST(BasicVectorTest, RectangleMovesBothCorners) {
    const CoreUtils::RectangleInt r(Int2(1, 2), Int2(10, 20));
    const CoreUtils::RectangleInt moved = r + Int2(5, -1);
    EXPECT_EQ(moved.m_firstCorner, Int2(6, 1));
    EXPECT_EQ(moved.m_secondCorner, Int2(15, 19));
    const CoreUtils::RectangleInt back = moved - Int2(5, -1);
    EXPECT_EQ(back.m_firstCorner, r.m_firstCorner);
    EXPECT_EQ(back.m_secondCorner, r.m_secondCorner);
}

TEST(BasicVectorTest, Conversions) {
    // -1.5 floors to -2 and ceils to -1, while the double conversion below truncates, taking -2.9
    // to -2. Swapping one for another would shift negative coordinates by one.
    EXPECT_EQ(CoreUtils::fromFloat3ToInt3Floored(Float3(1.5f, -1.5f, 2.0f)), Int3(1, -2, 2));
    EXPECT_EQ(CoreUtils::fromFloat3ToInt3Ceiled(Float3(1.5f, -1.5f, 2.0f)), Int3(2, -1, 2));
    EXPECT_EQ(CoreUtils::fromInt3ToFloat3(Int3(1, -2, 3)), Float3(1, -2, 3));
    EXPECT_EQ(CoreUtils::fromDouble2ToInt2(BasicVector<2, double>(2.9, -2.9)), Int2(2, -2));
    // The extra parentheses keep the comma in the template arguments from splitting the macro's
    // argument.
    EXPECT_EQ(CoreUtils::fromInt2ToDouble2(Int2(-4, 5)), (BasicVector<2, double>(-4.0, 5.0)));
    EXPECT_EQ(CoreUtils::fromInt2ToFloat2(Int2(-4, 5)), Float2(-4.0f, 5.0f));
}
