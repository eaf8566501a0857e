#pragma once

#include "CompressedBuffer.h"
#include "GroupOfQuads.h"

#include <map>
#include <vector>

class Material;
class MemoryPool;
class CompressedGroupsOfQuadsByTexture;

/// A mesh of several materials, kept as quad groups per material and iterated in material address
/// order. An opaque material keeps one group that grows; a transparent one keeps a group per
/// object, because transparent geometry is sorted and drawn object by object.
class GroupsOfQuadsByTexture {
public:
    using GroupList = std::vector<Meshes3D::GroupOfQuads*>;
    using GroupMap = std::map<const Material*, GroupList>;

    GroupsOfQuadsByTexture() = default;
    ~GroupsOfQuadsByTexture();

    GroupsOfQuadsByTexture(const GroupsOfQuadsByTexture&) = delete;
    GroupsOfQuadsByTexture& operator=(const GroupsOfQuadsByTexture&) = delete;

    /// The group a builder writes quads of this material into: always the same one for an opaque
    /// material, a fresh one per call for a transparent material.
    Meshes3D::GroupOfQuads* getGroupOfQuadsFromTexture(const Material* material, MemoryPool* pool);
    /// The table takes ownership of the group.
    void add(const Material* material, Meshes3D::GroupOfQuads* group);
    /// Deletes the material's groups, then adds this one.
    void set(const Material* material, Meshes3D::GroupOfQuads* group);
    /// Appends copies of other's quads, into new groups taken from pool; other is unchanged.
    void mergeWith(const GroupsOfQuadsByTexture& other, MemoryPool* pool);
    /// A compressed copy of the non-empty groups, owned by the caller.
    CompressedGroupsOfQuadsByTexture* getCompressed() const;
    /// Groups are uploaded as their builders left them; merging is the builders' call, since only
    /// they know the directions their quads were laid out in.
    void simplify() {}

    const GroupMap& getData() const { return m_groups; }

    static void deleteVect_(GroupList& list);

private:
    GroupMap m_groups;
};

/// The same table holding zlib-compressed copies of the groups, to park geometry cheaply.
class CompressedGroupsOfQuadsByTexture {
public:
    using BufferList = std::vector<CompressUtil::CompressedBuffer*>;
    using BufferMap = std::map<const Material*, BufferList>;

    CompressedGroupsOfQuadsByTexture() = default;
    ~CompressedGroupsOfQuadsByTexture();

    CompressedGroupsOfQuadsByTexture(const CompressedGroupsOfQuadsByTexture&) = delete;
    CompressedGroupsOfQuadsByTexture& operator=(const CompressedGroupsOfQuadsByTexture&) = delete;

    /// The table takes ownership of the record and of its bytes.
    void add(const Material* material, CompressUtil::CompressedBuffer* buffer);
    /// A new table of groups on the ordinary heap, owned by the caller.
    GroupsOfQuadsByTexture* getUncompressed() const;

    const BufferMap& getData() const { return m_buffers; }

private:
    BufferMap m_buffers;
};
