// The virtual screen against a real window: the mapping arithmetic, and where GL really draws.

#include "support/GLWindow.h"

#include "AppSetup.h"
#include "EngineError.h"
#include "Font.h"
#include "OpenGL.h"
#include "ResolutionChanger.h"

#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include "support/XDisplay.h"
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace {

using Int2 = CoreUtils::BasicVector<2, int>;
using Float2 = CoreUtils::BasicVector<2, float>;

// The tests of one process share GLUT's state, and freeglut does not accept a second glutInit, so
// the first test that needs it does the work.
void initGlutOnce() {
    if (glutGet(GLUT_INIT_STATE) == 0) {
        testsupport::initGlut("app_gl_tests");
    }
}

// Pairs the init in openSetup with a deinit before the delete, also when a failed ASSERT leaves
// the test early. In a loop, each setup is closed before the next one opens.
struct SetupCloser {
    void operator()(AppSetup* setup) const {
        setup->deinit();
        delete setup;
    }
};
using SetupPtr = std::unique_ptr<AppSetup, SetupCloser>;

// A window with its default font, the project's own glyph sheet. Engine files are named relative to
// the working directory, so the test works from the source folder as the game does.
SetupPtr openSetup(AppSetupInfos infos) {
    initGlutOnce();
    const char* source = std::getenv("PIPSPIRE_SOURCE_DIR");
    EXPECT_EQ(chdir(source != nullptr ? source : "."), 0);
    infos.defaultFontFile = "default_font.png";
    SetupPtr setup(new AppSetup(infos));
    setup->init();
    return setup;
}

AppSetupInfos virtualInfos(Int2 window, Int2 virtualSize, bool stretch = false) {
    AppSetupInfos infos;
    infos.windowTitle = "app_gl_tests";
    infos.windowSize = window;
    infos.useVirtualScreen = true;
    infos.virtualScreenSize = virtualSize;
    infos.stretchVirtualScreen = stretch;
    return infos;
}

struct Conversion {
    Int2 from;
    Int2 to;
};

// One window shape and the mapping expected from it. The two conversion lists are separate because
// whole-number results lose the fraction, so one direction need not undo the other.
struct MappingCase {
    const char* name;
    AppSetupInfos infos;
    Int2 resizeTo;
    Float2 pixelPerPoint;
    // The window pixel where virtual point (0, 0) lands, which is also the size of the left and
    // top bars.
    Int2 corner;
    // False when points and pixels coincide, even if a virtual screen was asked for.
    bool active;
    Int2 drawingSpace;
    std::vector<Conversion> realToVirtual;
    std::vector<Conversion> virtualToReal;
};

TEST(AppSetup, mapsTheVirtualScreenIntoTheWindow) {
    const Int2 game{2176, 1224};
    // Without stretching, the smaller ratio of window to virtual size sets the scale. For 1920 x
    // 612 the ratios are 0.88 and 0.5, so the picture is 1088 pixels wide and each bar (1920 -
    // 1088) / 2 = 416. Positions in a bar are not clamped: pixel 0 gives (0 - 416) / 0.5 = -832.
    // For 1000 x 700 the picture is 562.5 pixels high, and the bar of 68.75 is cut to 68. There
    // pixel row 0 gives -147.97, cut towards zero to -147, and the inexact float scale turns 1088
    // points into 499 pixels, not 500.
    const MappingCase cases[] = {
        {"same shape, half size",
         virtualInfos({1088, 612}, game),
         {1088, 612},
         {0.5f, 0.5f},
         {0, 0},
         true,
         game,
         {{{100, 50}, {200, 100}}, {{1087, 611}, {2174, 1222}}},
         {{{200, 100}, {100, 50}}, {{2175, 1223}, {1087, 611}}}},
        {"wider: bars left and right",
         virtualInfos({1088, 612}, game),
         {1920, 612},
         {0.5f, 0.5f},
         {416, 0},
         true,
         game,
         {{{416, 0}, {0, 0}}, {{0, 10}, {-832, 20}}, {{1503, 611}, {2174, 1222}}},
         {{{0, 0}, {416, 0}}, {{2176, 1224}, {1504, 612}}}},
        {"taller: bars top and bottom, inexact scale",
         virtualInfos({1088, 612}, game),
         {1000, 700},
         {1000.0f / 2176.0f, 1000.0f / 2176.0f},
         {0, 68},
         true,
         game,
         {{{500, 68}, {1088, 0}}, {{0, 0}, {0, -147}}},
         {{{1088, 612}, {499, 349}}, {{0, 0}, {0, 68}}}},
        {"stretched: integer arithmetic, no bars",
         virtualInfos({1088, 612}, game, true),
         {1000, 1000},
         {1000.0f / 2176.0f, 1000.0f / 1224.0f},
         {0, 0},
         true,
         game,
         {{{500, 500}, {1088, 612}}, {{1, 1}, {2, 1}}},
         {{{1088, 612}, {500, 500}}, {{3, 3}, {1, 2}}}},
        {"window exactly the virtual size",
         virtualInfos({1088, 612}, {800, 600}),
         {800, 600},
         {1.0f, 1.0f},
         {0, 0},
         false,
         {800, 600},
         {{{13, 17}, {13, 17}}},
         {{{13, 17}, {13, 17}}}},
        {"no virtual screen",
         AppSetupInfos{},
         {640, 480},
         {1.0f, 1.0f},
         {0, 0},
         false,
         {640, 480},
         {{{-4, 900}, {-4, 900}}},
         {{{-4, 900}, {-4, 900}}}},
    };
    for (const MappingCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto setup = openSetup(c.infos);
        // The size is handed over directly, so the mapping is checked without the real window
        // having to change or the window system having to answer.
        setup->onResizeWindow(c.resizeTo);
        EXPECT_EQ(setup->getPixelPerPoint(), c.pixelPerPoint);
        EXPECT_EQ(setup->getVirtualTopLeftCornerInWindow(), c.corner);
        EXPECT_EQ(setup->isVirtualScreenActive(), c.active);
        EXPECT_EQ(setup->getWindowVirtualSize(), c.drawingSpace);
        EXPECT_EQ(setup->getWindowCurrentRealSize(), c.resizeTo);
        for (const Conversion& conversion : c.realToVirtual) {
            EXPECT_EQ(setup->convertRealPositionToVirtualPosition(conversion.from), conversion.to)
                << "window pixel " << conversion.from;
        }
        for (const Conversion& conversion : c.virtualToReal) {
            EXPECT_EQ(setup->convertVirtualPositionToRealPosition(conversion.from), conversion.to)
                << "virtual point " << conversion.from;
        }
    }
}

TEST(AppSetup, explicitPixelPerPointReplacesTheVirtualSize) {
    auto setup = openSetup(virtualInfos({400, 300}, {200, 100}));
    setup->onResizeWindow({400, 300});
    // One pixel per point with no offset is the plain window, so the size given here is ignored
    // and the drawing space is the window's 400 x 300.
    setup->setPixelPerPoint({1.0f, 1.0f}, {0, 0}, {123, 45});
    EXPECT_FALSE(setup->isVirtualScreenActive());
    EXPECT_EQ(setup->getWindowVirtualSize(), Int2(400, 300));
    // At four pixels per point the 400 x 300 window holds 100 x 75 points, which replaces the 200
    // x 100 asked for at the start.
    setup->setPixelPerPoint({4.0f, 4.0f}, {0, 0}, {100, 75});
    EXPECT_TRUE(setup->isVirtualScreenActive());
    EXPECT_EQ(setup->getWindowVirtualSize(), Int2(100, 75));
    EXPECT_EQ(setup->getSizeOrtho2DWindow(), Int2(100, 75));
}

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    return out << c.r << "," << c.g << "," << c.b;
}

