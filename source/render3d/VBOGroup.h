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

    /// Picking on the group's own geometry, taken as drawn at the world origin (render groups
    /// are): the nearest point the ray from the camera through a point of the 2D drawing space
    /// (as Scene3D::get3DPosFrom2D takes it) meets, or (0, 0, 0) when it meets nothing.
    CoreUtils::BasicVector<3, float> get3DPosFrom2D(CoreUtils::BasicVector<2, int> const& virtualPos) const;
    /// The same, saying whether anything was met.
    bool pick(CoreUtils::BasicVector<2, int> const& virtualPos, CoreUtils::BasicVector<3, float>& hit) const;
    /// The distance along a ray (direction of length 1) to the nearest triangle, either side.
    bool intersectRay(CoreUtils::BasicVector<3, float> const& origin,
                      CoreUtils::BasicVector<3, float> const& direction, float& distance) const;
    /// Drops the copy of the triangles that picking keeps; the group is no longer picked.
    void removeFromPicking();
    bool isPickable() const { return m_pickable; }

    /// The box around every vertex inserted; false while the group is empty.
    bool getBounds(CoreUtils::BasicVector<3, float>& min, CoreUtils::BasicVector<3, float>& max) const;
    int getTriangleCount() const { return m_triangleCount; }

    /// True when b is nearer the camera than a: sorting with it puts the farthest first.
    static bool compareDistFarToNear(VBOWithTexture const* a, VBOWithTexture const* b);

private:
    void add(Material const* material, VBOWithTexture* entry);
    void grow(Meshes3D::BasicVertex const& v);
    // Whether the scene's culling keeps the group; counts its triangles when it does.
    bool keptByCulling() const;

    int m_vertexCount = 0;
    std::vector<VBOWithTexture*> m_opaqueVBOs;
    mutable std::vector<VBOWithTexture*> m_transparentVBOs;
    int m_triangleCount = 0;
    bool m_hasBounds = false;
    CoreUtils::BasicVector<3, float> m_min{0.0f, 0.0f, 0.0f};
    CoreUtils::BasicVector<3, float> m_max{0.0f, 0.0f, 0.0f};
    bool m_pickable = true;
    // Three corners a triangle, for picking.
    std::vector<CoreUtils::BasicVector<3, float>> m_pickTriangles;
};
