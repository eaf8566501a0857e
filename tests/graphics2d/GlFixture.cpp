#include "GlFixture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <GL/freeglut.h>
#include <GL/gl.h>
#include <spng.h>

#include "OpenGL.h"
#include "OpenGLDraw.h"
#include "Utils.h"

using CoreUtils::BasicVector;

namespace {

OpenGL* s_window = nullptr;

} // namespace

void GlTest::SetUp() {
    if (!s_window) {
        int argc = 1;
        char name[] = "graphics2d_gl_tests";
        char* argv[] = {name, nullptr};
        glutInit(&argc, argv);
        testing::internal::CaptureStdout();
        s_window = new OpenGL("graphics2d gl tests", BasicVector<2, int>(WIDTH, HEIGHT), false, false);
        testing::internal::GetCapturedStdout();
    }
    s_window->setRealWindowSize(BasicVector<2, int>(WIDTH, HEIGHT));
    s_window->set2DMode();
    glReadBuffer(GL_BACK);
    glDrawBuffer(GL_BACK);
    OpenGLDraw::resetColor();
    clear(BasicVector<4, unsigned char>(0, 0, 0, 255));
    ASSERT_EQ(Utils::getLogIndentation(), 0);
}

BasicVector<4, unsigned char> GlTest::pixel(int x, int y) {
    glFinish();
    unsigned char rgba[4] = {0, 0, 0, 0};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, HEIGHT - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return BasicVector<4, unsigned char>(rgba[0], rgba[1], rgba[2], rgba[3]);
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
    std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(SPNG_CTX_ENCODER), spng_ctx_free);
    ASSERT_TRUE(ctx);
    spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr header = {};
    header.width = static_cast<uint32_t>(width);
    header.height = static_cast<uint32_t>(height);
    header.bit_depth = 8;
    header.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    spng_set_ihdr(ctx.get(), &header);
    ASSERT_EQ(spng_encode_image(ctx.get(), rgba.data(), rgba.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE), 0);
    size_t size = 0;
    int error = 0;
    unsigned char* png = static_cast<unsigned char*>(spng_get_png_buffer(ctx.get(), &size, &error));
    ASSERT_EQ(error, 0);
    FILE* file = std::fopen(fileName.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(png, 1, size, file);
    std::fclose(file);
    std::free(png);
}

int colourDistance(const BasicVector<4, unsigned char>& a, const BasicVector<4, unsigned char>& b) {
    int worst = 0;
    for (int i = 0; i < 3; ++i)
        worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}
