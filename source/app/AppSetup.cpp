/*
 * Keeps the mapping between the window's pixels and the game's fixed drawing space, and passes
 * window requests on to the OpenGL object. A resize computes a scale and a corner and stores them
 * in that object; the projection size, the border bars and the position conversions all read them
 * back from there. m_infos holds the sizes and settings, and m_isVirtualScreenActive records
 * whether the mapping differs from the identity. init must run before anything that touches the
 * window or the mapping, because m_openGL is null until then.
 */
#include "AppSetup.h"
#include "Shader.h"

#include "Engine.h"
#include "Font.h"
#include "HeadlessContext.h"
#include "OpenGL.h"
#include "ResolutionChanger.h"
#include "Scene2D.h"
#include "Utils.h"

#include <cmath>
#include <cstdint>
#include <optional>

using CoreUtils::BasicVector;

AppSetup* AppSetup::s_instance = nullptr;

AppSetup::AppSetup(const AppSetupInfos& infos)
    : m_infos(infos), m_isVirtualScreenActive(infos.useVirtualScreen) {
    // One instance at a time: the destructor clears s_instance, so a new one may follow only after
    // the old one is gone.
    Utils::assertion(s_instance == nullptr);
    s_instance = this;
}

AppSetup::~AppSetup() {
    delete m_openGL;
    s_instance = nullptr;
}

void AppSetup::init() {
    // Off-screen there is no screen whose mode could change.
    if (m_infos.changeScreenResolution && !HeadlessContext::wanted() &&
        !ResolutionChanger::changeResolution(m_infos.windowSize.x(), m_infos.windowSize.y())) {
        Utils::dieErrorMessageToUser("Could not change resolution");
    }
    m_openGL = new OpenGL(m_infos.windowTitle.c_str(), m_infos.windowSize, m_infos.fullscreen,
                          m_infos.useVirtualScreen);
    // Space 12 pixels wide, 2 columns of spacing taken off each glyph's advance.
    Font::setDefaultFont(new Font(m_infos.defaultFontFile, 1.0f, 12, 2));
}

void AppSetup::deinit() {
    delete m_openGL;
    // Cleared so that the destructor's delete does nothing after a deinit; without a deinit, the
    // destructor still frees the object.
    m_openGL = nullptr;
    Font::deleteDefaultFont();
}

void AppSetup::setWindowTitle(const std::string& title) {
    // Like the two setters below, this stores the value as well as forwarding it, so that the
    // getters report the current state and not the one given at start.
    m_infos.windowTitle = title;
    m_openGL->setTitle(title.c_str());
}

void AppSetup::setFullscreen(bool fullscreen) {
    m_infos.fullscreen = fullscreen;
    m_openGL->setFullscreen(fullscreen);
}

void AppSetup::setCursorVisible(bool visible) {
    m_isCursorVisible = visible;
    m_openGL->setCursorVisible(visible);
}

// Chooses the scale for the new window size. With 800x600 points in a 1600x900 window, rx is 2 and
// ry is 1.5; the window is the wider shape, so both axes take 1.5 and the corner is ((1600 - 1200)
// / 2, 0) = (200, 0). A window of exactly the virtual size takes the last branch, where the
// mapping is the identity.
void AppSetup::onResizeWindow(const BasicVector<2, int>& size) {
    m_infos.windowSize = size;
    const BasicVector<2, int>& virtualSize = m_infos.virtualScreenSize;
    if (m_infos.useVirtualScreen && (size.x() != virtualSize.x() || size.y() != virtualSize.y())) {
        const float realX = static_cast<float>(size.x());
        const float realY = static_cast<float>(size.y());
        const float virtualX = static_cast<float>(virtualSize.x());
        const float virtualY = static_cast<float>(virtualSize.y());
        const float rx = realX / virtualX;
        const float ry = realY / virtualY;
        BasicVector<2, float> pixelPerPoint(rx, ry);
        BasicVector<2, int> corner(0, 0);
        if (m_infos.stretchVirtualScreen) {
            // Both scales kept as they are.
        } else if (realX / realY > virtualX / virtualY) {
            // The height is the limit here: the larger rx would push the sides of the virtual
            // screen out of the window.
            pixelPerPoint = BasicVector<2, float>(ry, ry);
            corner = BasicVector<2, int>(
                static_cast<int>(std::trunc((double(realX) - double(virtualX) * double(ry)) / 2.0)), 0);
        } else {
            // The width is the limit here, or the shapes are equal, in which case the corner comes
            // out as 0.
            pixelPerPoint = BasicVector<2, float>(rx, rx);
            corner = BasicVector<2, int>(
                0, static_cast<int>(std::trunc((double(realY) - double(virtualY) * double(rx)) / 2.0)));
        }
        setPixelPerPointLowLevel(pixelPerPoint, corner);
    } else {
        setPixelPerPointLowLevel(BasicVector<2, float>(1.0f, 1.0f), BasicVector<2, int>(0, 0));
        m_openGL->setRealWindowSize(size);
        m_openGL->set2DMode();
    }
    // Must follow the mapping calls above, because it reads the scale and corner back from
    // m_openGL.
    updateVirtualScreenActive();
}

