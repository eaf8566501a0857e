/*
 * Opens one OpenGL window for the first test and reuses it afterwards, and lets tests clear it,
 * read pixels back and compare colours. Each SetUp restores the size, 2D mode, drawing colour and
 * black background, so a test does not inherit them from the one before. Both readers call
 * glFinish first, so that pending drawing is complete when the pixels are read.
 */
#include "GlFixture.h"

#include "support/GLWindow.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <GL/freeglut.h>
#include <GL/gl.h>

#include "OpenGL.h"
#include "OpenGLDraw.h"
#include "Utils.h"
#include "support/PngFile.h"
#include "support/XDisplay.h"

using CoreUtils::BasicVector;

namespace {

OpenGL* s_window = nullptr;

} // namespace

void GlTest::SetUp() {
    if (!s_window) {
        testsupport::initGlut("graphics2d_gl_tests");
        // Keeps whatever window creation prints out of the test output. The capture must be ended
        // right after, because gtest allows only one stdout capture at a time.
        testing::internal::CaptureStdout();
        s_window = new OpenGL("graphics2d gl tests", BasicVector<2, int>(WIDTH, HEIGHT), false, false);
        testing::internal::GetCapturedStdout();
    }
    s_window->setRealWindowSize(BasicVector<2, int>(WIDTH, HEIGHT));
    s_window->set2DMode();
    OpenGLDraw::resetColor();
    clear(BasicVector<4, unsigned char>(0, 0, 0, 255));
    ASSERT_EQ(Utils::getLogIndentation(), 0);
}

BasicVector<4, unsigned char> GlTest::pixel(int x, int y) {
    glFinish();
    unsigned char rgba[4] = {0, 0, 0, 0};
    // GL counts rows from the bottom: y = 0 reads row 191, y = 191 reads row 0.
    GLWindow::read(x, HEIGHT - 1 - y, 1, 1, GL_RGBA, rgba);
    return BasicVector<4, unsigned char>(rgba[0], rgba[1], rgba[2], rgba[3]);
}

std::vector<unsigned char> GlTest::picture() {
    glFinish();
    std::vector<unsigned char> rgba(static_cast<size_t>(WIDTH) * HEIGHT * 4);
    GLWindow::read(0, 0, WIDTH, HEIGHT, GL_RGBA, rgba.data());
    return rgba;
}

void GlTest::clear(const BasicVector<4, unsigned char>& colour) {
    OpenGLDraw::clearScreen(colour);
}

bool GlTest::isTexture(unsigned int name) {
    return glIsTexture(name) == GL_TRUE;
}

void GlTest::currentColour(float rgba[4]) {
    glGetFloatv(GL_CURRENT_COLOR, rgba);
}

void writePng(const std::string& fileName, int width, int height, const std::vector<unsigned char>& rgba) {
    writePngFile(fileName, width, height, rgba);
}

int colourDistance(const BasicVector<4, unsigned char>& a, const BasicVector<4, unsigned char>& b) {
    int worst = 0;
    for (int i = 0; i < 3; ++i)
        worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}
