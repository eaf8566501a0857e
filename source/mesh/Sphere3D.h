#pragma once

#include "BasicVertex.h"

namespace Meshes3D {

/// Vertices of a sphere, for a vertex buffer.
class Sphere3D {
public:
    /// A UV sphere centred on the origin as a triangle list of 6 * nbDivisions^2 vertices, wound
    /// clockwise seen from outside. Normals are the positions (unit length for radius 1), colours
    /// are white. Texture coordinates are longitude and latitude: u = phi / 2 pi around the z axis
    /// (0 at +x, growing towards +y, 1 where the seam closes), v = theta / pi (0 at the north pole
    /// (0, 0, r), the picture's top row, 1 at the south pole); pole vertices take the u of their
    /// cell's middle. The caller owns the array (delete[]).
    static BasicVertex* getBasicVertices(int nbDivisions, float radius, int* nbVertices);
};

} // namespace Meshes3D
