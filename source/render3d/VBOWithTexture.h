#pragma once

#include "BasicVector.h"

namespace Meshes3D {
struct BasicVertex;
struct BasicQuad;
} // namespace Meshes3D
class ImprovedVBO;
class Material;

/// Geometry in vertex buffers together with the material bound before drawing it. The material
/// stays the caller's and must outlive this object.
class VBOWithTexture {
public:
    /// Triangles: every three vertices make one.
    VBOWithTexture(int nbVertices, Meshes3D::BasicVertex const* vertices, Material const* material);
    VBOWithTexture(int nbQuads, Meshes3D::BasicQuad const* quads, Material const* material);
    ~VBOWithTexture();
    VBOWithTexture(VBOWithTexture const&) = delete;
    VBOWithTexture& operator=(VBOWithTexture const&) = delete;

    void draw(bool shadowed) const;
    void computeDistanceToCamera(CoreUtils::BasicVector<3, float> const& cameraPosition);
    float getDistanceToCamera() const;
    ImprovedVBO const& getImprovedVBO() const { return *m_vbo; }
    Material const* getMaterial() const { return m_material; }

private:
    ImprovedVBO* m_vbo;
    Material const* m_material;
};
