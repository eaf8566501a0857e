/*
 * Opens one GLUT window for the tests, reads its pixels back and writes single-colour PNG files. A
 * static flag makes later open calls return at once, and readPixels needs the context that open
 * creates.
 */
#include "MeshGLWindow.h"

#include "VBO.h"
#include "support/PngFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace MeshGLWindow {

void open() {
    static bool opened = false;
    if (opened) {
        return;
    }
    int argc = 1;
    char name[] = "mesh_gl_tests";
    char* argv[] = {name, nullptr};
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_ALPHA | GLUT_DEPTH);
    glutInitWindowSize(SIZE, SIZE);
    glutCreateWindow("mesh gl tests");
    // freeglut ends the process on a redisplay without a display callback.
    glutDisplayFunc([] {});
    // glewInit needs a current context, so the window comes first.
    ASSERT_EQ(glewInit(), GLEW_OK);
    VBO::checkAndInit();
    opened = true;
}

std::vector<unsigned char> readPixels() {
    std::vector<unsigned char> pixels(static_cast<size_t>(SIZE) * SIZE * 4);
    // The back buffer holds the drawing before any swap.
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, SIZE, SIZE, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

std::string writePicture(const std::string& name, int size, const unsigned char rgba[4]) {
    std::vector<unsigned char> pixels(static_cast<size_t>(size) * size * 4);
    for (size_t i = 0; i < pixels.size(); ++i) {
        // Byte 6 takes rgba[2], the blue of the second pixel.
        pixels[i] = rgba[i % 4];
    }
    writePngFile(name, size, size, pixels);
    return name;
}

} // namespace MeshGLWindow
