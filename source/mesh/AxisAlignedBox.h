#pragma once

#include "float3.h"

#include <algorithm>
#include <limits>

namespace Meshes3D {

/// A box with faces along the axes, as bounds of geometry for culling. It starts empty (min above
/// max) and grows to hold every point added.
struct AxisAlignedBox {
    float3 min{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
               std::numeric_limits<float>::infinity()};
    float3 max{-std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
               -std::numeric_limits<float>::infinity()};

    bool isEmpty() const { return !(min.x <= max.x && min.y <= max.y && min.z <= max.z); }

    void add(const float3& p) {
        min = float3(std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z));
        max = float3(std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z));
    }

    void add(const AxisAlignedBox& other) {
        if (!other.isEmpty()) {
            add(other.min);
            add(other.max);
        }
    }
};

} // namespace Meshes3D
