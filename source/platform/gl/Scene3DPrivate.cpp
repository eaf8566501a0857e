#include "Scene3DPrivate.h"

#include "AppSetup.h"
#include "Camera.h"
#include "GLExtension.h"
#include "HeadlessContext.h"
#include "MathUtils.h"
#include "OpenGLDraw.h"
#include "ReplayDrawing.h"
#include "Shader.h"
#include "Utils.h"

#include <GL/glew.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

namespace {

float const PI = 3.1415927f;
float const DIFFUSE[4] = {1.0f, 1.0f, 1.0f, 1.0f};
float const SPECULAR[4] = {1.0f, 1.0f, 1.0f, 1.0f};
float const AMBIENT[4] = {0.5f, 0.5f, 0.5f, 1.0f};
float const SHININESS = 20.0f;

// Side of the square given to the last startRenderToTexture, for the stopRenderToTexture after it.
int sizeRenderToTexture = 0;

std::string glText(GLenum name) {
    GLubyte const* text = glGetString(name);
    return text != nullptr ? std::string(reinterpret_cast<char const*>(text)) : std::string();
}

} // namespace

Scene3DPrivate::Scene3DPrivate() {
    m_quadric = gluNewQuadric();
    gluQuadricTexture(m_quadric, GL_TRUE);
    gluQuadricDrawStyle(m_quadric, GLU_FILL);
    gluQuadricOrientation(m_quadric, GLU_INSIDE);

    glMaterialfv(GL_FRONT, GL_DIFFUSE, DIFFUSE);
    glMaterialfv(GL_FRONT, GL_SPECULAR, SPECULAR);
    glMaterialfv(GL_FRONT, GL_AMBIENT, AMBIENT);
    glMaterialf(GL_FRONT, GL_SHININESS, SHININESS);
    glColorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
    glShadeModel(GL_SMOOTH);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, AMBIENT);

    for (int i = 0; i < NB_LIGHTS; ++i) {
        m_lightPositions[i] = CoreUtils::BasicVector<4, float>(0.0f, 0.0f, 0.0f, 1.0f);
        m_lightEnabled[i] = false;
        m_lightIntensity[i] = 1.0f;
        m_lightColor[i] = CoreUtils::BasicVector<3, float>(1.0f, 1.0f, 1.0f);
        m_lightRange[i] = 0.0f;
    }
    // The engine's lights are the eight every GL has (a browser's emulation cannot be asked for
    // GL_MAX_LIGHTS); no other light is ever switched on.
    for (int i = 0; i < NB_LIGHTS; ++i) {
        glDisable(static_cast<GLenum>(GL_LIGHT0 + i));
    }
    giveTextureZeroAWhiteTexel();

    GLenum const status = glewInit();
    // Off-screen, GLEW finds no GLX display after it has set up GL itself, which is all it is used for.
#ifdef GLEW_ERROR_NO_GLX_DISPLAY
    if (status != GLEW_OK && !(status == GLEW_ERROR_NO_GLX_DISPLAY && HeadlessContext::isOpen())) {
#else
    if (status != GLEW_OK) {
#endif
        Utils::dieErrorMessageToUser(reinterpret_cast<char const*>(glewGetErrorString(status)));
    }
    if (!GLExtension::isExtensionSupported("GL_EXT_multi_draw_arrays")) {
        Utils::dieErrorMessageToUser("Not supported: GL_EXT_multi_draw_arrays");
    }

    std::ostringstream log;
    log << "Vendor/renderer: " << glText(GL_VENDOR) << " - " << glText(GL_RENDERER) << "\n";
    Utils::print(log.str());
    log.str("");
    log << "OpenGL version: " << glText(GL_VERSION) << "\n";
    Utils::print(log.str());
    log.str("");
    if (areShadersSupported()) {
        log << "GLSL: " << glText(GL_SHADING_LANGUAGE_VERSION) << "\n";
    } else {
        log << "GLSL: No support for GLSL\n";
    }
    Utils::print(log.str());
    log.str("");
    log << "Supported extensions: " << glText(GL_EXTENSIONS) << "\n";
    // Some 8 000 characters that only a driver question needs.
    Utils::print(Utils::LogLevel::DEBUG, log.str());
}

