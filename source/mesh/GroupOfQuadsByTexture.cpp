/*
 * Keeps quad groups per material in a map of owning pointer lists, and converts the whole table to
 * compressed buffers and back. Builders ask for a group and write into it while the table keeps
 * ownership, so the pointer is valid only until the table is destroyed or the material's groups
 * are replaced. Both conversions build a separate table and leave their source untouched, so the
 * two copies are freed independently.
 */
#include "GroupOfQuadsByTexture.h"

#include "Material.h"
#include "MemoryPool.h"
#include "Utils.h"

#include <sstream>

using Meshes3D::GroupOfQuads;

namespace {

void logPoolUse(const char* who, const MemoryPool& pool) {
    unsigned nbChunks = 0;
    unsigned sizeAllocated = 0;
    unsigned nbAlloc = 0;
    pool.getInfos(&nbChunks, &sizeAllocated, &nbAlloc);
    std::ostringstream line;
    line << who << ": nbChunks: " << nbChunks << ";sizeAllocated: " << sizeAllocated
         << ";nbAlloc: " << nbAlloc << "\n";
    Utils::print(line.str());
}

} // namespace

GroupsOfQuadsByTexture::~GroupsOfQuadsByTexture() {
    std::ostringstream line;
    line << "Delete GroupsOfQuadsByTexture (" << m_groups.size() << ")\n";
    Utils::print(line.str());
    for (auto& [material, groups] : m_groups) {
        deleteVect_(groups);
    }
    m_groups.clear();
}

GroupOfQuads* GroupsOfQuadsByTexture::getGroupOfQuadsFromTexture(const Material* material, MemoryPool* pool) {
    // Indexing creates an empty list for a material seen for the first time. The lists hold
    // pointers, so groups handed out earlier stay put when a list grows.
    GroupList& groups = m_groups[material];
    if (material->containsTransparency()) {
        groups.push_back(new GroupOfQuads(pool));
        return groups.back();
    }
    if (groups.empty()) {
        groups.push_back(new GroupOfQuads(pool));
    }
    return groups.front();
}

void GroupsOfQuadsByTexture::add(const Material* material, GroupOfQuads* group) {
    m_groups[material].push_back(group);
}

void GroupsOfQuadsByTexture::set(const Material* material, GroupOfQuads* group) {
    const auto found = m_groups.find(material);
    if (found != m_groups.end()) {
        // Pointers previously handed out for this material dangle after this. The emptied list
        // stays in the map and add refills it.
        deleteVect_(found->second);
    }
    add(material, group);
}

void GroupsOfQuadsByTexture::mergeWith(const GroupsOfQuadsByTexture& other, MemoryPool* pool) {
    for (const auto& [material, otherGroups] : other.m_groups) {
        GroupList& groups = m_groups[material];
        for (const GroupOfQuads* group : otherGroups) {
            // Two source groups of a transparent material become two new groups here; for an
            // opaque one both are appended to the last existing group, or to a single new one if
            // there was none.
            if (groups.empty() || material->containsTransparency()) {
                groups.push_back(new GroupOfQuads(pool));
            }
            GroupOfQuads* target = groups.back();
            target->mergeWith(*group);
            if (target->getNbQuads() != 0) {
                Utils::assertion(target->getData(0) != nullptr);
            }
        }
    }
    if (pool != nullptr) {
        logPoolUse("GroupsOfQuadsByTexture::mergeWith", *pool);
    }
}

CompressedGroupsOfQuadsByTexture* GroupsOfQuadsByTexture::getCompressed() const {
    auto* compressed = new CompressedGroupsOfQuadsByTexture();
    for (const auto& [material, groups] : m_groups) {
        for (const GroupOfQuads* group : groups) {
            // Empty groups are skipped, so a material that has only empty groups is absent from
            // the compressed table and from any table rebuilt from it.
            if (group->getNbQuads() != 0) {
                compressed->add(material, new CompressUtil::CompressedBuffer(group->getCompressedBuffer()));
            }
        }
    }
    return compressed;
}

void GroupsOfQuadsByTexture::deleteVect_(GroupList& list) {
    for (GroupOfQuads* group : list) {
        delete group;
    }
    list.clear();
}

CompressedGroupsOfQuadsByTexture::~CompressedGroupsOfQuadsByTexture() {
    for (auto& [material, buffers] : m_buffers) {
        for (CompressUtil::CompressedBuffer* buffer : buffers) {
            buffer->dropData();
            delete buffer;
        }
    }
    m_buffers.clear();
}

void CompressedGroupsOfQuadsByTexture::add(const Material* material, CompressUtil::CompressedBuffer* buffer) {
    m_buffers[material].push_back(buffer);
}

GroupsOfQuadsByTexture* CompressedGroupsOfQuadsByTexture::getUncompressed() const {
    auto* table = new GroupsOfQuadsByTexture();
    for (const auto& [material, buffers] : m_buffers) {
        for (const CompressUtil::CompressedBuffer* buffer : buffers) {
            // One group per buffer, in the same order, so a transparent material's objects stay
            // separate.
            table->add(material, new GroupOfQuads(*buffer));
        }
    }
    return table;
}
