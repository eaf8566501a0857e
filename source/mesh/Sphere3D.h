#pragma once

#include "BasicVertex.h"

namespace Meshes3D {

/// Vertices of a sphere, for a vertex buffer.
class Sphere3D {
public:
    /// A UV sphere centred on the origin as a triangle list of 6 * nbDivisions^2 vertices, wound
    /// clockwise seen from outside. Normals are the positions (unit length for radius 1), colours
    /// are white and texture coordinates are zero. The caller owns the array (delete[]).
    static BasicVertex* getBasicVertices(int nbDivisions, float radius, int* nbVertices);
};

} // namespace Meshes3D