// Reads the pixel whose row is counted from the top of the window, as the engine counts.
Rgb pixelAt(int x, int yFromTop, int windowHeight) {
    unsigned char rgba[4] = {};
    // GL counts rows from the bottom: in a window 300 pixels high, row 50 from the top is GL's row
    // 249.
    GLWindow::read(x, windowHeight - 1 - yFromTop, 1, 1, GL_RGBA, rgba);
    return {rgba[0], rgba[1], rgba[2]};
}

// Corners are virtual points, placed by the projection the setup left in force. The far edge is
// not filled: {150, 75} to {151, 76} covers exactly one point.
void fillVirtualRect(Int2 from, Int2 to, float r, float g, float b) {
    glColor3f(r, g, b);
    glBegin(GL_QUADS);
    glVertex2i(from.x(), from.y());
    glVertex2i(to.x(), from.y());
    glVertex2i(to.x(), to.y());
    glVertex2i(from.x(), to.y());
    glEnd();
}

// A 2:1 virtual space in a 4:3 window: two pixels per point, 50-pixel bars above and below.
TEST(AppSetup, drawsVirtualPointsWhereTheConversionSaysTheyAre) {
    auto setup = openSetup(virtualInfos({400, 300}, {200, 100}));
    // Lets a real window handle its first pending events before its size is read. Off-screen there
    // are none to wait for.
    for (int i = 0; i < 5 && !GLWindow::offScreen(); ++i) {
        glutMainLoopEvent();
    }
    // The pixel positions below hold only for this size, so the test stops here if the window came
    // out different.
    ASSERT_EQ(setup->getWindowRealSize(), Int2(400, 300));
    setup->onResizeWindow(setup->getWindowRealSize());
    ASSERT_EQ(setup->getVirtualTopLeftCornerInWindow(), Int2(0, 50));

    // Culling could drop the rectangles because of their winding, and blending or the alpha test
    // could change their colours. The probes below compare colours exactly.
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    fillVirtualRect({0, 0}, {200, 100}, 1.0f, 0.0f, 0.0f);
    fillVirtualRect({150, 75}, {151, 76}, 0.0f, 1.0f, 0.0f);
    glFinish();

    const Rgb black{0, 0, 0}, red{255, 0, 0}, green{0, 255, 0};
    // The 100 virtual rows cover 200 pixel rows, 50 to 249, so the probes sit on both sides of
    // each edge.
    EXPECT_EQ(pixelAt(200, 25, 300), black) << "top bar";
    EXPECT_EQ(pixelAt(200, 49, 300), black) << "last bar row";
    EXPECT_EQ(pixelAt(200, 50, 300), red) << "first virtual row";
    EXPECT_EQ(pixelAt(0, 249, 300), red) << "last virtual row";
    EXPECT_EQ(pixelAt(399, 250, 300), black) << "bottom bar";

    // Two pixels per point and the 50-pixel bar give (150 * 2, 75 * 2 + 50) = (300, 200).
    const Int2 real = setup->convertVirtualPositionToRealPosition({150, 75});
    EXPECT_EQ(real, Int2(300, 200));
    EXPECT_EQ(pixelAt(real.x(), real.y(), 300), green);
    // The green point is a block of 2 x 2 pixels, so one pixel further is still green and two
    // pixels to the right is red again.
    EXPECT_EQ(pixelAt(real.x() + 1, real.y() + 1, 300), green);
    EXPECT_EQ(pixelAt(real.x() + 2, real.y(), 300), red);
    // The block's last pixel maps back to the same point: 301 / 2 = 150.5 and (201 - 50) / 2 =
    // 75.5, both cut down.
    EXPECT_EQ(setup->convertRealPositionToVirtualPosition({301, 201}), Int2(150, 75));
}