void AppSetup::setPixelPerPoint(const BasicVector<2, float>& pixelPerPoint, const BasicVector<2, int>& corner,
                                const BasicVector<2, int>& virtualSize) {
    // The new virtual size outlives this mapping: the next onResizeWindow computes its own scale
    // from it and replaces the one given here.
    m_infos.virtualScreenSize = virtualSize;
    setPixelPerPointLowLevel(pixelPerPoint, corner);
    updateVirtualScreenActive();
}

// Leaves m_isVirtualScreenActive alone, so drawBorderBars can switch to the identity and back
// without changing what the game is told about its drawing space.
void AppSetup::setPixelPerPointLowLevel(const BasicVector<2, float>& pixelPerPoint,
                                        const BasicVector<2, int>& corner) {
    m_openGL->setPixelPerPoint(m_infos.windowSize, pixelPerPoint, corner);
}

void AppSetup::updateVirtualScreenActive() {
    const BasicVector<2, float> pixelPerPoint = getPixelPerPoint();
    const BasicVector<2, int> corner = getVirtualTopLeftCornerInWindow();
    // Exact float comparison works because the identity is set with the literal 1.0f.
    m_isVirtualScreenActive =
        pixelPerPoint.x() != 1.0f || pixelPerPoint.y() != 1.0f || corner.x() != 0 || corner.y() != 0;
}

BasicVector<2, float> AppSetup::getPixelPerPoint() const {
    return m_openGL->getPixelPerPoint();
}

BasicVector<2, int> AppSetup::getVirtualTopLeftCornerInWindow() const {
    return m_openGL->getTopLeftCornerInWindow();
}

BasicVector<2, int> AppSetup::getSizeOrtho2DWindow() const {
    const BasicVector<2, float> pixelPerPoint = getPixelPerPoint();
    // With bars this exceeds the virtual size along one axis: 1600x900 at 1.5 gives 1066x600 for a
    // virtual 800x600. drawBorderBars and barScale use that excess to tell where the bars are.
    return BasicVector<2, int>(
        static_cast<int>(std::trunc(static_cast<float>(m_infos.windowSize.x()) / pixelPerPoint.x())),
        static_cast<int>(std::trunc(static_cast<float>(m_infos.windowSize.y()) / pixelPerPoint.y())));
}

BasicVector<2, int> AppSetup::getWindowVirtualSize() const {
    return m_isVirtualScreenActive ? m_infos.virtualScreenSize : m_infos.windowSize;
}

BasicVector<2, int> AppSetup::getWindowCurrentRealSize() const {
    return m_infos.windowSize;
}

BasicVector<2, int> AppSetup::getWindowRealSize() const {
    return OpenGL::getWindowRealSize();
}

void AppSetup::set2DMode() {
    // Programs that draw only in 2D never build the 3D scene's shader.
    if (Shader* shader = Shader::instance()) {
        shader->stopUsing();
    }
    m_openGL->set2DMode();
}

void AppSetup::set3DMode(float fovY, float zNear, float zFar) {
    m_openGL->set3DMode(fovY, zNear, zFar);
}

void AppSetup::manageRender() {
    if (m_isVirtualScreenActive) {
        // Drawn after the game's own picture, so the bars paint over whatever it left outside the
        // virtual screen, and before the call below, which ends the frame.
        drawBorderBars();
    }
    m_openGL->manageOpenGL(m_infos.windowSize);
}

