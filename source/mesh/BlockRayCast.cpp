#include "BlockRayCast.h"

#include "Cube3D.h"

#include <cmath>

namespace Meshes3D {

namespace {

// The face a ray crosses into a cell along `axis`, moving the way `positive` says: the cell's face
// on the side it comes from.
int enteredFace(int axis, bool positive) {
    static const int FACES[3][2] = {{Cube3D::FACE_RIGHT, Cube3D::FACE_LEFT},
                                    {Cube3D::FACE_TOP, Cube3D::FACE_BOTTOM},
                                    {Cube3D::FACE_FRONT, Cube3D::FACE_BACK}};
    return FACES[axis][positive ? 1 : 0];
}

} // namespace

BlockRayCast::Hit BlockRayCast::cast(const CoreUtils::BasicVector<3, float>& origin,
                                     const CoreUtils::BasicVector<3, float>& direction, float maxDistance,
                                     const IsFilled& isFilled) {
    double o[3];
    double d[3];
    double lengthSquared = 0.0;
    for (int a = 0; a < 3; ++a) {
        o[a] = origin[a];
        d[a] = direction[a];
        if (!std::isfinite(o[a]) || !std::isfinite(d[a])) {
            return Hit{};
        }
        lengthSquared += d[a] * d[a];
    }
    if (!std::isfinite(maxDistance) || maxDistance < 0.0f) {
        return Hit{};
    }
    const double length = std::sqrt(lengthSquared);

    // A coordinate on a grid plane belongs to the cell the ray goes into from there; the ray then
    // enters that cell through the plane at distance 0.
    Hit hit;
    for (int a = 0; a < 3; ++a) {
        const double floored = std::floor(o[a]);
        const bool onPlane = floored == o[a];
        hit.cell[a] = static_cast<int>(onPlane && d[a] < 0.0 ? floored - 1.0 : floored);
        if (onPlane && d[a] != 0.0 && hit.face == NO_FACE) {
            hit.face = enteredFace(a, d[a] > 0.0);
        }
    }
    if (isFilled(hit.cell[0], hit.cell[1], hit.cell[2])) {
        hit.found = true;
        return hit;
    }
    if (length == 0.0) {
        return Hit{};
    }

    // Each step goes to the nearest grid plane ahead. The distance to each plane is worked out
    // afresh from the origin rather than summed step by step, so that a ray through an edge or a
    // corner finds its planes at exactly the same distance and crosses them together.
    for (;;) {
        double t[3];
        double nearest = INFINITY;
        for (int a = 0; a < 3; ++a) {
            if (d[a] == 0.0) {
                t[a] = INFINITY;
                continue;
            }
            const double plane = d[a] > 0.0 ? hit.cell[a] + 1.0 : static_cast<double>(hit.cell[a]);
            t[a] = (plane - o[a]) / d[a];
            nearest = std::fmin(nearest, t[a]);
        }
        if (nearest * length > maxDistance) {
            return Hit{};
        }
        hit.face = NO_FACE;
        for (int a = 0; a < 3; ++a) {
            if (t[a] == nearest) {
                hit.cell[a] += d[a] > 0.0 ? 1 : -1;
                if (hit.face == NO_FACE) {
                    hit.face = enteredFace(a, d[a] > 0.0);
                }
            }
        }
        if (isFilled(hit.cell[0], hit.cell[1], hit.cell[2])) {
            hit.found = true;
            hit.distance = static_cast<float>(nearest * length);
            return hit;
        }
    }
}

} // namespace Meshes3D
