/*
 * Joins the camera, the shader and the drawing state kept in Scene3DPrivate behind one interface.
 * Placement, shapes, culling and light settings are handed to m_private, while fog, lighting
 * switches and per-texture numbers go to m_shader. Lights cross from one to the other through
 * sendLightsToShader. A frame starts with set3DMode, which sets up the view before the shader is
 * given the camera values; changes made later in the frame call startUsing again, several of them
 * only if the shader is already in use.
 */
#include "Scene3D.h"

#include "AppSetup.h"
#include "FileUtil.h"
#include "Frustum.h"
#include "Scene3DPrivate.h"
#include "Shader.h"
#include "Utils.h"

#include <cmath>

using Vec3 = CoreUtils::BasicVector<3, float>;

// The order matters: Shader needs the support flag from m_private, the fog setters need m_shader,
// and setWireframeMode needs m_private.
Scene3D::Scene3D() {
    Utils::print("Initializing Scene3DMgr...\n");
    Utils::indentLog();
    m_private = new Scene3DPrivate();
    m_shader = new Shader(m_private->areShadersSupported());
    setFogMinDistance(0.0f);
    setFogMaxDistance(1000.0f);
    setWireframeMode(false);
    Utils::unindentLog();
    Utils::print("Initializing Scene3DMgr done.\n");
}

// Frees the two in the reverse of the order in which the constructor made them.
Scene3D::~Scene3D() {
    delete m_shader;
    delete m_private;
}

// Copies the lights and the ambient term from m_private into the shader. It does not call
// startUsing, so that the caller can set further values first.
void Scene3D::sendLightsToShader() {
    m_shader->setLights(m_private->getShaderLights(), m_private->getShaderAmbient());
}

// m_private takes the camera first, because getCameraInfos is read from it further down.
// startUsing comes last, after all the values of the frame have been handed over.
void Scene3D::set3DMode(bool lighting) {
    m_private->set3DMode(m_camera);
    sendLightsToShader();
    m_shader->enableLight(lighting);
    CoreUtils::BasicVector<2, int> const size = AppSetup::instance()->getWindowVirtualSize();
    // Both sides are cast before dividing: 1920 by 1080 must give 1.78, where integer division
    // would give 1.
    m_shader->setAspectRatio(static_cast<float>(size.x()) / static_cast<float>(size.y()));
    m_shader->injectCameraInfos(m_private->getCameraInfos());
    m_shader->startUsing();
}

// Differs from set3DMode in how m_private derives the view: from the target and the distance as
// well as m_camera. The camera values must therefore be read after that call.
void Scene3D::set3DModeLookAtMode(bool lighting, Vec3 const& target, float distance) {
    m_private->set3DModeLookAtMode(target, distance, m_camera);
    sendLightsToShader();
    m_shader->injectCameraInfos(m_private->getCameraInfos());
    m_shader->enableLight(lighting);
    m_shader->startUsing();
}

void Scene3D::enableLighting(bool enabled) {
    m_shader->enableLight(enabled);
    m_shader->startUsing();
}

// Each flag decides whether its number is passed on; a value whose flag is false is ignored and
// the shader keeps the earlier one. startUsing runs even if no flag is set.
void Scene3D::updateMiscShaderData(float d1, float d2, float d3, bool set1, bool set2, bool set3) {
    if (set1) {
        m_shader->injectMiscData1(d1);
    }
    if (set2) {
        m_shader->injectMiscData2(d2);
    }
    if (set3) {
        m_shader->injectMiscData3(d3);
    }
    m_shader->startUsing();
}

// The lookup uses the base name, so files of the same name in different directories share one
// number. A name that was not registered gives 0, which also clears the number left by the texture
// bound before.
void Scene3D::useUserDefinedTextureIdIfAvailable(std::string const& textureFile) {
    auto const found = m_userDefinedTextureIds.find(FileUtil::basename(textureFile));
    int const id = found != m_userDefinedTextureIds.end() ? found->second : 0;
    // Textures are bound often, so the shader is touched only when the number changes.
    if (id != m_shader->getCurrentlySelectedUserDefinedTextureId()) {
        m_shader->injectUserDefinedTextureId(id);
        // With the shader idle the number is only stored; calling startUsing here would switch the
        // shader on in the middle of other drawing.
        if (m_shader->isUsing()) {
            m_shader->startUsing();
        }
    }
}

