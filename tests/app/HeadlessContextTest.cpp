// The window drawn off-screen, with no X server: the engine's GL in a framebuffer of the window's
// size, read the way Mesa reads a multisampled window (each pixel's first sample, top row first),
// resized as a window is, and a replay's one-pixel sink that takes unseen frames.
#include "HeadlessContext.h"
#include "AppSetup.h"
#include "Image.h"
#include "OpenGL.h"
#include "ReplayDrawing.h"
#include "Screenshot.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using Int2 = CoreUtils::BasicVector<2, int>;

struct SetupCloser {
    void operator()(AppSetup* setup) const {
        setup->deinit();
        delete setup;
    }
};

// The engine's window with no display to open it on, as a replay in a CI container has it.
std::unique_ptr<AppSetup, SetupCloser> openOffScreen(Int2 size) {
    unsetenv("DISPLAY");
    const char* source = std::getenv("PIPSPIRE_SOURCE_DIR");
    EXPECT_EQ(chdir(source != nullptr ? source : "."), 0);
    AppSetupInfos infos;
    infos.defaultFontFile = "default_font.png";
    infos.windowSize = size;
    std::unique_ptr<AppSetup, SetupCloser> setup(new AppSetup(infos));
    setup->init();
    setup->onResizeWindow(size);
    return setup;
}

Image::Decoded saved(const std::string& name) {
    const fs::path path = fs::temp_directory_path() / (std::to_string(getpid()) + "-" + name);
    EXPECT_TRUE(Screenshot::saveNow(path.string()));
    std::ifstream in(path, std::ios::binary);
    const std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::remove(path);
    return Image::decode(reinterpret_cast<const unsigned char*>(png.data()), png.size());
}

int red(const Image::Decoded& picture, int x, int y) {
    return picture.pixels[(static_cast<size_t>(y) * picture.size.x() + x) * 4];
}

// A black rectangle from the top-left corner to (right, bottom) in window pixels, on white.
void drawCorner(float right, float bottom) {
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_CULL_FACE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glColor3ub(0, 0, 0);
    glBegin(GL_QUADS);
    glVertex2f(0.0f, 0.0f);
    glVertex2f(0.0f, bottom);
    glVertex2f(right, bottom);
    glVertex2f(right, 0.0f);
    glEnd();
}

TEST(HeadlessContext, DrawsReadsAndResizesLikeAWindowWithNoXServer) {
    const auto setup = openOffScreen({64, 32});
    ASSERT_TRUE(HeadlessContext::isOpen());
    EXPECT_NE(std::string(reinterpret_cast<const char*>(glGetString(GL_VERSION))).find("Compatibility"),
              std::string::npos);
    GLint samples = 0;
    glGetIntegerv(GL_SAMPLES, &samples);
    EXPECT_EQ(samples, 4);
    EXPECT_EQ(setup->getWindowRealSize(), Int2(64, 32));

    // Edges that cut pixels: a window under Xvfb shows a pixel covered when its first sample, 0.375
    // across and 0.125 down, is, whatever the other three say.
    struct Edge {
        float right, bottom;
        int x, y, shown;
    };
    for (const Edge& edge : {Edge{10.3f, 20.0f, 10, 5, 255}, Edge{10.45f, 20.0f, 10, 5, 0},
                             Edge{20.0f, 10.1f, 5, 10, 255}, Edge{20.0f, 10.3f, 5, 10, 0}}) {
        SCOPED_TRACE("edge at " + std::to_string(edge.right) + ", " + std::to_string(edge.bottom));
        drawCorner(edge.right, edge.bottom);
        // A clip rectangle left on clips drawing, not the picture.
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, 2, 2);
        const Image::Decoded picture = saved("edge.png");
        glDisable(GL_SCISSOR_TEST);
        ASSERT_EQ(picture.size, Int2(64, 32));
        EXPECT_EQ(red(picture, edge.x, edge.y), edge.shown);
        EXPECT_EQ(red(picture, 0, 0), 0);
        EXPECT_EQ(red(picture, 63, 31), 255);
    }

    HeadlessContext::resize({40, 24});
    setup->onResizeWindow({40, 24});
    EXPECT_EQ(setup->getWindowRealSize(), Int2(40, 24));
    drawCorner(30.0f, 12.0f);
    const Image::Decoded resized = saved("resized.png");
    ASSERT_EQ(resized.size, Int2(40, 24));
    EXPECT_EQ(red(resized, 29, 11), 0);
    EXPECT_EQ(red(resized, 30, 12), 255);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// What a replay draws for a frame nobody looks at never reaches the picture, and no picture is
// taken of it.
TEST(HeadlessContext, UnseenFramesGoToTheSinkAndLeaveThePictureAlone) {
    const auto setup = openOffScreen({48, 48});
    drawCorner(24.0f, 24.0f);
    ReplayDrawing::drawIntoWindow(false);
    EXPECT_FALSE(ReplayDrawing::isDrawingIntoWindow());
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_FALSE(Screenshot::saveNow((fs::temp_directory_path() / "never.png").string()));
    ReplayDrawing::drawIntoWindow(true);
    const Image::Decoded picture = saved("kept.png");
    EXPECT_EQ(red(picture, 10, 10), 0);
    EXPECT_EQ(red(picture, 40, 40), 255);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
