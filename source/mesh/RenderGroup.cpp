/*
 * Takes quads sorted by material, uploads them to vertex buffers and draws those, with an optional
 * compressed copy on the side. The usual path is to create the quad table, fill it through the
 * material methods, then call finalize, after which the buffers alone serve drawing, bounds and
 * picking. The quad, compressed and buffer forms are made and dropped independently, and
 * assertions guard against making a quad or compressed form over an existing one. All groups share
 * s_counts, which createVBOsFrom raises and dropVBOs lowers.
 */
#include "RenderGroup.h"

#include "GroupOfQuadsByTexture.h"
#include "Material.h"
#include "MemoryPool.h"
#include "Utils.h"
#include "VBOGroup.h"

#include <sstream>

using Meshes3D::GroupOfQuads;

std::map<const Material*, int> RenderGroup::s_counts;

namespace {

// Materials are keyed by their shared identity, never by their contents.
const Material* keyOf(const Material& material) {
    // The identity is used here purely as a key, so two Material objects with the same id land in
    // the same table entry and the same count.
    return reinterpret_cast<const Material*>(material.getMaterialId());
}

} // namespace

RenderGroup::RenderGroup(MemoryPool* pool, bool createUncompressed) : m_pool(pool) {
    if (createUncompressed) {
        createEmptyUncompressed();
    }
}

RenderGroup::~RenderGroup() {
    dropUncompressed();
    dropCompressed();
    if (m_vboGroup != nullptr) {
        dropVBOs();
    }
}

void RenderGroup::createEmptyUncompressed() {
    Utils::assertion(m_uncompressed == nullptr);
    m_uncompressed = new GroupsOfQuadsByTexture();
}

GroupOfQuads* RenderGroup::getGroupOfQuadsFromMaterial(const Material& material) {
    Utils::assertion(m_uncompressed != nullptr);
    return m_uncompressed->getGroupOfQuadsFromTexture(keyOf(material), m_pool);
}

void RenderGroup::setGroupOfQuadsForMaterial(const Material& material, GroupOfQuads* group) {
    Utils::assertion(m_uncompressed != nullptr);
    m_uncompressed->set(keyOf(material), group);
}

void RenderGroup::addGroupOfQuadsForMaterial(const Material& material, GroupOfQuads* group) {
    Utils::assertion(m_uncompressed != nullptr);
    m_uncompressed->add(keyOf(material), group);
}

void RenderGroup::mergeWith(const RenderGroup& other) {
    if (m_pool != nullptr) {
        unsigned nbChunks = 0;
        unsigned sizeAllocated = 0;
        unsigned nbAlloc = 0;
        m_pool->getInfos(&nbChunks, &sizeAllocated, &nbAlloc);
        std::ostringstream line;
        line << "RenderGroup::mergeWith: nbChunks: " << nbChunks << ";sizeAllocated: " << sizeAllocated
             << ";nbAlloc: " << nbAlloc << "\n";
        Utils::print(line.str());
    }
    Utils::assertion(m_uncompressed != nullptr && other.m_uncompressed != nullptr);
    // Only this group's table is the target; the other group must still have its quads, so merging
    // has to come before its finalize.
    m_uncompressed->mergeWith(*other.m_uncompressed, m_pool);
}

CompressedGroupsOfQuadsByTexture* RenderGroup::createCompressedFromUncompressed() {
    Utils::assertion(m_compressed == nullptr);
    Utils::assertion(m_uncompressed != nullptr);
    // The quads stay in place beside the compressed copy, so memory is saved only once
    // dropUncompressed is called. The returned pointer still belongs to this group.
    m_compressed = m_uncompressed->getCompressed();
    return m_compressed;
}

GroupsOfQuadsByTexture* RenderGroup::createUncompressedFromCompressed() {
    Utils::assertion(m_uncompressed == nullptr);
    Utils::assertion(m_compressed != nullptr);
    m_uncompressed = m_compressed->getUncompressed();
    return m_uncompressed;
}

void RenderGroup::dropCompressed() {
    delete m_compressed;
    m_compressed = nullptr;
}

void RenderGroup::dropUncompressed() {
    delete m_uncompressed;
    m_uncompressed = nullptr;
}

void RenderGroup::createVBOs(bool pickable) {
    Utils::assertion(m_uncompressed != nullptr);
    // Simplifies the table in place before the upload, so quads kept after this call are the
    // simplified ones.
    m_uncompressed->simplify();
    createVBOsFrom(*m_uncompressed);
    if (!pickable) {
        m_vboGroup->removeFromPicking();
    }
}

// Uploads another group's quads into this group's buffers as they stand, without simplifying them.
// The material counts are recorded here, so this group's dropVBOs takes them back.
void RenderGroup::createVBOsFromOther(const RenderGroup& other) {
    Utils::assertion(other.m_uncompressed != nullptr);
    createVBOsFrom(*other.m_uncompressed);
}

void RenderGroup::createVBOsFrom(const GroupsOfQuadsByTexture& table) {
    // An existing buffer group is extended, not replaced, so a second call adds to what is already
    // uploaded.
    if (m_vboGroup == nullptr) {
        m_vboGroup = new VBOGroup();
    }
    for (const auto& [material, groups] : table.getData()) {
        // Counted once per table entry, not per quad group: six groups under one material add 1.
        // The matching entry in m_usedMaterials lets dropVBOs subtract exactly what was added,
        // even after repeated uploads.
        ++s_counts[material];
        m_usedMaterials.push_back(material);
        for (GroupOfQuads* group : groups) {
            if (group->getNbQuads() != 0) {
                m_vboGroup->insert(material, static_cast<int>(group->getNbQuads()), group->getData(0));
            }
        }
    }
}

void RenderGroup::finalize(bool pickable) {
    createVBOs(pickable);
    // From here on the quad methods fail their assertions until a new table is created.
    dropUncompressed();
}

void RenderGroup::dropVBOs() {
    delete m_vboGroup;
    m_vboGroup = nullptr;
    for (const Material* material : m_usedMaterials) {
        --s_counts[material];
    }
    m_usedMaterials.clear();
}

// Needs the buffers, like the two counters below, so it must come after an upload and before
// dropVBOs; getBounds instead accepts their absence.
void RenderGroup::draw(const CoreUtils::BasicVector<3, float>& cameraPosition, bool shadowed) const {
    m_vboGroup->draw(cameraPosition, shadowed);
}

int RenderGroup::getNbVBOs() const {
    return m_vboGroup->getNbVBOs();
}

int RenderGroup::getVertexCountSoFar() const {
    return m_vboGroup->getVertexCount();
}

bool RenderGroup::getBounds(CoreUtils::BasicVector<3, float>& min,
                            CoreUtils::BasicVector<3, float>& max) const {
    return m_vboGroup != nullptr && m_vboGroup->getBounds(min, max);
}

void RenderGroup::get3DPosFrom2D(const CoreUtils::BasicVector<2, int>& windowPosition,
                                 std::vector<CoreUtils::BasicVector<3, float>>& results) {
    // Appends one point and keeps what the caller's list already holds.
    results.push_back(m_vboGroup->get3DPosFrom2D(windowPosition));
}

void RenderGroup::removeFromPicking() {
    Utils::assertion(m_vboGroup != nullptr);
    m_vboGroup->removeFromPicking();
}

bool RenderGroup::isUsedMaterial(const Material* material) {
    // Looks up with find because operator[] would add an entry for each material asked about.
    // Counts that fell back to 0 stay in the map, hence the test for more than 0.
    const auto found = s_counts.find(material);
    return found != s_counts.end() && found->second > 0;
}
