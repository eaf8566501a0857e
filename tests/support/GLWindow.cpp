#include "support/GLWindow.h"

#include "AppSetup.h"
#include "LoadedLibraries.h"
#include "VBO.h"
#include "support/XDisplay.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace GLWindow {

namespace {
int s_size = 0;
}

void open(int size, bool engineBlending) {
    if (s_size != 0) {
        return;
    }
    testsupport::initGlut("pipspire_gl_tests");
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_ALPHA | GLUT_DEPTH);
    glutInitWindowSize(size, size);
    glutCreateWindow("pipspire gl tests");
    // freeglut ends the process on a redisplay without a display callback.
    glutDisplayFunc([] {});
    ASSERT_EQ(glewInit(), GLEW_OK);
    if (engineBlending) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glEnable(GL_ALPHA_TEST);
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
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return {rgba[0], rgba[1], rgba[2], rgba[3]};
}

std::vector<unsigned char> readPixels() {
    std::vector<unsigned char> pixels(static_cast<size_t>(s_size) * s_size * 4);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, s_size, s_size, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

std::filesystem::path sourceDir() {
    char const* dir = std::getenv("PIPSPIRE_SOURCE_DIR");
    return dir != nullptr ? std::filesystem::path(dir) : std::filesystem::path(PIPSPIRE_SOURCE_DIR_AT_BUILD);
}

void EngineWindowCloser::operator()(AppSetup* setup) const {
    setup->deinit();
    delete setup;
}

EngineWindow openEngineWindow(const char* title, CoreUtils::BasicVector<2, int> size,
                              std::optional<CoreUtils::BasicVector<2, int>> virtualSize) {
    if (glutGet(GLUT_INIT_STATE) == 0) {
        testsupport::initGlut(title);
    }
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
