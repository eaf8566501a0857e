/*
 * Opens the one GL window that the tests of a process share, and reads back what was drawn into
 * it. open() has to run before pixel(), which reads from the current context.
 */
#include "GLWindow.h"

#include "VBO.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace GLWindow {

void open() {
    static bool opened = false;
    if (opened) {
        glutSetWindow(glutGetWindow());
        return;
    }
    int argc = 1;
    char name[] = "render3d_tests";
    char* argv[] = {name, nullptr};
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_ALPHA | GLUT_DEPTH);
    glutInitWindowSize(SIZE, SIZE);
    glutCreateWindow("render3d tests");
    // freeglut ends the process on a redisplay without a display callback.
    glutDisplayFunc([] {});
    // GLEW needs a current context, so this follows glutCreateWindow(). On failure the assertion
    // leaves open() only, not the calling test.
    ASSERT_EQ(glewInit(), GLEW_OK);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.1f);
    VBO::checkAndInit();
    opened = true;
}

std::array<int, 4> pixel(int x, int y) {
    unsigned char rgba[4] = {0, 0, 0, 0};
    // Pixels come from the back buffer, so read them before any buffer swap.
    glReadBuffer(GL_BACK);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return {rgba[0], rgba[1], rgba[2], rgba[3]};
}

std::filesystem::path sourceDir() {
    char const* dir = std::getenv("PIPSPIRE_SOURCE_DIR");
    // The environment variable wins over the path compiled in.
    return dir != nullptr ? std::filesystem::path(dir) : std::filesystem::path(RENDER3D_SOURCE_DIR);
}

} // namespace GLWindow
