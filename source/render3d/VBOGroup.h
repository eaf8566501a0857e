#pragma once

#include "BasicVector.h"

#include <vector>

namespace Meshes3D {
struct BasicVertex;
struct BasicQuad;
} // namespace Meshes3D
class Material;
class VBOWithTexture;

/// Vertex buffers by material: opaque ones drawn first, transparent ones after them from far to
/// near so that blending sees what lies behind. The materials stay the caller's.
class VBOGroup {
public:
    VBOGroup() = default;
    ~VBOGroup();
    VBOGroup(VBOGroup const&) = delete;
    VBOGroup& operator=(VBOGroup const&) = delete;

    void insert(Material const* material, int nbQuads, Meshes3D::BasicQuad const* quads);
    void insert(Material const* material, int nbVertices, Meshes3D::BasicVertex const* vertices);

    /// Reorders the transparent entries (far to near from cameraPosition) as it draws them.
    void draw(CoreUtils::BasicVector<3, float> const& cameraPosition, bool shadowed) const;
    /// The opaque entries of every group, then the transparent entries of all of them together,
    /// far to near, so transparent surfaces of different groups blend in the right order.
    static void drawBunchOfVBOGroups(CoreUtils::BasicVector<3, float> const& cameraPosition,
                                     std::vector<VBOGroup const*> const& groups);

    /// The opaque entries only.
    int getNbVBOs() const { return static_cast<int>(m_opaqueVBOs.size()); }
    int getVertexCount() const { return m_vertexCount; }
    std::vector<VBOWithTexture*> const& getOpaqueVBOs() const { return m_opaqueVBOs; }
    std::vector<VBOWithTexture*> const& getTransparentVBOs() const { return m_transparentVBOs; }

    /// Vertex buffers take no part in picking.
    CoreUtils::BasicVector<3, float> get3DPosFrom2D(CoreUtils::BasicVector<2, int> const&) const {
        return CoreUtils::BasicVector<3, float>(0.0f, 0.0f, 0.0f);
    }
    void removeFromPicking() {}

    /// True when b is nearer the camera than a: sorting with it puts the farthest first.
    static bool compareDistFarToNear(VBOWithTexture const* a, VBOWithTexture const* b);

private:
    void add(Material const* material, VBOWithTexture* entry);

    int m_vertexCount = 0;
    std::vector<VBOWithTexture*> m_opaqueVBOs;
    mutable std::vector<VBOWithTexture*> m_transparentVBOs;
};
