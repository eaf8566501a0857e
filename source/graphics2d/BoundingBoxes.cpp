/*
 * Computes the corners of turned and slanted rectangles and tests points, boxes, segments and
 * circles against each other. AdvancedBox::calculate must run first: it fills four corners in a
 * fixed ring, and the tests take corner i and corner (i + 1) % 4 as an edge, so that order must
 * not change. Box against box comes in two forms, one looking for corners inside the other box and
 * one for crossing edges, and each finds cases the other misses. The circle tests work in double
 * and compare squared distances, which needs no square root.
 */
#include "BoundingBoxes.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Utils.h"

namespace BoundingBoxes {

namespace {

const float PI_F = 3.1415927f;

// Nearest integer, halves away from zero.
int roundHalfAwayFromZero(float v) {
    // The half is added away from zero on either side, so 2.5 gives 3 and -2.5 gives -3.
    return static_cast<int>(v < 0.0f ? std::ceil(v - 0.5f) : std::floor(v + 0.5f));
}

// True when v, truncated toward zero, lies outside [min(p, q), max(p, q)]. NaN is outside every range.
bool truncatedOutside(float v, int p, int q) {
    if (std::isnan(v))
        return true;
    const double t = std::trunc(static_cast<double>(v));
    // Comparing with both ends on each side saves sorting p and q. With ends 10 and 3, a value of
    // 10.7 truncates to 10 and is still inside, while 11.0 is outside.
    return (t < p && t < q) || (t > p && t > q);
}

} // namespace

// Goes through polar form: the offset from the centre becomes an angle and a radius, the rotation
// is added to the angle, and the result is rounded back to whole points. With y down a positive
// angle turns clockwise: (10, 0) about (0, 0) by a quarter turn gives (0, 10). The shift is added
// last, so it is not turned with the point.
Point getRotatedPoint(int x, int y, float angleRadians, int centreX, int centreY, int shiftX) {
    const float dx = static_cast<float>(x - centreX);
    const float dy = static_cast<float>(y - centreY);
    const float phi = atan2f(dy, dx);
    const float r = static_cast<float>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
    const float psi = phi + angleRadians;
    const float rx = static_cast<float>(r * std::cos(static_cast<double>(psi)));
    const float ry = static_cast<float>(r * std::sin(static_cast<double>(psi)));
    return Point(shiftX + centreX + roundHalfAwayFromZero(rx), centreY + roundHalfAwayFromZero(ry));
}

void AdvancedBox::calculate(const Point& pos, const Point& size, const Point& hotSpot, float angleDegrees,
                            int topShiftX, int bottomShiftX) {
    // At angle 0, pos (100, 100), size (40, 20) and hot spot (20, 10) give left 80, top 90, right
    // 120 and bottom 110. At 90 degrees the right-bottom corner, offset (20, 10), moves to offset
    // (-10, 20), which is (90, 120).
    const float theta = angleDegrees * PI_F / 180.0f;
    const int left = pos.x() - hotSpot.x();
    const int top = pos.y() - hotSpot.y();
    const int right = left + size.width();
    const int bottom = top + size.height();
    m_points[0] = getRotatedPoint(right, bottom, theta, pos.x(), pos.y(), bottomShiftX);
    m_points[1] = getRotatedPoint(left, bottom, theta, pos.x(), pos.y(), bottomShiftX);
    m_points[2] = getRotatedPoint(left, top, theta, pos.x(), pos.y(), topShiftX);
    m_points[3] = getRotatedPoint(right, top, theta, pos.x(), pos.y(), topShiftX);
}

bool AdvancedBox::isThereIntersection(const Point& point) const {
    return isThereIntersectionSlow(point);
}

bool AdvancedBox::isThereIntersectionSlow(const Point& point) const {
    const Point& c0 = m_points[0];
    const Point& c1 = m_points[1];
    const Point& c2 = m_points[2];
    const Point& c3 = m_points[3];
    // Holds only for a box with its corners in their unturned places and a positive width and
    // height. A box turned by 180 degrees also has level edges, but its left and right are
    // swapped, so it goes through the loop below.
    const bool axisAligned = c0.y() == c1.y() && c2.y() == c3.y() && c1.x() == c2.x() && c3.x() == c0.x() &&
                             c1.x() < c0.x() && c2.y() < c1.y();
    if (axisAligned)
        return c1.x() < point.x() && point.x() < c0.x() && c2.y() < point.y() && point.y() < c1.y();

    // Seen from an inside point, the corners turn the same way as those of an unrotated box.
    for (int i = 0; i < 4; ++i) {
        const Point& from = m_points[i];
        const Point& to = m_points[(i + 1) % 4];
        const int ux = from.x() - point.x(), uy = from.y() - point.y();
        const int vx = to.x() - point.x(), vy = to.y() - point.y();
        // The y difference is negated because the screen's y runs down while atan2 expects it to
        // run up. Around an unturned box the angles then fall from one corner to the next.
        float a1 = static_cast<float>(std::atan2(static_cast<double>(-uy), static_cast<double>(ux)));
        float a2 = static_cast<float>(std::atan2(static_cast<double>(-vy), static_cast<double>(vx)));
        // Brings the two angles within half a turn of each other across the jump at 180 degrees.
        // Going from left-bottom at -153 to left-top at 153 degrees, the second becomes -207, and
        // the angle still falls.
        if (a1 > a2 + PI_F)
            a1 -= PI_F + PI_F;
        else if (a2 > a1 + PI_F)
            a2 -= PI_F + PI_F;
        Utils::assertion(std::fabs(a1 - a2) <= PI_F);
        if (!(a2 < a1))
            return false;
    }
    return true;
}

// Looks one way only: it misses b lying wholly inside a, so callers that need both directions call
// it twice with the boxes swapped.
bool isThereIntersection2(const AdvancedBox& a, const AdvancedBox& b) {
    for (int i = 0; i < 4; ++i) {
        if (b.isThereIntersectionSlow(a.getPoint(i)))
            return true;
    }
    return false;
}

// Two long boxes crossed like a plus sign have no corner inside each other and give false here;
// isThereIntersectionFast finds that case.
bool AdvancedBox::isThereIntersectionSlow(const AdvancedBox& other) const {
    return isThereIntersection2(*this, other) || isThereIntersection2(other, *this);
}

// Tries each edge of one box against each edge of the other and stops at the first crossing. A box
// wholly inside the other crosses no edge and gives false.
bool AdvancedBox::isThereIntersectionFast(const AdvancedBox& other) const {
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            if (intersectionSegments(m_points[i], m_points[(i + 1) % 4], other.m_points[j],
                                     other.m_points[(j + 1) % 4]))
                return true;
        }
    }
    return false;
}