// The name is used as the key unchanged, so it must already be a base name, or the lookup will not
// find it. Registering a name again replaces its number, which the shader receives at the next
// lookup for that texture.
void Scene3D::setUserDefinedTextureId(std::string const& textureBaseName, int id) {
    m_userDefinedTextureIds[textureBaseName] = id;
}

// Changes m_private only. The shader's copy is refreshed by sendLightsToShader, which updateLight
// and both ways of entering 3D mode run, so several lights can be set before one update.
void Scene3D::configureLight(int i, bool enabled, Vec3 const& position, float intensity) {
    m_private->configureLight(i, enabled, position, intensity);
}

// Call this after changing lights within a frame. m_private is brought up to date first, since the
// shader is then filled from it.
void Scene3D::updateLight() {
    m_private->updateLight();
    sendLightsToShader();
    if (m_shader->isUsing()) {
        m_shader->startUsing();
    }
}

// Like configureLight, this leaves the shader's copy alone until the lights are next sent; the
// same goes for the directional and ambient settings below.
void Scene3D::configurePointLight(int i, bool enabled, Vec3 const& position, Vec3 const& color, float range) {
    m_private->configurePointLight(i, enabled, position, color, range);
}

void Scene3D::setDirectionalLight(bool enabled, Vec3 const& direction, Vec3 const& color) {
    m_private->setDirectionalLight(enabled, direction, color);
}

void Scene3D::setAmbientLight(float level, Vec3 const& color) {
    m_private->setAmbientLight(level, color);
}

// Unlike the single setters, this also restarts a shader in use, so the new fog counts for what is
// drawn next. The fog colour is not touched.
void Scene3D::adjustFog(float minDistance, float maxDistance) {
    setFogMinDistance(minDistance);
    setFogMaxDistance(maxDistance);
    m_shader->setFogEnabled(true);
    if (m_shader->isUsing()) {
        m_shader->startUsing();
    }
}

void Scene3D::setFogDisable() {
    m_shader->setFogEnabled(false);
    if (m_shader->isUsing()) {
        m_shader->startUsing();
    }
}

bool Scene3D::isFogEnabled() const {
    return m_shader->isFogEnabled();
}

// Stores the value without calling startUsing, as do the other single fog setters.
void Scene3D::setFogMinDistance(float d) {
    m_shader->setFogMinDistance(d);
}

void Scene3D::setFogMaxDistance(float d) {
    m_shader->setFogMaxDistance(d);
}

void Scene3D::setFogColor(CoreUtils::BasicVector<4, unsigned char> const& c) {
    m_shader->setFogColor(c);
}

float Scene3D::getFogMinDistance() const {
    return m_shader->getFogMinDistance();
}

float Scene3D::getFogMaxDistance() const {
    return m_shader->getFogMaxDistance();
}

CoreUtils::BasicVector<4, unsigned char> const& Scene3D::getFogColor() const {
    return m_shader->getFogColor();
}

// Saves the current placement; pair it with popPosition, so that an object's moves do not carry
// over to the next one.
void Scene3D::pushPosition() {
    m_private->pushPosition();
}

void Scene3D::popPosition() {
    m_private->popPosition();
}

void Scene3D::setPosition(Vec3 const& p) {
    m_private->setPosition(p);
}

void Scene3D::movePosition(Vec3 const& d) {
    m_private->movePosition(d);
}

void Scene3D::rotatePosition(float ax, float ay, float az) {
    m_private->rotatePosition(ax, ay, az);
}

void Scene3D::scalePosition(float sx, float sy, float sz) {
    m_private->scalePosition(sx, sy, sz);
}

// setPosition must come first because it discards earlier moves. Scaling comes last so that, in
// OpenGL's matrix order, it acts on the vertices first: a scale of (2, 1, 1) stretches the object
// along its own x axis whatever the angles. Frustum::placement has to follow the same order, or
// isPlacedBoxVisible would test another box than the one drawn.
void Scene3D::setPositionAndScaleAndAngle(Vec3 const& position, Vec3 const& scale, Vec3 const& angles) {
    setPosition(position);
    rotatePosition(angles.x(), angles.y(), angles.z());
    scalePosition(scale.x(), scale.y(), scale.z());
}

Vec3 Scene3D::getPosition() const {
    return m_private->getPosition();
}

void Scene3D::setWireframeMode(bool on) {
    m_private->setWireframeMode(on);
}

