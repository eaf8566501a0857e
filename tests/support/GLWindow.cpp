/*
 * Gives GL tests one shared drawing surface, a GLUT window or a headless context, and reads its
 * pixels back. Call open before size, pixel or readPixels: it picks the backend through offScreen,
 * sets up GL state and vertex buffers, and records the side in s_size. Both pixel and readPixels
 * go through read, which chooses between the headless framebuffer and the back buffer, while
 * presentedOffScreen bypasses it and resolves the samples with a blit. openEngineWindow is a
 * separate route that leaves s_size alone and hands back an owned AppSetup.
 */
#include "support/GLWindow.h"

#include "AppSetup.h"
#include "HeadlessContext.h"
#include "LoadedLibraries.h"
#include "ReplayDrawing.h"
#include "VBO.h"
#include "support/XDisplay.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace GLWindow {

namespace {
// Side in pixels, and also the "already open" flag: zero until open reaches its end.
int s_size = 0;

// A window as GLUT gives it: single-sampled, the viewport and clip rectangle over all of it.
void openOffScreen(int size) {
    HeadlessContext::open({size, size}, 0);
    glViewport(0, 0, size, size);
    glScissor(0, 0, size, size);
}

void openWindow(int size) {
    testsupport::initGlut("pipspire_gl_tests");
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_ALPHA | GLUT_DEPTH);
    glutInitWindowSize(size, size);
    glutCreateWindow("pipspire gl tests");
    // freeglut ends the process on a redisplay without a display callback.
    glutDisplayFunc([] {});
    // GLEW loads its entry points from the current context, so this has to follow
    // glutCreateWindow.
    ASSERT_EQ(glewInit(), GLEW_OK);
}
} // namespace

bool offScreen() {
    return HeadlessContext::wanted();
}

void open(int size, bool engineBlending) {
    // The first call decides size and blending for the whole process: open(64) after open(256)
    // leaves a 256-pixel window.
    if (s_size != 0) {
        return;
    }
    if (offScreen()) {
        openOffScreen(size);
    } else {
        openWindow(size);
    }
    if (engineBlending) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glEnable(GL_ALPHA_TEST);
        // Fragments with alpha of 0.1 or less are dropped before blending: 25 of 255 (0.098)
        // vanishes, 26 (0.102) is drawn.
        glAlphaFunc(GL_GREATER, 0.1f);
    }
    VBO::checkAndInit();
    // As the engine's own window does: the driver stays loaded, so its leaks are named after it.
    LoadedLibraries::keepLoadedUntilExit();
    s_size = size;
}

int size() {
    return s_size;
}

std::array<int, 4> pixel(int x, int y) {
    unsigned char rgba[4] = {0, 0, 0, 0};
    read(x, y, 1, 1, GL_RGBA, rgba);
    return {rgba[0], rgba[1], rgba[2], rgba[3]};
}

std::vector<unsigned char> readPixels() {
    std::vector<unsigned char> pixels(static_cast<size_t>(s_size) * s_size * 4);
    read(0, 0, s_size, s_size, GL_RGBA, pixels.data());
    return pixels;
}

void read(int x, int y, int width, int height, GLenum format, void* pixels) {
    // With GL's default alignment of 4, rows would be padded: three RGB pixels take 9 bytes but
    // would advance 12.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Off-screen the picture is a framebuffer, which has no back buffer to name; of a multisampled
    // one the first samples are read, as of a window's.
    if (HeadlessContext::isOpen() && ReplayDrawing::isDrawingIntoWindow()) {
        HeadlessContext::beginReading(x, y, width, height, false);
        glReadPixels(x, y, width, height, format, GL_UNSIGNED_BYTE, pixels);
        HeadlessContext::endReading();
    } else {
        glReadBuffer(GL_BACK);
        glReadPixels(x, y, width, height, format, GL_UNSIGNED_BYTE, pixels);
    }
}

std::vector<unsigned char> presentedOffScreen(int width, int height) {
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 4);
    GLint drawing = 0, reading = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawing);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &reading);
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    // The scissor rectangle also clips blits, so left on it could cut off part of the copy.
    glDisable(GL_SCISSOR_TEST);
    GLuint framebuffer = 0, colour = 0;
    glGenFramebuffers(1, &framebuffer);
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, HeadlessContext::framebuffer());
    // Blitting a multisampled framebuffer into a single-sampled one resolves it; the two
    // rectangles must have equal size for that.
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    // glReadPixels can't read a multisampled framebuffer, so the resolved copy is read instead.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // The caller's bindings go back before the deletion, because deleting a bound framebuffer
    // resets its binding to zero.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawing));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(reading));
    glDeleteRenderbuffers(1, &colour);
    glDeleteFramebuffers(1, &framebuffer);
    if (scissor) {
        glEnable(GL_SCISSOR_TEST);
    }
    return pixels;
}

std::filesystem::path sourceDir() {
    char const* dir = std::getenv("PIPSPIRE_SOURCE_DIR");
    return dir != nullptr ? std::filesystem::path(dir) : std::filesystem::path(PIPSPIRE_SOURCE_DIR_AT_BUILD);
}

// Runs when an EngineWindow is reset or destroyed; deinit needs the object still alive, so it
// comes before delete.
void EngineWindowCloser::operator()(AppSetup* setup) const {
    setup->deinit();
    delete setup;
}

EngineWindow openEngineWindow(const char* title, CoreUtils::BasicVector<2, int> size,
                              std::optional<CoreUtils::BasicVector<2, int>> virtualSize) {
    // GLUT may be initialised only once per process, so an earlier window's initialisation is
    // reused.
    if (!offScreen() && glutGet(GLUT_INIT_STATE) == 0) {
        testsupport::initGlut(title);
    }
    // This changes the directory of the whole process and is not undone when the window closes, so
    // later relative paths resolve from here too.
    std::filesystem::current_path(sourceDir());
    AppSetupInfos infos;
    infos.windowTitle = title;
    infos.defaultFontFile = "default_font.png";
    infos.windowSize = size;
    if (virtualSize) {
        infos.useVirtualScreen = true;
        infos.virtualScreenSize = *virtualSize;
    }
    EngineWindow setup(new AppSetup(infos));
    setup->init();
    setup->onResizeWindow(size);
    return setup;
}

} // namespace GLWindow
