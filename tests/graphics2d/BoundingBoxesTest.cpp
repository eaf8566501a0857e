#include <cmath>
#include <sstream>

#include <gtest/gtest.h>

#include "BoundingBoxes.h"

using BoundingBoxes::AdvancedBox;
using BoundingBoxes::Point;

namespace {

AdvancedBox box(Point pos, Point size, Point hotSpot, float angle, int topShift = 0, int bottomShift = 0) {
    AdvancedBox b;
    b.calculate(pos, size, hotSpot, angle, topShift, bottomShift);
    return b;
}

} // namespace

TEST(AdvancedBoxCalculate, CornersForAnglesHotSpotsAndShifts) {
    struct Case {
        const char* what;
        AdvancedBox box;
        Point rightBottom, leftBottom, leftTop, rightTop;
    } cases[] = {
        {"unrotated, hot spot at the top-left",
         box({100, 100}, {40, 20}, {0, 0}, 0),
         {140, 120},
         {100, 120},
         {100, 100},
         {140, 100}},
        {"quarter turn about the centre",
         box({100, 100}, {40, 20}, {20, 10}, 90),
         {90, 120},
         {90, 80},
         {110, 80},
         {110, 120}},
        {"half turn about the centre",
         box({50, 50}, {10, 6}, {5, 3}, 180),
         {45, 47},
         {55, 47},
         {55, 53},
         {45, 53}},
        {"top edge shifted",
         box({100, 100}, {40, 20}, {0, 0}, 0, 5, 0),
         {140, 120},
         {100, 120},
         {105, 100},
         {145, 100}},
        {"bottom edge shifted left",
         box({0, 0}, {10, 10}, {0, 0}, 0, 0, -3),
         {7, 10},
         {-3, 10},
         {0, 0},
         {10, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.box.getRightBottomPoint(), c.rightBottom);
        EXPECT_EQ(c.box.getLeftBottomPoint(), c.leftBottom);
        EXPECT_EQ(c.box.getLeftTopPoint(), c.leftTop);
        EXPECT_EQ(c.box.getRightTopPoint(), c.rightTop);
    }
}

TEST(AdvancedBoxCalculate, RotatedPointRoundsHalvesAwayFromZeroAndKeepsTheCentre) {
    EXPECT_EQ(BoundingBoxes::getRotatedPoint(7, 9, 1.3f, 7, 9, 4), Point(11, 9));
    // 45 degrees puts (10, 0) at (7.07, 7.07) about the origin; (1, 0) at (0.707, 0.707) rounds to (1, 1).
    EXPECT_EQ(BoundingBoxes::getRotatedPoint(10, 0, 0.78539819f, 0, 0, 0), Point(7, 7));
    EXPECT_EQ(BoundingBoxes::getRotatedPoint(-1, 0, 0.78539819f, 0, 0, 0), Point(-1, -1));
    // Turning (3, 0) by a third of a turn gives (-1.5, 2.598): -1.5 rounds away from zero to -2.
    EXPECT_EQ(BoundingBoxes::getRotatedPoint(3, 0, 2.0943952f, 0, 0, 0), Point(-2, 3));
}

TEST(AdvancedBoxPoint, InsideIsStrictForUnrotatedAndRotatedBoxes) {
    const AdvancedBox flat = box({100, 100}, {40, 20}, {0, 0}, 0);
    const AdvancedBox turned = box({200, 200}, {60, 30}, {30, 15}, 30);
    struct Case {
        const AdvancedBox* box;
        Point point;
        bool inside;
    } cases[] = {
        {&flat, {120, 110}, true},
        {&flat, {100, 110}, false},
        {&flat, {139, 119}, true},
        {&flat, {140, 110}, false},
        {&flat, {120, 100}, false},
        {&flat, {90, 90}, false},
        {&turned, {200, 200}, true},
        {&turned, {1200, 200}, false},
        {&turned, {200, -800}, false},
        // Inside the unrotated outline but outside once turned, and the other way round.
        {&turned, {228, 186}, false},
        {&turned, {212, 218}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.box->isThereIntersectionSlow(c.point), c.inside) << c.point;
        EXPECT_EQ(c.box->isThereIntersection(c.point), c.inside) << c.point;
    }
}

TEST(AdvancedBoxSegments, CrossingsParallelsAndEndpoints) {
    struct Case {
        Point a, b, c, d;
        bool meet;
    } cases[] = {
        {{0, 0}, {10, 10}, {0, 10}, {10, 0}, true}, // an X
        {{0, 0}, {0, 10}, {5, 0}, {5, 10}, false},  // parallel verticals
        {{0, 0}, {0, 10}, {0, 2}, {0, 8}, false},   // overlapping verticals
        {{0, 0}, {10, 0}, {5, 0}, {15, 0}, false},  // overlapping collinear horizontals
        {{0, 0}, {10, 5}, {0, 1}, {10, 6}, false},  // parallel slopes
        {{0, 5}, {10, 5}, {5, 0}, {5, 10}, true},   // plus sign, second vertical
        {{5, 0}, {5, 10}, {0, 5}, {10, 5}, true},   // plus sign, first vertical
        {{5, 0}, {5, 4}, {0, 5}, {10, 5}, false},   // vertical stops short
        {{0, 0}, {4, 4}, {10, 0}, {6, 4}, false},   // lines cross beyond both segments
        {{0, 0}, {10, 0}, {10, 0}, {10, 10}, true}, // shared endpoint counts
    };
    for (const Case& c : cases)
        EXPECT_EQ(BoundingBoxes::intersectionSegments(c.a, c.b, c.c, c.d), c.meet)
            << c.a << c.b << c.c << c.d;
}

TEST(AdvancedBoxBoxes, CornerTestAndEdgeTestAnswerDifferentQuestions) {
    const AdvancedBox base = box({0, 0}, {100, 100}, {0, 0}, 0);
    const AdvancedBox same = box({0, 0}, {100, 100}, {0, 0}, 0);
    const AdvancedBox inner = box({40, 40}, {10, 10}, {0, 0}, 0);
    const AdvancedBox overlapping = box({80, 80}, {50, 50}, {0, 0}, 0);
    const AdvancedBox far = box({500, 500}, {10, 10}, {0, 0}, 30);
    // A tall thin bar and a wide flat bar crossing like a plus sign: no corner inside the other.
    const AdvancedBox tall = box({45, -20}, {10, 140}, {0, 0}, 0);
    const AdvancedBox wide = box({-20, 45}, {140, 10}, {0, 0}, 0);

    EXPECT_FALSE(base.isThereIntersectionSlow(same)); // every corner on the other's border
    EXPECT_TRUE(base.isThereIntersectionFast(same));
    EXPECT_TRUE(base.isThereIntersectionSlow(inner));
    EXPECT_TRUE(inner.isThereIntersectionSlow(base));
    EXPECT_FALSE(base.isThereIntersectionFast(inner)); // wholly inside: no edges cross
    EXPECT_TRUE(base.isThereIntersectionSlow(overlapping));
    EXPECT_TRUE(base.isThereIntersectionFast(overlapping));
    EXPECT_FALSE(base.isThereIntersectionSlow(far));
    EXPECT_FALSE(base.isThereIntersectionFast(far));
    EXPECT_FALSE(tall.isThereIntersectionSlow(wide));
    EXPECT_TRUE(tall.isThereIntersectionFast(wide));
    EXPECT_TRUE(BoundingBoxes::isThereIntersection2(inner, base));
    EXPECT_FALSE(BoundingBoxes::isThereIntersection2(base, inner));
}

TEST(PositionBox, StreamForm) {
    std::ostringstream out;
    out << BoundingBoxes::PositionBox(1, -2, 30, 400);
    EXPECT_EQ(out.str(), "PositionBox (x0=1;y0=-2;x1=30;y1=400)");
}

namespace {

using BoundingBoxes::Circle;
using Float2 = CoreUtils::BasicVector<2, float>;

} // namespace

// Circles overlap when their centres lie closer than the sum of the radii; touching is no
// collision, as with sprites, and a negative or NaN radius meets nothing.
TEST(CircleCollision, CirclesMeetInsideTheSumOfTheirRadii) {
    struct Case {
        Circle a, b;
        bool colliding;
    } cases[] = {
        {{{0, 0}, 5}, {{9, 0}, 5}, true},
        {{{0, 0}, 5}, {{10, 0}, 5}, false},     // touching
        {{{0, 0}, 5}, {{6, 8}, 5}, false},      // 10 apart on a diagonal
        {{{0, 0}, 5}, {{5.9f, 7.9f}, 5}, true}, // just under 10
        {{{0, 0}, 50}, {{3, 4}, 1}, true},      // one inside the other
        {{{2.5f, 2.5f}, 0}, {{2.5f, 2.5f}, 0}, false},
        {{{0, 0}, -5}, {{1, 0}, 5}, false},
        {{{0, 0}, std::nanf("")}, {{0, 0}, 5}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BoundingBoxes::isColliding(c.a, c.b), c.colliding)
            << c.a.centre << " r" << c.a.radius << " and " << c.b.centre << " r" << c.b.radius;
        EXPECT_EQ(BoundingBoxes::isColliding(c.b, c.a), c.colliding);
    }
}

// Against a rectangle the nearest point of the rectangle decides: its sides, its corners (where a
// circle beside both sides can still miss), and inside it.
TEST(CircleCollision, CircleAndRectangleMeetAtTheNearestPointOfTheRectangle) {
    const BoundingBoxes::PositionBox rectangle(100, 100, 140, 120);
    const BoundingBoxes::PositionBox reversed(140, 120, 100, 100);
    struct Case {
        Float2 centre;
        float radius;
        bool colliding;
    } cases[] = {
        {{120, 110}, 1, true},                            // inside
        {{95, 110}, 6, true},                             // left of it, reaching in
        {{95, 110}, 5, false},                            // touching the left side
        {{120, 126}, 6.5f, true},                         // below
        {{145, 125}, 7, false},                           // beyond the corner: 7.07 from it
        {{145, 125}, 7.2f, true}, {{97, 97}, 4.3f, true}, // 4.24 from the top-left corner
        {{97, 97}, 4.2f, false},  {{120, 110}, -1, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BoundingBoxes::isColliding(Circle{c.centre, c.radius}, rectangle), c.colliding)
            << c.centre << " r" << c.radius;
        EXPECT_EQ(BoundingBoxes::isColliding(Circle{c.centre, c.radius}, reversed), c.colliding);
    }
}

// A turned box: a diamond (a 20 x 20 square turned 45 degrees about its centre at (100, 100))
// leaves the corners of its bounding rectangle free.
TEST(CircleCollision, CircleAndTurnedBoxMeetInsideOrNearAnEdge) {
    const AdvancedBox diamond = box({100, 100}, {20, 20}, {10, 10}, 45);
    struct Case {
        Float2 centre;
        float radius;
        bool colliding;
    } cases[] = {
        {{100, 100}, 0.5f, true},  // the centre, a small circle well inside
        {{110, 110}, 4, false},    // in the bounding square's corner, outside the diamond
        {{110, 110}, 4.5f, true},  // the edge from (114, 100) to (100, 114) runs 4.24 from it
        {{116, 100}, 1.5f, false}, // beyond the right tip at 114
        {{116, 100}, 2.5f, true},  {{100, 80}, 5, false}, {{100, 100}, -1, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BoundingBoxes::isColliding(Circle{c.centre, c.radius}, diamond), c.colliding)
            << c.centre << " r" << c.radius;
    }
    // An unturned box agrees with the rectangle of the same corners.
    const AdvancedBox plain = box({100, 100}, {40, 20}, {0, 0}, 0);
    const BoundingBoxes::PositionBox rectangle(100, 100, 140, 120);
    for (const Float2& centre : {Float2(95, 110), Float2(145, 125), Float2(120, 110), Float2(120, 127)}) {
        EXPECT_EQ(BoundingBoxes::isColliding(Circle{centre, 6}, plain),
                  BoundingBoxes::isColliding(Circle{centre, 6}, rectangle))
            << centre;
    }
}
