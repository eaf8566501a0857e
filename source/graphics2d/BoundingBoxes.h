#pragma once

#include <ostream>

#include "BasicVector.h"

/// Integer geometry of rotated rectangles on the y-down virtual screen.
namespace BoundingBoxes {

typedef CoreUtils::BasicVector<2, int> Point;

/// A quadrilateral given by its four corners: right-bottom, left-bottom, left-top, right-top.
class AdvancedBox {
public:
    AdvancedBox() {}

    /// Rectangle of the given size whose hot spot lies at pos, turned by angleDegrees (clockwise on
    /// screen) about pos, then slanted: the top edge moved by topShiftX, the bottom by bottomShiftX.
    void calculate(const Point& pos, const Point& size, const Point& hotSpot, float angleDegrees,
                   int topShiftX, int bottomShiftX);

    const Point& getRightBottomPoint() const { return m_points[0]; }
    const Point& getLeftBottomPoint() const { return m_points[1]; }
    const Point& getLeftTopPoint() const { return m_points[2]; }
    const Point& getRightTopPoint() const { return m_points[3]; }
    const Point& getPoint(int index) const { return m_points[index]; }

    bool isThereIntersection(const Point& point) const;
    /// Point strictly inside the box.
    bool isThereIntersectionSlow(const Point& point) const;
    /// Some corner of one box lies inside the other.
    bool isThereIntersectionSlow(const AdvancedBox& other) const;
    /// Some edge of one box crosses some edge of the other.
    bool isThereIntersectionFast(const AdvancedBox& other) const;

private:
    CoreUtils::BasicVector<4, Point> m_points;
};

/// An axis-aligned box given by two corners, (x0, y0) and (x1, y1).
class PositionBox {
public:
    PositionBox(int x0, int y0, int x1, int y1) : m_x0(x0), m_y0(y0), m_x1(x1), m_y1(y1) {}
    int x0() const { return m_x0; }
    int y0() const { return m_y0; }
    int x1() const { return m_x1; }
    int y1() const { return m_y1; }

private:
    int m_x0, m_y0, m_x1, m_y1;
};

std::ostream& operator<<(std::ostream& out, const PositionBox& box);

/// A circle in virtual points; its centre may lie between points, as a sprite's position may.
struct Circle {
    CoreUtils::BasicVector<2, float> centre;
    float radius = 0.0f;
};

/// The circles overlap: their centres lie closer than the sum of the radii. Circles that only touch
/// do not collide, as sprites whose edges touch do not; a negative or NaN radius meets nothing.
bool isColliding(const Circle& a, const Circle& b);
/// The circle overlaps the rectangle between the box's two corners (given in either order): some
/// point of the rectangle lies closer to the centre than the radius.
bool isColliding(const Circle& circle, const PositionBox& box);
/// The same with a turned or slanted box: the centre lies inside it, or closer to one of its edges
/// than the radius.
bool isColliding(const Circle& circle, const AdvancedBox& box);

/// Rotates (x, y) about (centreX, centreY) by angleRadians, then moves it shiftX to the right.
Point getRotatedPoint(int x, int y, float angleRadians, int centreX, int centreY, int shiftX);
/// Some corner of a lies inside b.
bool isThereIntersection2(const AdvancedBox& a, const AdvancedBox& b);
/// Segments a-b and c-d meet; parallel segments never do.
bool intersectionSegments(const Point& a, const Point& b, const Point& c, const Point& d);

} // namespace BoundingBoxes