void Scene3DPrivate::giveTextureZeroAWhiteTexel() {
    // Untextured drawing binds texture name 0, and the shader multiplies by what it samples there.
    // Without an image, some drivers (Mesa among them) sample a black stand-in; one white texel
    // makes the shader keep the vertex colour everywhere.
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
#ifdef __EMSCRIPTEN__
    glGenTextures(1, &m_whiteTexture);
#endif
    glBindTexture(GL_TEXTURE_2D, m_whiteTexture);
    unsigned char const white[4] = {255, 255, 255, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
}

Scene3DPrivate::~Scene3DPrivate() {
    gluDeleteQuadric(m_quadric);
    if (m_whiteTexture != 0) {
        glDeleteTextures(1, &m_whiteTexture);
    }
}

bool Scene3DPrivate::areShadersSupported() const {
    return glGetString(GL_SHADING_LANGUAGE_VERSION) != nullptr;
}

bool Scene3DPrivate::isLightingEnabled() const {
    return glIsEnabled(GL_LIGHTING) == GL_TRUE;
}

void Scene3DPrivate::set3DMode(Camera& camera) {
    CoreUtils::BasicVector<2, int> const size = AppSetup::instance()->getWindowCurrentRealSize();
    glViewport(0, 0, size.x(), size.y());

    glDisable(GL_LIGHTING);
    gluQuadricNormals(m_quadric, GLU_NONE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    setWireframeMode(false);

    AppSetup::instance()->set3DMode(camera.getFieldOfView(), camera.getMinViewDistance(),
                                    camera.getMaxViewDistance());

    float rotation[16];
    camera.getMatrix(rotation);
    glLoadIdentity();
    glMultMatrixf(rotation);
    CoreUtils::BasicVector<3, float> const& position = camera.getPosition();
    glTranslatef(-position.x(), -position.y(), -position.z());
    glGetFloatv(GL_MODELVIEW_MATRIX, m_cameraInfos);
    glGetFloatv(GL_PROJECTION_MATRIX, m_projection);

    updateLight();
    m_nbTrianglesDrawn = 0;
}

void Scene3DPrivate::set3DModeLookAtMode(CoreUtils::BasicVector<3, float> const& target, float distance,
                                         Camera& camera) {
    camera.setPosition(target);
    float const theta = 0.5f * PI + camera.getAngleX() * PI / 180.0f;
    float const phi = 0.5f * PI - camera.getAngleY() * PI / 180.0f;
    camera.move(CoreUtils::BasicVector<3, float>(distance * std::sin(theta) * std::cos(phi),
                                                 distance * std::cos(theta),
                                                 distance * std::sin(theta) * std::sin(phi)));
    set3DMode(camera);
}

void Scene3DPrivate::configurePointLight(int i, bool enabled,
                                         CoreUtils::BasicVector<3, float> const& position,
                                         CoreUtils::BasicVector<3, float> const& color, float range) {
    configureLight(i, enabled, position, m_lightIntensity[i]);
    m_lightColor[i] = color;
    m_lightRange[i] = range;
}

void Scene3DPrivate::setDirectionalLight(bool enabled, CoreUtils::BasicVector<3, float> const& direction,
                                         CoreUtils::BasicVector<3, float> const& color) {
    m_sunEnabled = enabled;
    m_sunDirection = direction;
    m_sunColor = color;
}

void Scene3DPrivate::setAmbientLight(float level, CoreUtils::BasicVector<3, float> const& color) {
    m_ambient = color * level;
    float const ambient[4] = {m_ambient.x(), m_ambient.y(), m_ambient.z(), 1.0f};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
}

namespace {

// The camera's transform of a world point (w = 1) or direction (w = 0).
void toEye(float const* m, float x, float y, float z, float w, float* out) {
    for (int r = 0; r < 3; ++r) {
        out[r] = m[r] * x + m[4 + r] * y + m[8 + r] * z + m[12 + r] * w;
    }
}

} // namespace

std::vector<ShaderLight> Scene3DPrivate::getShaderLights() const {
    std::vector<ShaderLight> lights;
    if (m_sunEnabled) {
        ShaderLight sun;
        // The program wants the way toward the light, so the travel direction is turned round.
        toEye(m_cameraInfos, -m_sunDirection.x(), -m_sunDirection.y(), -m_sunDirection.z(), 0.0f,
              sun.position);
        sun.position[3] = 0.0f;
        std::copy(m_sunColor.data(), m_sunColor.data() + 3, sun.color);
        lights.push_back(sun);
    }
    for (int i = 0; i < NB_LIGHTS; ++i) {
        if (!m_lightEnabled[i]) {
            continue;
        }
        ShaderLight light;
        CoreUtils::BasicVector<4, float> const& p = m_lightPositions[i];
        toEye(m_cameraInfos, p.x(), p.y(), p.z(), 1.0f, light.position);
        light.position[3] = 1.0f;
        for (int k = 0; k < 3; ++k) {
            light.color[k] = DIFFUSE[k] * m_lightColor[i][k];
            // The light's ambient colour times the material's.
            light.ambient[k] = AMBIENT[k] * AMBIENT[k] * m_lightColor[i][k];
        }
        bool const attenuated = m_lightIntensity[i] > 0.0f;
        light.attenuation[0] = 1.0f;
        light.attenuation[1] = attenuated ? 1.0f / m_lightIntensity[i] : 0.0f;
        light.attenuation[2] = attenuated ? 0.00005f : 0.0f;
        light.range = m_lightRange[i];
        lights.push_back(light);
    }
    return lights;
}

CoreUtils::BasicVector<3, float> Scene3DPrivate::getShaderAmbient() const {
    return m_ambient * AMBIENT[0];
}

void Scene3DPrivate::configureLight(int i, bool enabled, CoreUtils::BasicVector<3, float> const& position,
                                    float intensity) {
    m_lightPositions[i] = CoreUtils::BasicVector<4, float>(position.x(), position.y(), position.z(), 1.0f);
    m_lightIntensity[i] = intensity;
    if (enabled) {
        glEnable(GL_LIGHT0 + i);
    } else {
        glDisable(GL_LIGHT0 + i);
    }
    m_lightEnabled[i] = enabled;
}

void Scene3DPrivate::updateLight() {
    for (int i = 0; i < NB_LIGHTS; ++i) {
        if (!m_lightEnabled[i]) {
            continue;
        }
        GLenum const light = GL_LIGHT0 + i;
        glLightf(light, GL_CONSTANT_ATTENUATION, 1.0f);
        bool const attenuated = m_lightIntensity[i] > 0.0f;
        glLightf(light, GL_LINEAR_ATTENUATION, attenuated ? 1.0f / m_lightIntensity[i] : 0.0f);
        glLightf(light, GL_QUADRATIC_ATTENUATION, attenuated ? 0.00005f : 0.0f);
        // White lights get exactly the described colours; a coloured one scales them.
        float diffuse[4], specular[4], ambient[4];
        for (int k = 0; k < 4; ++k) {
            float const c = k < 3 ? m_lightColor[i][k] : 1.0f;
            diffuse[k] = DIFFUSE[k] * c;
            specular[k] = SPECULAR[k] * c;
            ambient[k] = AMBIENT[k] * c;
        }
        glLightfv(light, GL_DIFFUSE, diffuse);
        glLightfv(light, GL_SPECULAR, specular);
        glLightfv(light, GL_AMBIENT, ambient);
    }
    // Positions go last, through the camera transform already on the stack: they are world points.
    for (int i = 0; i < NB_LIGHTS; ++i) {
        if (m_lightEnabled[i]) {
            glLightfv(GL_LIGHT0 + i, GL_POSITION, m_lightPositions[i].data());
        }
    }
}

void Scene3DPrivate::pushPosition() {
    glPushMatrix();
}

void Scene3DPrivate::popPosition() {
    glPopMatrix();
}

void Scene3DPrivate::setPosition(CoreUtils::BasicVector<3, float> const& p) {
    glLoadIdentity();
    glLoadMatrixf(m_cameraInfos);
    glTranslatef(p.x(), p.y(), p.z());
}

void Scene3DPrivate::movePosition(CoreUtils::BasicVector<3, float> const& d) {
    glTranslatef(d.x(), d.y(), d.z());
}

void Scene3DPrivate::rotatePosition(float ax, float ay, float az) {
    glRotatef(ax, 1.0f, 0.0f, 0.0f);
    glRotatef(ay, 0.0f, 1.0f, 0.0f);
    glRotatef(az, 0.0f, 0.0f, 1.0f);
}

void Scene3DPrivate::scalePosition(float sx, float sy, float sz) {
    glScalef(sx, sy, sz);
}

CoreUtils::BasicVector<3, float> Scene3DPrivate::getPosition() const {
    float m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    return CoreUtils::BasicVector<3, float>(m[12], m[13], m[14]);
}

void Scene3DPrivate::startUntextured() {
    if (!m_untextured) {
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        m_textureBeforeUntextured = static_cast<unsigned>(bound);
        m_untextured = true;
    }
    glDisable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, m_whiteTexture);
}

void Scene3DPrivate::stopUntextured() {
    glEnable(GL_TEXTURE_2D);
    if (!m_untextured) {
        return;
    }
    m_untextured = false;
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    if (static_cast<unsigned>(bound) == m_whiteTexture) {
        glBindTexture(GL_TEXTURE_2D, m_textureBeforeUntextured);
    }
}

void Scene3DPrivate::setWireframeMode(bool on) {
    if (on) {
        glDisable(GL_CULL_FACE);
        startUntextured();
        glPolygonMode(GL_FRONT, GL_LINE);
        glPolygonMode(GL_BACK, GL_LINE);
    } else {
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        stopUntextured();
        glPolygonMode(GL_FRONT, GL_FILL);
        glPolygonMode(GL_BACK, GL_FILL);
    }
}

void Scene3DPrivate::setRenderOppositeFace(bool opposite) {
    glCullFace(opposite ? GL_FRONT : GL_BACK);
}

unsigned Scene3DPrivate::createAndBeginDrawList() {
    GLuint const id = glGenLists(1);
    glNewList(id, GL_COMPILE_AND_EXECUTE);
    return id;
}

void Scene3DPrivate::endDrawList() {
    glEndList();
}

void Scene3DPrivate::callDrawList(unsigned id) {
    glCallList(id);
}

void Scene3DPrivate::removeDrawList(unsigned id) {
    glDeleteLists(id, 1);
}

void Scene3DPrivate::startRenderToTexture(float, bool, int size, Camera& camera) {
    OpenGLDraw::clearScreen(CoreUtils::BasicVector<4, unsigned char>(0, 0, 0, 0));
    sizeRenderToTexture = size;
    glViewport(0, 0, size, size);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(camera.getFieldOfView(), 1.0, 0.1, m_maxVisibleDistance);
    glMatrixMode(GL_MODELVIEW);
    // A framebuffer object (off-screen, or a replay's unseen frame) reads its own colour buffer.
    if (!HeadlessContext::isOpen() && ReplayDrawing::isDrawingIntoWindow()) {
        glReadBuffer(GL_BACK_LEFT);
    }
}

void Scene3DPrivate::stopRenderToTexture(unsigned textureId) {
    glBindTexture(GL_TEXTURE_2D, textureId);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glFlush();
    ReplayDrawing::readingTheWindow([&] {
        glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 0, 0, sizeRenderToTexture, sizeRenderToTexture, 0);
    });
    CoreUtils::BasicVector<2, int> const size = AppSetup::instance()->getWindowVirtualSize();
    glViewport(0, 0, size.x(), size.y());
}

