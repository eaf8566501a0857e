/*
 * Joins one vertex buffer to the material it is drawn with. Each constructor passes its input
 * through a check before the buffer is built from it, and draw binds the material first, so the
 * buffer renders with it. Distance requests go on to the buffer; the getter takes no camera
 * position, so computeDistanceToCamera comes first.
 */
#include "VBOWithTexture.h"

#include "BasicQuad.h"
#include "ImprovedVBO.h"
#include "Material.h"
#include "Utils.h"

namespace {

Meshes3D::BasicVertex const* checkedVertices(int count, Meshes3D::BasicVertex const* vertices) {
    Utils::assertion(vertices != nullptr && count > 0);
    return vertices;
}

Meshes3D::BasicVertex const* checkedQuadVertices(int count, Meshes3D::BasicQuad const* quads) {
    Utils::assertion(quads != nullptr && count > 0);
    static_assert(sizeof(Meshes3D::BasicQuad) == 4 * sizeof(Meshes3D::BasicVertex),
                  "a quad is four vertices in a row");
    // The first quad's vertices begin the whole run, since the quads lie back to back: 3 quads are
    // passed on as 12 vertices.
    return quads->vertices;
}

} // namespace

VBOWithTexture::VBOWithTexture(int nbVertices, Meshes3D::BasicVertex const* vertices,
                               Material const* material)
    : m_vbo(new ImprovedVBO(nbVertices, checkedVertices(nbVertices, vertices), false)), m_material(material) {
}

VBOWithTexture::VBOWithTexture(int nbQuads, Meshes3D::BasicQuad const* quads, Material const* material)
    : m_vbo(new ImprovedVBO(nbQuads * 4, checkedQuadVertices(nbQuads, quads), true)), m_material(material) {}

VBOWithTexture::~VBOWithTexture() {
    delete m_vbo;
}

void VBOWithTexture::draw(bool shadowed) const {
    m_material->setAsCurrentMaterial(shadowed);
    m_vbo->draw();
}

void VBOWithTexture::computeDistanceToCamera(CoreUtils::BasicVector<3, float> const& cameraPosition) {
    m_vbo->computeDistanceToCamera(cameraPosition);
}

float VBOWithTexture::getDistanceToCamera() const {
    return m_vbo->getDistanceToCamera();
}
