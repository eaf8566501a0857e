#include "MeshGLWindow.h"

#include "VBO.h"

#include <gtest/gtest.h>
#include <spng.h>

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
    ASSERT_EQ(glewInit(), GLEW_OK);
    VBO::checkAndInit();
    opened = true;
}

std::vector<unsigned char> readPixels() {
    std::vector<unsigned char> pixels(static_cast<size_t>(SIZE) * SIZE * 4);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, SIZE, SIZE, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

std::string writePicture(const std::string& name, int size, const unsigned char rgba[4]) {
    std::vector<unsigned char> pixels(static_cast<size_t>(size) * size * 4);
    for (size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = rgba[i % 4];
    }
    std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> encoder(spng_ctx_new(SPNG_CTX_ENCODER),
                                                                spng_ctx_free);
    spng_set_option(encoder.get(), SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr header{};
    header.width = static_cast<uint32_t>(size);
    header.height = static_cast<uint32_t>(size);
    header.bit_depth = 8;
    header.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    spng_set_ihdr(encoder.get(), &header);
    EXPECT_EQ(
        spng_encode_image(encoder.get(), pixels.data(), pixels.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE),
        0);
    size_t length = 0;
    int error = 0;
    void* png = spng_get_png_buffer(encoder.get(), &length, &error);
    EXPECT_EQ(error, 0);
    FILE* file = std::fopen(name.c_str(), "wb");
    EXPECT_NE(file, nullptr);
    if (file != nullptr) {
        std::fwrite(png, 1, length, file);
        std::fclose(file);
    }
    std::free(png);
    return name;
}

} // namespace MeshGLWindow