bool intersectionSegments(const Point& a, const Point& b, const Point& c, const Point& d) {
    float x, y;
    // Vertical segments are taken apart first, since their slope would divide by zero. Two
    // vertical ones count as parallel, even when they overlap.
    if (a.x() == b.x()) {
        if (c.x() == d.x())
            return false;
        const float mCD = static_cast<float>(c.y() - d.y()) / static_cast<float>(c.x() - d.x());
        x = static_cast<float>(a.x());
        y = static_cast<float>(c.y()) + mCD * static_cast<float>(a.x() - c.x());
    } else if (c.x() == d.x()) {
        const float mAB = static_cast<float>(a.y() - b.y()) / static_cast<float>(a.x() - b.x());
        x = static_cast<float>(c.x());
        y = static_cast<float>(a.y()) + static_cast<float>(c.x() - a.x()) * mAB;
    } else {
        // Solves y = m * x + k for both lines. For (0, 0)-(10, 10) and (0, 10)-(10, 0) the slopes
        // are 1 and -1 and the offsets 0 and 10, so the lines cross at (5, 5).
        const float mCD = static_cast<float>(c.y() - d.y()) / static_cast<float>(c.x() - d.x());
        const float mAB = static_cast<float>(a.y() - b.y()) / static_cast<float>(a.x() - b.x());
        const float kCD = static_cast<float>(c.y()) - static_cast<float>(c.x()) * mCD;
        const float kAB = static_cast<float>(a.y()) - static_cast<float>(a.x()) * mAB;
        // Parallel lines divide by zero here; the infinite or NaN crossing is outside every range.
        x = (kAB - kCD) / (mCD - mAB);
        y = x * mCD + kCD;
    }
    if (!std::isfinite(x) || !std::isfinite(y))
        return false;
    // The lines are endless, so the crossing counts only if it lies within the x and y ranges of
    // both segments, ends included.
    return !(truncatedOutside(x, a.x(), b.x()) || truncatedOutside(x, c.x(), d.x()) ||
             truncatedOutside(y, a.y(), b.y()) || truncatedOutside(y, c.y(), d.y()));
}

