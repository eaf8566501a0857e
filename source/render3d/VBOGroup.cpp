#include "VBOGroup.h"

#include "BasicVertex.h"
#include "Material.h"
#include "Utils.h"
#include "VBOWithTexture.h"

#include <algorithm>

VBOGroup::~VBOGroup() {
    for (VBOWithTexture* entry : m_opaqueVBOs) {
        delete entry;
    }
    for (VBOWithTexture* entry : m_transparentVBOs) {
        delete entry;
    }
}

void VBOGroup::add(Material const* material, VBOWithTexture* entry) {
    if (material->containsTransparency()) {
        m_transparentVBOs.push_back(entry);
    } else {
        m_opaqueVBOs.push_back(entry);
    }
}

void VBOGroup::insert(Material const* material, int nbQuads, Meshes3D::BasicQuad const* quads) {
    Utils::assertion(quads != nullptr && nbQuads > 0);
    add(material, new VBOWithTexture(nbQuads, quads, material));
    m_vertexCount += nbQuads * 4;
    Utils::print("VBOGroup: added VBO from quads\n");
}

void VBOGroup::insert(Material const* material, int nbVertices, Meshes3D::BasicVertex const* vertices) {
    Utils::assertion(vertices != nullptr && nbVertices > 0);
    add(material, new VBOWithTexture(nbVertices, vertices, material));
    m_vertexCount += nbVertices;
    Utils::print("VBOGroup: added VBO from vertices\n");
}

bool VBOGroup::compareDistFarToNear(VBOWithTexture const* a, VBOWithTexture const* b) {
    return b->getDistanceToCamera() < a->getDistanceToCamera();
}

void VBOGroup::draw(CoreUtils::BasicVector<3, float> const& cameraPosition, bool shadowed) const {
    for (VBOWithTexture const* entry : m_opaqueVBOs) {
        entry->draw(shadowed);
    }
    for (VBOWithTexture* entry : m_transparentVBOs) {
        entry->computeDistanceToCamera(cameraPosition);
    }
    std::sort(m_transparentVBOs.begin(), m_transparentVBOs.end(), compareDistFarToNear);
    for (VBOWithTexture const* entry : m_transparentVBOs) {
        entry->draw(shadowed);
    }
}

void VBOGroup::drawBunchOfVBOGroups(CoreUtils::BasicVector<3, float> const& cameraPosition,
                                    std::vector<VBOGroup const*> const& groups) {
    std::vector<VBOWithTexture*> transparent;
    for (VBOGroup const* group : groups) {
        for (VBOWithTexture const* entry : group->m_opaqueVBOs) {
            entry->draw(false);
        }
    }
    for (VBOGroup const* group : groups) {
        for (VBOWithTexture* entry : group->m_transparentVBOs) {
            entry->computeDistanceToCamera(cameraPosition);
            transparent.push_back(entry);
        }
    }
    std::sort(transparent.begin(), transparent.end(), compareDistFarToNear);
    for (VBOWithTexture const* entry : transparent) {
        entry->draw(false);
    }
}