void AppSetup::drawBorderBars() {
    // All three values are read before the switch to the identity, which would overwrite the scale
    // and corner and make the projection size equal to the window size.
    const BasicVector<2, int> corner = getVirtualTopLeftCornerInWindow();
    const BasicVector<2, float> pixelPerPoint = getPixelPerPoint();
    const BasicVector<2, int> ortho = getSizeOrtho2DWindow();
    // Bars are drawn in window pixels, so the mapping is the identity while they are.
    setPixelPerPointLowLevel(BasicVector<2, float>(1.0f, 1.0f), BasicVector<2, int>(0, 0));
    const BasicVector<4, unsigned char>& colour = m_infos.borderColor;
    const BasicVector<2, int>& window = m_infos.windowSize;
    Scene2D* scene = Engine::instance() != nullptr ? Engine::instance()->getScene2DMgr() : nullptr;
    if (colour.a() != 0 && scene != nullptr) {
        // Bars at the left and right: with a corner of 200 in a 1600 pixel window they cover x
        // from 0 to 200 and from 1400 to 1600. A stretched screen has no excess on either axis and
        // gets no bars.
        if (m_infos.virtualScreenSize.x() < ortho.x()) {
            scene->drawRectangle({0, 0}, {corner.x(), window.y()}, colour, true);
            scene->drawRectangle({window.x() - corner.x(), 0}, {window.x(), window.y()}, colour, true);
        } else if (m_infos.virtualScreenSize.y() < ortho.y()) {
            scene->drawRectangle({0, 0}, {window.x(), corner.y()}, colour, true);
            scene->drawRectangle({0, window.y() - corner.y()}, {window.x(), window.y()}, colour, true);
        }
    }
    // Restored even when nothing was drawn, since the next frame and the position conversions
    // depend on this mapping.
    setPixelPerPointLowLevel(pixelPerPoint, corner);
}

std::optional<float> AppSetup::barScale() const {
    const BasicVector<2, int> ortho = getSizeOrtho2DWindow();
    const BasicVector<2, int>& virtualSize = m_infos.virtualScreenSize;
    const BasicVector<2, int>& windowSize = m_infos.windowSize;
    if (virtualSize.x() < ortho.x()) {
        // The axis without bars gives the scale, since there the virtual screen spans the whole
        // window: 600 points over 900 pixels is about 0.667 points per pixel.
        return static_cast<float>(virtualSize.y()) / static_cast<float>(windowSize.y());
    }
    if (virtualSize.y() < ortho.y()) {
        return static_cast<float>(virtualSize.x()) / static_cast<float>(windowSize.x());
    }
    return std::nullopt;
}

BasicVector<2, int> AppSetup::convertRealPositionToVirtualPosition(const BasicVector<2, int>& p) const {
    if (!m_isVirtualScreenActive) {
        return p;
    }
    const BasicVector<2, int>& virtualSize = m_infos.virtualScreenSize;
    const BasicVector<2, int>& windowSize = m_infos.windowSize;
    const std::optional<float> scale = barScale();
    // Without bars each axis has its own ratio and the corner is 0: stretching 800 points over
    // 1600 pixels sends pixel 500 to point 250.
    if (!scale) {
        // 64-bit so that no window pixel can overflow the product.
        return BasicVector<2, int>(static_cast<int>(int64_t(p.x()) * virtualSize.x() / windowSize.x()),
                                   static_cast<int>(int64_t(p.y()) * virtualSize.y() / windowSize.y()));
    }
    const BasicVector<2, int> corner = getVirtualTopLeftCornerInWindow();
    // The corner is in window pixels, so it comes off before scaling: with a corner of (200, 0)
    // and a scale of 2/3, pixel (500, 300) becomes point (200, 200). Nothing is clamped, so a
    // pixel on the left bar gives a negative x.
    return BasicVector<2, int>(static_cast<int>(std::trunc(double(p.x() - corner.x()) * double(*scale))),
                               static_cast<int>(std::trunc(double(p.y() - corner.y()) * double(*scale))));
}

BasicVector<2, int> AppSetup::convertVirtualPositionToRealPosition(const BasicVector<2, int>& p) const {
    if (!m_isVirtualScreenActive) {
        return p;
    }
    const BasicVector<2, int>& virtualSize = m_infos.virtualScreenSize;
    const BasicVector<2, int>& windowSize = m_infos.windowSize;
    const std::optional<float> scale = barScale();
    if (!scale) {
        return BasicVector<2, int>(static_cast<int>(int64_t(p.x()) * windowSize.x() / virtualSize.x()),
                                   static_cast<int>(int64_t(p.y()) * windowSize.y() / virtualSize.y()));
    }
    const BasicVector<2, int> corner = getVirtualTopLeftCornerInWindow();
    // The inverse order: scale first, then add the corner in pixels, so point (0, 0) lands exactly
    // on the corner. Both directions truncate, so a round trip need not return the starting pixel.
    return BasicVector<2, int>(static_cast<int>(std::trunc(double(p.x()) / double(*scale))) + corner.x(),
                               static_cast<int>(std::trunc(double(p.y()) / double(*scale))) + corner.y());
}