// Only (true, -1, -1) switches to full screen; other sizes are not supported and do nothing.
TEST(OpenGL, entersFullScreenOnlyWithoutASize) {
    SKIP_WITHOUT_X_SERVER("full screen");
    initGlutOnce();
    OpenGL window("app_gl_tests", {320, 200}, false, false);
    // Neither this call nor the next may change the mode, so the single check after them covers
    // both.
    window.setMode(true, 800, 600);
    window.setMode(false, -1, -1);
    EXPECT_FALSE(window.isFullscreen());
    window.setMode(true, -1, -1);
    EXPECT_TRUE(window.isFullscreen());
}

// Xvfb speaks RandR and lists its own screen size, so asking for that size is a real, harmless change.
TEST(ResolutionChanger, switchesOnlyToAListedScreenSize) {
    SKIP_WITHOUT_X_SERVER("the screen's modes, through RandR");
    initGlutOnce();
    const int width = glutGet(GLUT_SCREEN_WIDTH);
    const int height = glutGet(GLUT_SCREEN_HEIGHT);

    testing::internal::CaptureStdout();
    const bool changed = ResolutionChanger::changeResolution(width, height);
    // Pushes text still held in stdio's buffer into the capture before it is read.
    std::fflush(stdout);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(changed);
    const std::string expected =
        "\tCHANGED TO " + std::to_string(width) + " x " + std::to_string(height) + " PIXELS, ";
    // Searching backwards from position 0 can match only at the start, so this checks a prefix.
    // The refresh rate after it depends on the screen and is left unchecked, apart from the five
    // closing characters.
    EXPECT_EQ(log.rfind(expected, 0), 0u) << log;
    EXPECT_EQ(log.substr(log.size() - 5), " Hz\n\n") << log;

    // One pixel off must be refused too: the nearest listed mode is not taken instead.
    EXPECT_FALSE(ResolutionChanger::changeResolution(width - 1, height));
    EXPECT_FALSE(ResolutionChanger::changeResolution(1234, 567));
}

TEST(AppSetup, anUnlistedScreenModeStopsStartUpBeforeTheWindowOpens) {
    SKIP_WITHOUT_X_SERVER("the screen's modes, through RandR");
    initGlutOnce();
    AppSetupInfos infos;
    infos.windowSize = {1234, 567};
    infos.changeScreenResolution = true;
    // Held directly rather than through openSetup, whose closer would call deinit on a setup that
    // never finished init.
    AppSetup setup(infos);
    try {
        setup.init();
        // Reached only when init returns normally, so a start-up that ignores the refused mode
        // fails the test.
        ADD_FAILURE() << "no error";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.getMessage(), "Could not change resolution");
    }
    // The default font serves as the mark of how far init came. This works only while no earlier
    // test in the process has left a font behind.
    EXPECT_EQ(Font::getDefaultFont(), nullptr) << "start-up went on after the error";
}

} // namespace
