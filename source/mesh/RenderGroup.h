#pragma once

#include "BasicVector.h"

#include <map>
#include <vector>

class CompressedGroupsOfQuadsByTexture;
class GroupsOfQuadsByTexture;
class Material;
class MemoryPool;
class VBOGroup;

namespace Meshes3D {
class GroupOfQuads;
}

/// One piece of static geometry in any of three forms: quads by material (to build or edit), a
/// compressed copy (to park), and vertex buffers (to draw). finalize uploads the quads and drops
/// them. The class also counts, per material, the live vertex buffers that draw with it.
class RenderGroup {
public:
    /// pool, when given, holds the quad buffers of merged groups; it is not owned.
    RenderGroup(MemoryPool* pool, bool createUncompressed);
    ~RenderGroup();

    RenderGroup(const RenderGroup&) = delete;
    RenderGroup& operator=(const RenderGroup&) = delete;

    void createEmptyUncompressed();
    Meshes3D::GroupOfQuads* getGroupOfQuadsFromMaterial(const Material& material);
    /// The quad form takes ownership of the group.
    void setGroupOfQuadsForMaterial(const Material& material, Meshes3D::GroupOfQuads* group);
    void addGroupOfQuadsForMaterial(const Material& material, Meshes3D::GroupOfQuads* group);
    void mergeWith(const RenderGroup& other);

    CompressedGroupsOfQuadsByTexture* createCompressedFromUncompressed();
    GroupsOfQuadsByTexture* createUncompressedFromCompressed();
    void dropCompressed();
    void dropUncompressed();

    void createVBOs(bool pickable);
    void createVBOsFromOther(const RenderGroup& other);
    void createVBOsFrom(const GroupsOfQuadsByTexture& table);
    void finalize(bool pickable);
    void dropVBOs();

    void draw(const CoreUtils::BasicVector<3, float>& cameraPosition, bool shadowed) const;
    VBOGroup* getVBOGroup() const { return m_vboGroup; }
    /// The box around the uploaded geometry (what culling tests); false without buffers or quads.
    bool getBounds(CoreUtils::BasicVector<3, float>& min, CoreUtils::BasicVector<3, float>& max) const;
    int getNbVBOs() const;
    int getVertexCountSoFar() const;
    void get3DPosFrom2D(const CoreUtils::BasicVector<2, int>& windowPosition,
                        std::vector<CoreUtils::BasicVector<3, float>>& results);
    void removeFromPicking();

    GroupsOfQuadsByTexture* getUncompressed() const { return m_uncompressed; }
    CompressedGroupsOfQuadsByTexture* getCompressed() const { return m_compressed; }

    /// Whether a live vertex buffer of any render group still draws with this material.
    static bool isUsedMaterial(const Material* material);

    static std::map<const Material*, int> s_counts;

private:
    GroupsOfQuadsByTexture* m_uncompressed = nullptr;
    CompressedGroupsOfQuadsByTexture* m_compressed = nullptr;
    VBOGroup* m_vboGroup = nullptr;
    std::vector<const Material*> m_usedMaterials;
    MemoryPool* m_pool = nullptr;
};