void Scene3D::setRenderOppositeFace(bool opposite) {
    m_private->setRenderOppositeFace(opposite);
}

// The id returned is what callDrawList and removeDrawList take. The list stays open for recording
// until endDrawList.
unsigned Scene3D::createAndBeginDrawList() {
    return m_private->createAndBeginDrawList();
}

void Scene3D::endDrawList() {
    m_private->endDrawList();
}

void Scene3D::callDrawList(unsigned id) {
    m_private->callDrawList(id);
}

void Scene3D::removeDrawList(unsigned id) {
    m_private->removeDrawList(id);
}

// Enters 3D mode first, so the shader and lights are ready; m_private then gets the camera again
// for the square view.
void Scene3D::startRenderToTexture(float f, bool lighting, int size) {
    set3DMode(lighting);
    m_private->startRenderToTexture(f, lighting, size, m_camera);
}

void Scene3D::stopRenderToTexture(unsigned textureId) {
    m_private->stopRenderToTexture(textureId);
}

// Needs enableGet3DPosFrom2D(true) beforehand. The second argument is ignored.
Vec3 Scene3D::get3DPosFrom2D(CoreUtils::BasicVector<2, int> const& virtualPos, void const*) {
    if (!m_get3DPosFrom2DEnabled) {
        Utils::dieErrorMessageToUser(
            "You must call enableGet3DPosFrom2D(true) before calling get3DPosFrom2D");
    }
    // Unprojecting needs the perspective and camera transform, which 2D drawing may have replaced;
    // lighting plays no part in it.
    set3DMode(false);
    Vec3 const point = m_private->unprojectVirtualPosition(virtualPos);
    AppSetup::instance()->set2DMode();
    return point;
}

// Works from m_camera alone without entering 3D mode, so unlike get3DPosFrom2D it needs no
// enabling and can be called in the middle of drawing.
void Scene3D::get3DRayFrom2D(CoreUtils::BasicVector<2, int> const& virtualPos, Vec3& origin,
                             Vec3& direction) const {
    m_private->rayFromVirtualPosition(virtualPos, m_camera, origin, direction);
}

// VBOGroup reports its triangles here once a group has passed culling.
void Scene3D::addTrianglesDrawn(int n) {
    m_private->addTrianglesDrawn(n);
}

void Scene3D::setCullingEnabled(bool enabled) {
    m_private->setCullingEnabled(enabled);
}

bool Scene3D::isCullingEnabled() const {
    return m_private->isCullingEnabled();
}

// The box is taken in the current placement, so place the object before asking.
bool Scene3D::isBoxVisible(Vec3 const& min, Vec3 const& max) const {
    return m_private->isBoxVisible(min, max);
}

// Computes the placement matrix itself instead of using the current one, so an object can be
// tested before it is placed.
bool Scene3D::isPlacedBoxVisible(Vec3 const& min, Vec3 const& max, Vec3 const& position, Vec3 const& scale,
                                 Vec3 const& angles) const {
    float placement[16];
    Frustum::placement(position, scale, angles, placement);
    return m_private->isWorldBoxVisible(min, max, placement);
}

std::vector<Vec3> Scene3D::getAll3DPosFrom2D(CoreUtils::BasicVector<2, int> const&) {
    Utils::assertion(false);
    return {};
}

CoreUtils::BasicVector<2, int> Scene3D::get2DPosFrom3D(Vec3 const& p) const {
    return m_private->get2DPosFrom3D(p, m_camera);
}

// Example: a vertical angle of 90 degrees at aspect 2 gives tan(45) * 2 = 2, whose arctangent is
// 63.4 degrees, so the result is about 126.9. A square window gives back the vertical angle.
float Scene3D::getHorizontalFOV() const {
    // The perspective keeps the tangents in proportion, not the angles: scaling the angle by the
    // aspect overstates a wide view (124 instead of about 102 degrees for 70 at 16:9).
    CoreUtils::BasicVector<2, int> const size = AppSetup::instance()->getWindowVirtualSize();
    double const aspect = static_cast<double>(size.x()) / static_cast<double>(size.y());
    double const halfVertical = m_camera.getFieldOfView() * 0.5 * M_PI / 180.0;
    return static_cast<float>(2.0 * std::atan(std::tan(halfVertical) * aspect) * 180.0 / M_PI);
}

void Scene3D::setMaxVisibleDistance(float d) {
    m_private->setMaxVisibleDistance(d);
}

