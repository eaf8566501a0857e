#pragma once

#include "BasicQuad.h"
#include "float3.h"

#include <cmath>

namespace Meshes3D {

/// Which way four corners face: the axis their winding normal runs along most and the sign, as
/// 1..3 for +x, +y, +z and -1..-3 for the opposite ways; 0 for a quad without area. The merges use
/// it to keep the two faces of a double-sided wall apart.
inline int quadFacing(const float3& p0, const float3& p1, const float3& p2, const float3& p3) {
    const double diagonal1[3] = {static_cast<double>(p2.x) - p0.x, static_cast<double>(p2.y) - p0.y,
                                 static_cast<double>(p2.z) - p0.z};
    const double diagonal2[3] = {static_cast<double>(p3.x) - p1.x, static_cast<double>(p3.y) - p1.y,
                                 static_cast<double>(p3.z) - p1.z};
    int facing = 0;
    double largest = 0.0;
    for (int c = 0; c < 3; ++c) {
        const int a = (c + 1) % 3;
        const int b = (c + 2) % 3;
        const double n = diagonal1[a] * diagonal2[b] - diagonal1[b] * diagonal2[a];
        if (std::fabs(n) > largest) {
            largest = std::fabs(n);
            facing = n > 0 ? c + 1 : -(c + 1);
        }
    }
    return facing;
}

inline int quadFacingOf(const BasicQuad& q) {
    return quadFacing(q.vertices[0].position, q.vertices[1].position, q.vertices[2].position,
                      q.vertices[3].position);
}

} // namespace Meshes3D
