/*
 * Turns an OBJ model into one VBOGroup with a vertex buffer for each part, and owns both the group
 * and the materials its buffers use. ModelFile::load first fills plain vertex data, then the
 * constructor builds materials and buffers from it. Later drawing and picking calls go straight to
 * the group.
 */
#include "ObjModel.h"

#include "Engine.h"
#include "Material.h"
#include "ModelFile.h"
#include "Scene3D.h"
#include "Utils.h"
#include "VBOGroup.h"

namespace Obj3D {

ObjModel::ObjModel(std::string const& path, TextureSampling const& sampling) {
    Utils::indentLog(("Init ObjModel " + path + "...").c_str());
    ModelFile::Model model;
    std::string error;
    if (!ModelFile::load(path, model, error)) {
        Utils::unindentLog("Init ObjModel failed.");
        Utils::dieErrorMessageToUser(error);
    }
    try {
        m_vboGroup = new VBOGroup();
        for (ModelFile::Part const& part : model.parts) {
            Material* material = nullptr;
            if (part.textureFile.empty()) {
                // The colour is in the vertices; the texture only has to leave it as it is.
                material = new Material();
                // Stored before it is configured, so that release() can free it if loading the
                // texture throws.
                m_materials.push_back(material);
                material->setColor(CoreUtils::BasicVector<4, float>(1.0f, 1.0f, 1.0f, 1.0f));
                material->loadTextureFromMaterialColor(false);
            } else {
                material = new Material(part.textureFile, false, sampling);
                m_materials.push_back(material);
            }
            m_vboGroup->insert(material, static_cast<int>(part.vertices.size()), part.vertices.data());
        }
    } catch (...) {
        // The destructor does not run when a constructor throws, so the half-built group and its
        // materials are freed here.
        release();
        Utils::unindentLog("Init ObjModel failed.");
        throw;
    }
    m_triangleCount = model.triangleCount();
    Utils::unindentLog("Init ObjModel done.");
}

ObjModel::~ObjModel() {
    release();
}

void ObjModel::release() {
    // The group goes before the materials its buffers were created with.
    delete m_vboGroup;
    m_vboGroup = nullptr;
    for (Material* material : m_materials) {
        delete material;
    }
    m_materials.clear();
}

std::vector<const VBOGroup*> ObjModel::getVBOGroups() const {
    return {m_vboGroup};
}

void ObjModel::removeFromPicking() {
    m_vboGroup->removeFromPicking();
}

void ObjModel::drawNoPos() const {
    m_vboGroup->draw(Engine::instance()->getScene3DMgr()->getCamera().getPosition(), false);
}

} // namespace Obj3D
