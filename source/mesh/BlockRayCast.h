#pragma once

#include "BasicVector.h"

#include <functional>

namespace Meshes3D {

/// The first filled cell along a ray through a grid of unit cells: cell (x, y, z) is the cube
/// [x, x + 1] x [y, y + 1] x [z, z + 1] in world units (scale the ray for other cell sizes), and
/// the game says which cells are filled.
///
/// Exact on the grid's lines: a ray that crosses an edge or a corner goes straight into the cell
/// beyond it, never through a cell it only touches, and reports the face of the first axis, in
/// the order x, y, z, whose boundary it crossed there. A ray running exactly in a grid plane lies
/// in the cells above it on that axis (the cells whose low face is that plane). A ray starting on
/// a cell's face and pointing into it enters through that face at distance 0.
class BlockRayCast {
public:
    /// The face a ray came in through when it started inside the filled cell.
    static constexpr int NO_FACE = -1;

    /// What a cast found: the first filled cell, its entry face and how far along the ray.
    struct Hit {
        bool found = false;
        int cell[3] = {0, 0, 0};
        /// The Cube3D::FaceId of the face the ray entered the cell through (the face on the side
        /// the ray came from: FACE_LEFT for a ray going towards +x), or NO_FACE when the ray
        /// started inside the cell.
        int face = NO_FACE;
        /// From the origin to where the ray entered the cell, in world units (0 from inside).
        float distance = 0.0f;
    };

    using IsFilled = std::function<bool(int x, int y, int z)>;

    /// Walks the cells along origin + t * direction from the origin's cell up to maxDistance
    /// (world units; the direction need not be of unit length) and returns the first that
    /// isFilled says is filled, or found = false. The walk takes a step per cell crossed, so
    /// maxDistance bounds its time. A zero direction looks at the origin's cell only; a NaN or
    /// infinite value, an origin farther than 1e9 from 0 on an axis or a maxDistance above 1e9
    /// finds nothing.
    static Hit cast(const CoreUtils::BasicVector<3, float>& origin,
                    const CoreUtils::BasicVector<3, float>& direction, float maxDistance,
                    const IsFilled& isFilled);
};

} // namespace Meshes3D