float Scene3D::getMaxVisibleDistance() const {
    return m_private->getMaxVisibleDistance();
}

int Scene3D::getNbTrianglesDrawn() const {
    return m_private->getNbTrianglesDrawn();
}

void Scene3D::updateCameraSyncronisedWith2D(CoreUtils::BasicVector<2, int> const&) {
    Utils::assertion(false);
}

void Scene3D::drawCube(Vec3 const& size, unsigned const* textures, Vec3 const& texRepeat, bool inside) {
    m_private->drawCube(size, textures, texRepeat, inside);
}

void Scene3D::drawCube2(Vec3 const& size, unsigned const* textures, Vec3 const& texRepeat, bool inside,
                        bool sharpAlpha) {
    m_private->drawCube2(size, textures, texRepeat, inside, sharpAlpha);
}

// Adds what m_private is not holding: the horizontal view angle, the camera and the far fog
// distance. That distance is passed whether fog is on or off.
bool Scene3D::drawCubeFace(Vec3 const& size, unsigned texture, Vec3 const& texRepeat, int face,
                           Vec3 const& position, bool unused) {
    return m_private->drawCubeFace(size, texture, texRepeat, face, position, unused, getHorizontalFOV(),
                                   m_camera, getFogMaxDistance());
}

// Both pointers are outputs: the caller owns the arrays and must make them large enough.
void Scene3D::getVerticesAndTexCoordCube(Vec3* vertices, CoreUtils::BasicVector<2, float>* texCoords,
                                         Vec3 const& texMin1, Vec3 const& texMax1, Vec3 const& texMin2,
                                         Vec3 const& texMax2, Vec3 const& halfSize, bool randomTexOffset) {
    m_private->getVerticesAndTexCoordCube(vertices, texCoords, texMin1, texMax1, texMin2, texMax2, halfSize,
                                          randomTexOffset);
}

void Scene3D::drawPlane(CoreUtils::BasicVector<2, float> const& size, int texture,
                        CoreUtils::BasicVector<2, float> const& texRepeat, Vec3 const& angles, bool flipped) {
    m_private->drawPlane(size, texture, texRepeat, angles, flipped);
}

void Scene3D::drawQuad(CoreUtils::BasicVector<2, float> const& size, Vec3 const* corners, unsigned texture,
                       CoreUtils::BasicVector<2, float> const& texRepeat) {
    m_private->drawQuad(size, corners, texture, texRepeat);
}

void Scene3D::drawCube5FacesWithIntPos(unsigned mainTexture, unsigned topTexture, unsigned bottomTexture,
                                       BoundingBoxes::AdvancedBox const& box, int halfDepth,
                                       bool withNormals) {
    m_private->drawCube5FacesWithIntPos(mainTexture, topTexture, bottomTexture, box, halfDepth, withNormals);
}

void Scene3D::drawFaceWithIntPos(unsigned texture, BoundingBoxes::AdvancedBox const& box, bool flipX,
                                 bool flipY) {
    m_private->drawFaceWithIntPos(texture, box, flipX, flipY);
}

void Scene3D::drawCylinder(unsigned texture, float radius, float height, int slices, int stacks) {
    m_private->drawCylinder(texture, radius, height, slices, stacks);
}

void Scene3D::drawCylinderWithIntPos(unsigned texture, CoreUtils::BasicVector<2, int> const& position,
                                     float angle, float radius, float height, int slices, int stacks) {
    m_private->drawCylinderWithIntPos(texture, position, angle, radius, height, slices, stacks);
}

void Scene3D::draw3DSegment(Vec3 const& a, Vec3 const& b) {
    m_private->draw3DSegment(a, b);
}

// Opens a batch with one texture: call drawTriangles_requireStartDrawing as often as needed, then
// stopDrawingTriangles.
void Scene3D::startDrawingTriangles(int texture) {
    m_private->startDrawingTriangles(texture);
}

void Scene3D::stopDrawingTriangles() {
    m_private->stopDrawingTriangles();
}

// Takes its own texture, so it is the call to use outside a batch.
void Scene3D::drawTriangles(std::vector<Vec3> const& points, int texture, float scale) {
    m_private->drawTriangles(points, texture, scale);
}

// Has no texture argument, because the one given to startDrawingTriangles applies.
void Scene3D::drawTriangles_requireStartDrawing(std::vector<Vec3> const& points, float scale) {
    m_private->drawTriangles_requireStartDrawing(points, scale);
}
