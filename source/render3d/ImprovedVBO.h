#pragma once

#include "BasicVector.h"

#include <vector>

namespace Meshes3D {
struct BasicVertex;
}
class VBO;

/// A vertex array of any length, split into as many vertex buffers as 16-bit indices allow.
/// Quads are uploaded as indexed triangles.
class ImprovedVBO {
public:
    static int const QUAD_CHUNK = 65536;
    static int const TRIANGLE_CHUNK = 65535;

    /// With quads, nbVertices is a multiple of 4 and every four vertices make one quad.
    ImprovedVBO(int nbVertices, Meshes3D::BasicVertex const* vertices, bool quads);
    ~ImprovedVBO();
    ImprovedVBO(ImprovedVBO const&) = delete;
    ImprovedVBO& operator=(ImprovedVBO const&) = delete;

    void draw() const;
    void computeDistanceToCamera(CoreUtils::BasicVector<3, float> const& cameraPosition);
    float getDistanceToCamera() const { return m_distanceToCamera; }
    /// Mean of the vertex positions: the point distance sorting measures from.
    CoreUtils::BasicVector<3, float> const& getCenter() const { return m_center; }
    std::vector<VBO*> const& getVBOs() const { return m_vbos; }

    /// The two triangles (k, k+2, k+1) and (k, k+3, k+2) of every quad k of nbVertices vertices.
    static std::vector<unsigned short> makeQuadIndices(int nbVertices);

private:
    std::vector<VBO*> m_vbos;
    CoreUtils::BasicVector<3, float> m_center{0.0f, 0.0f, 0.0f};
    float m_distanceToCamera = 0.0f;
};
