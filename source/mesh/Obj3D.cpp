/*
 * Turns pictures and sizes into textured boxes, spheres and squares held in vertex buffers, then
 * places and draws them in the engine's scene. A constructor loads or borrows its materials, makes
 * the geometry and uploads it; boxes and squares go through faceQuads and a RenderGroup, while the
 * sphere hands its vertices straight to a VBOGroup. Drawing starts in Obj3DAbstract::draw, which
 * sets the mode and transform and then calls the shape's drawNoPos. Culling reads the same buffers
 * through getVBOGroups and uses the same placement. The release methods free what was built, for
 * the destructors and for constructors that fail half way.
 */
#include "Obj3D.h"

#include "Camera.h"
#include "Cube3D.h"
#include "Engine.h"
#include "GroupOfQuads.h"
#include "Material.h"
#include "RenderGroup.h"
#include "Scene3D.h"
#include "Sphere3D.h"
#include "Utils.h"
#include "VBOGroup.h"

#include <algorithm>
#include <memory>

using CoreUtils::BasicVector;
using Meshes3D::Cube3D;
using Meshes3D::GroupOfQuads;

namespace Obj3D {

namespace {

using Vec3 = BasicVector<3, float>;

Scene3D* scene() {
    return Engine::instance()->getScene3DMgr();
}

// Every builder quad is white and textured with the whole image, on the ordinary heap.
GroupOfQuads* faceQuads(const Cube3D::FaceId* faces, int nbFaces, const Vec3& halfSize) {
    const Vec3 zero(0.0f, 0.0f, 0.0f);
    const Vec3 one(1.0f, 1.0f, 1.0f);
    const float white[4] = {Cube3D::COLOR_WHITE.x(), Cube3D::COLOR_WHITE.y(), Cube3D::COLOR_WHITE.z(),
                            Cube3D::COLOR_WHITE.w()};
    // The caller owns the returned group; the constructors here pass it on to a RenderGroup, which
    // takes it over.
    auto* group = new GroupOfQuads(nullptr);
    group->allocateMoreQuads(static_cast<unsigned>(nbFaces));
    for (int f = 0; f < nbFaces; ++f) {
        const Cube3D::FaceId face = faces[f];
        // getLast gives the quad to fill in and next moves past it, so next has to come after the
        // corners and the colour are written.
        Meshes3D::BasicQuad* quad = group->getLast();
        Cube3D::getVerticesAndTexCoordCubeFace(face, quad, zero, one, zero, one, halfSize, zero, false);
        quad->copyColorFrom(white);
        group->next();
    }
    return group;
}

void printLine(const char* text) {
    std::string line(text);
    line += "\n";
    Utils::print(line);
}

// The position in this array ties a face to its picture: buildFaces puts material i on
// ALL_FACES[i], so reordering the entries would move the pictures of every cuboid built with one
// material per face.
const Cube3D::FaceId ALL_FACES[6] = {Cube3D::FACE_TOP,  Cube3D::FACE_BOTTOM, Cube3D::FACE_FRONT,
                                     Cube3D::FACE_BACK, Cube3D::FACE_LEFT,   Cube3D::FACE_RIGHT};
// A named constant because faceQuads takes a pointer to its faces, and a bare enumerator has no
// address.
const Cube3D::FaceId TOP_FACE = Cube3D::FACE_TOP;

// No destructor runs for a constructor that throws (a picture that cannot be loaded), so what was
// made so far is released here, and an opened log level closed, before the error goes on.
template <typename Build, typename Release>
void buildOrRelease(bool logOpened, Build build, Release release) {
    try {
        build();
    } catch (...) {
        release();
        if (logOpened) {
            Utils::unindentLog();
        }
        // A bare throw passes on the original exception with its own type, not a copy cut down to
        // a base class.
        throw;
    }
}

} // namespace

void Drawable3DObject::drawBunchOfDrawable3DObjects(std::set<Drawable3DObject*> objects) {
    for (Drawable3DObject* object : objects) {
        object->draw();
    }
}

// Measures to m_position, not to the nearest surface: a cuboid of size 10 seen face on from 8
// units away gives 8, though its front face is only 3 away.
float Obj3DAbstract::distanceToCamera() const {
    return scene()->getCamera().getPosition().distanceTo(m_position);
}

// Joins the bounds of the object's buffer groups into one box in the object's own space and lets
// the scene test it with the placement that draw uses. Groups spanning x 0 to 1 and x 3 to 4 give
// a box from 0 to 4.
bool Obj3DAbstract::isVisibleByCamera() const {
    CoreUtils::BasicVector<3, float> min, max;
    bool any = false;
    for (const VBOGroup* group : getVBOGroups()) {
        CoreUtils::BasicVector<3, float> groupMin, groupMax;
        if (group == nullptr || !group->getBounds(groupMin, groupMax)) {
            continue;
        }
        // The first group with bounds seeds the box. Starting from a zero box instead would
        // stretch it to the origin even when no geometry lies there.
        min = any ? CoreUtils::BasicVector<3, float>(std::min(min.x(), groupMin.x()),
                                                     std::min(min.y(), groupMin.y()),
                                                     std::min(min.z(), groupMin.z()))
                  : groupMin;
        max = any ? CoreUtils::BasicVector<3, float>(std::max(max.x(), groupMax.x()),
                                                     std::max(max.y(), groupMax.y()),
                                                     std::max(max.z(), groupMax.z()))
                  : groupMax;
        any = true;
    }
    // Without any bounds the box was never filled in, so the test is skipped and the object counts
    // as not visible.
    return any && scene()->isPlacedBoxVisible(min, max, m_position, m_scale, m_angle);
}

void Obj3DAbstract::draw() const {
    Scene3D* scene3D = scene();
    const bool lit = m_useLighting && !m_noLighting;
    scene3D->set3DMode(lit);
    // The whole transform is kept, not just its translation: the translation is in camera space
    // while setPosition takes a world point, so the two only agree for a camera at the origin.
    scene3D->pushPosition();
    scene3D->setPositionAndScaleAndAngle(m_position, m_scale, m_angle);
    drawNoPos();
    scene3D->popPosition();
    // Undoes the lighting asked of set3DMode above, so that it does not carry over to whatever is
    // drawn next; an unlit object asked for none.
    if (lit) {
        scene3D->enableLighting(false);
    }
}

ObjCuboid::ObjCuboid(const char* textureFileName, const Vec3& size) {
    Utils::indentLog("Init ObjCuboid...");
    buildOrRelease(
        true,
        [&] {
            m_ownMaterials.push_back(new Material(textureFileName, false));
            m_renderGroup = new RenderGroup(nullptr, true);
            printLine("RenderGroup::setGroupOfQuadsForMaterial...");
            // All six quads form one group under the single material. faceQuads takes half
            // extents, so a size of (2, 4, 6) is passed as (1, 2, 3).
            m_renderGroup->setGroupOfQuadsForMaterial(*m_ownMaterials[0],
                                                      faceQuads(ALL_FACES, 6, size * 0.5f));
            printLine("RenderGroup::finalize...");
            m_renderGroup->finalize(true);
        },
        [this] { release(); });
    Utils::unindentLog("Init ObjCuboid done.");
}

ObjCuboid::ObjCuboid(const char** textureFileNames, const Vec3& size) {
    buildOrRelease(
        false,
        [&] {
            for (int face = 0; face < 6; ++face) {
                // Each material is stored as soon as it is loaded: if the fourth picture fails,
                // the first three are already in the list and release frees them.
                m_ownMaterials.push_back(new Material(textureFileNames[face], false));
            }
            // A vector of Material* does not convert to a vector of const Material*, so the
            // pointers are copied into a new one.
            buildFaces(std::vector<const Material*>(m_ownMaterials.begin(), m_ownMaterials.end()), size);
        },
        [this] { release(); });
}

ObjCuboid::ObjCuboid(const Material** materials, const Vec3& size) {
    // Reads exactly six pointers, so the array must hold at least that many. They go into
    // m_materials, which release leaves alone, and not into m_ownMaterials, whose entries it
    // deletes.
    m_materials.assign(materials, materials + 6);
    buildFaces(m_materials, size);
}

void ObjCuboid::buildFaces(const std::vector<const Material*>& faceMaterials, const Vec3& size) {
    m_renderGroup = new RenderGroup(nullptr, true);
    for (int face = 0; face < 6; ++face) {
        // Added rather than set, because several faces may share a material and each must keep its
        // own group under that key.
        m_renderGroup->addGroupOfQuadsForMaterial(*faceMaterials[face],
                                                  faceQuads(&ALL_FACES[face], 1, size * 0.5f));
    }
    m_renderGroup->finalize(true);
}

// Works on a half-built object too, since the render group pointer starts null and the list empty.
// The buffers go before the materials they draw with, and the resets leave nothing for a second
// call to free.
void ObjCuboid::release() {
    delete m_renderGroup;
    m_renderGroup = nullptr;
    for (Material* material : m_ownMaterials) {
        delete material;
    }
    m_ownMaterials.clear();
}

ObjCuboid::~ObjCuboid() {
    Utils::indentLog("Uninit ObjCuboid...");
    release();
    Utils::unindentLog("Uninit ObjCuboid done.");
}

std::vector<const VBOGroup*> ObjCuboid::getVBOGroups() const {
    return {m_renderGroup->getVBOGroup()};
}

void ObjCuboid::removeFromPicking() {
    m_renderGroup->removeFromPicking();
}

void ObjCuboid::drawNoPos() const {
    m_renderGroup->draw(scene()->getCamera().getPosition(), false);
}

ObjSphere::ObjSphere(const char* textureFileName, int nbDivisions) {
    Utils::indentLog("Init ObjSphere...");
    int count = 0;
    // The smart pointer frees the vertex array when the constructor ends, whether the upload
    // succeeds or throws. The radius is 1, so an even m_scale of 3 draws a sphere of radius 3.
    std::unique_ptr<Meshes3D::BasicVertex[]> vertices(
        Meshes3D::Sphere3D::getBasicVertices(nbDivisions, 1.0f, &count));
    buildOrRelease(
        true,
        [&] {
            m_material = new Material(textureFileName, false);
            m_vboGroup = new VBOGroup();
            m_vboGroup->insert(m_material, count, vertices.get());
        },
        [this] { release(); });
    Utils::unindentLog("Init ObjSphere done.");
}

void ObjSphere::release() {
    delete m_vboGroup;
    m_vboGroup = nullptr;
    delete m_material;
    m_material = nullptr;
}

ObjSphere::~ObjSphere() {
    Utils::indentLog("Uninit ObjSphere...");
    release();
    Utils::unindentLog("Uninit ObjSphere done.");
}

std::vector<const VBOGroup*> ObjSphere::getVBOGroups() const {
    return {m_vboGroup};
}

void ObjSphere::removeFromPicking() {
    m_vboGroup->removeFromPicking();
}

void ObjSphere::drawNoPos() const {
    m_vboGroup->draw(scene()->getCamera().getPosition(), false);
}

ObjFaceOrientedToTheTop::ObjFaceOrientedToTheTop(const char* textureFileName) {
    Utils::indentLog("Init ObjFaceOrientedToTheTop...");
    buildOrRelease(
        true,
        [&] {
            m_ownMaterials.push_back(new Material(textureFileName, false));
            m_renderGroup = new RenderGroup(nullptr, true);
            // Half extents of 1 put the top face one unit above the origin. The scale acts on that
            // height as well: an even m_scale of 3 gives a 6 x 6 square at height 3.
            m_renderGroup->setGroupOfQuadsForMaterial(*m_ownMaterials[0],
                                                      faceQuads(&TOP_FACE, 1, Vec3(1.0f)));
            m_renderGroup->finalize(true);
        },
        [this] { release(); });
    Utils::unindentLog("Init ObjFaceOrientedToTheTop done.");
}

void ObjFaceOrientedToTheTop::release() {
    delete m_renderGroup;
    m_renderGroup = nullptr;
    for (Material* material : m_ownMaterials) {
        delete material;
    }
    m_ownMaterials.clear();
}

ObjFaceOrientedToTheTop::~ObjFaceOrientedToTheTop() {
    Utils::indentLog("Uninit ObjFaceOrientedToTheTop...");
    release();
    Utils::unindentLog("Uninit ObjFaceOrientedToTheTop done.");
}

std::vector<const VBOGroup*> ObjFaceOrientedToTheTop::getVBOGroups() const {
    return {m_renderGroup->getVBOGroup()};
}

void ObjFaceOrientedToTheTop::removeFromPicking() {
    m_renderGroup->removeFromPicking();
}

void ObjFaceOrientedToTheTop::drawNoPos() const {
    m_renderGroup->draw(scene()->getCamera().getPosition(), false);
}

} // namespace Obj3D