std::ostream& operator<<(std::ostream& out, const PositionBox& box) {
    out << "PositionBox (x0=" << box.x0() << ";y0=" << box.y0() << ";x1=" << box.x1() << ";y1=" << box.y1()
        << ")";
    return out;
}

namespace {

using Float2 = CoreUtils::BasicVector<2, float>;

// Written as >= so that NaN fails too. Without this check a negative radius would turn positive
// when squared.
bool hasRadius(const Circle& circle) {
    return circle.radius >= 0.0f;
}

// Squared distance from p to the segment a-b.
double squaredDistanceToSegment(const Float2& p, const Point& a, const Point& b) {
    const double ax = a.x(), ay = a.y();
    const double dx = b.x() - ax, dy = b.y() - ay;
    const double length = dx * dx + dy * dy;
    double t = length > 0.0 ? ((p.x() - ax) * dx + (p.y() - ay) * dy) / length : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const double ex = ax + t * dx - p.x(), ey = ay + t * dy - p.y();
    return ex * ex + ey * ey;
}

} // namespace

bool isColliding(const Circle& a, const Circle& b) {
    if (!hasRadius(a) || !hasRadius(b)) {
        return false;
    }
    const double dx = double(a.centre.x()) - b.centre.x(), dy = double(a.centre.y()) - b.centre.y();
    const double reach = double(a.radius) + b.radius;
    return dx * dx + dy * dy < reach * reach;
}

bool isColliding(const Circle& circle, const PositionBox& box) {
    if (!hasRadius(circle)) {
        return false;
    }
    // Clamping the centre to the box gives the box's closest point, which is the centre itself
    // when it lies inside. The corners are sorted first because std::clamp needs its low bound not
    // above its high one.
    const double x = std::clamp(double(circle.centre.x()), double(std::min(box.x0(), box.x1())),
                                double(std::max(box.x0(), box.x1())));
    const double y = std::clamp(double(circle.centre.y()), double(std::min(box.y0(), box.y1())),
                                double(std::max(box.y0(), box.y1())));
    const double dx = x - circle.centre.x(), dy = y - circle.centre.y();
    return dx * dx + dy * dy < double(circle.radius) * circle.radius;
}

bool isColliding(const Circle& circle, const AdvancedBox& box) {
    if (!hasRadius(circle)) {
        return false;
    }
    // Inside the convex box: on the same side of all four edges.
    int positive = 0, negative = 0;
    double nearest = std::numeric_limits<double>::infinity();
    for (int i = 0; i < 4; ++i) {
        const Point& a = box.getPoint(i);
        const Point& b = box.getPoint((i + 1) % 4);
        // The sign tells on which side of the edge the centre lies, and 0 means on its line. Both
        // signs are counted so that the corners may run round in either direction.
        const double cross = double(b.x() - a.x()) * (circle.centre.y() - a.y()) -
                             double(b.y() - a.y()) * (circle.centre.x() - a.x());
        positive += cross > 0.0;
        negative += cross < 0.0;
        nearest = std::min(nearest, squaredDistanceToSegment(circle.centre, a, b));
    }
    // Needed for a small circle deep inside a large box, where every edge is farther away than the
    // radius.
    if (positive == 4 || negative == 4) {
        return true;
    }
    return nearest < double(circle.radius) * circle.radius;
}

} // namespace BoundingBoxes