CoreUtils::BasicVector<2, int> Scene3DPrivate::get2DPosFrom3D(CoreUtils::BasicVector<3, float> const& p,
                                                              Camera const& camera) const {
    GLdouble modelview[16];
    GLdouble projection[16];
    GLint viewport[4];
    GLdouble wx = 0.0, wy = 0.0, wz = 0.0;
    glPushMatrix();
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    gluProject(p.x(), p.y(), p.z(), modelview, projection, viewport, &wx, &wy, &wz);
    glPopMatrix();

    // Only the horizontal direction decides: the point is in front when its bearing from the
    // camera is within a quarter turn of the camera's heading. Both bearings grow the same way
    // (toward -x for a positive yaw), and their difference is wrapped so headings near a half
    // turn compare correctly.
    CoreUtils::BasicVector<3, float> const d = camera.getPosition() - p;
    float const bearing = MathUtils::getAngleInPiRange(PI * 0.5f - std::atan2(d.z(), d.x()));
    float const heading = MathUtils::getAngleInPiRange(camera.getAngleY() * PI / 180.0f);
    if (std::fabs(MathUtils::getAngleInPiRange(bearing - heading)) < PI * 0.5f) {
        // The projection is in window pixels counted from the bottom; the answer is in what the 2D
        // drawing and the pointer use, so both axes go through the virtual screen's mapping.
        // The pixel holding the projection: its row from the top is height - 1 - floor(wy) (plain
        // height - wy would name the row below for every point not on a pixel border).
        AppSetup const& setup = *AppSetup::instance();
        int const height = setup.getWindowCurrentRealSize().y();
        return setup.convertRealPositionToVirtualPosition(CoreUtils::BasicVector<2, int>(
            static_cast<int>(std::floor(wx)), height - 1 - static_cast<int>(std::floor(wy))));
    }
    return CoreUtils::BasicVector<2, int>(-10000, -10000);
}
