// A whole engine drawing frames into a real window: the virtual screen, the letterbox bars and the
// border colour, read back after the engine presented the frame. Mesa's software renderer keeps the
// presented picture in the back buffer, which is where it is read.

#include "support/GLWindow.h"

#include "AppSetup.h"
#include "CoreUtils.h"
#include "Engine.h"
#include "Scene2D.h"

#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include "support/XDisplay.h"
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

using Int2 = CoreUtils::BasicVector<2, int>;
using Colour = CoreUtils::BasicVector<4, unsigned char>;

struct Probe {
    int x;
    unsigned long rgb;
};

struct FrameCase {
    const char* name;
    bool stretch;
    Colour border;
    // Paint the virtual columns clipLeft to 150 blue through a clip rectangle, after the red.
    bool clipBlue;
    // Window pixels on one row through the middle of the window, counted from the left.
    std::vector<Probe> probes;
    // The game's case: more points than pixels, so a clip edge can fall on a pixel's centre.
    Int2 virtualSize = {400, 300};
    int clipLeft = 100;
};

constexpr unsigned long GREY = 0x404040;
constexpr unsigned long RED = 0xff0000;
constexpr unsigned long GREEN = 0x00ff00;

// Blending leaves the colour a rounding step or two off.
bool sameColour(unsigned long a, unsigned long b) {
    for (int shift : {0, 8, 16}) {
        if (std::abs(static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff)) > 3) {
            return false;
        }
    }
    return true;
}

unsigned long presentedPixel(int x, int yFromTop, int windowHeight) {
    unsigned char rgba[4] = {};
    GLWindow::read(x, windowHeight - 1 - yFromTop, 1, 1, GL_RGBA, rgba);
    return (static_cast<unsigned long>(rgba[0]) << 16) | (static_cast<unsigned long>(rgba[1]) << 8) | rgba[2];
}

// Runs in a child process; the exit status says whether every probe saw its colour.
[[noreturn]] void drawOneFrame(const FrameCase& c) {
    const char* source = std::getenv("PIPSPIRE_SOURCE_DIR");
    if (source == nullptr || chdir(source) != 0) {
        std::_Exit(2);
    }
    testsupport::initGlut("engine_gl_tests");
    AppSetupInfos infos;
    infos.windowTitle = "engine_gl_tests";
    infos.windowSize = {800, 300};
    infos.useVirtualScreen = true;
    infos.virtualScreenSize = c.virtualSize;
    infos.stretchVirtualScreen = c.stretch;
    infos.borderColor = c.border;
    infos.defaultFontFile = "default_font.png";
    Engine* engine = new Engine("engine_gl_tests", infos);
    engine->initLowLevel();
    AppSetup* setup = AppSetup::instance();
    setup->onResizeWindow(setup->getWindowRealSize());

    bool ok = setup->getWindowRealSize() == Int2(800, 300);
    for (int frame = 0; frame < 3; ++frame) {
        engine->startRender();
        engine->clearScreen(Colour(64, 64, 64, 255));
        Scene2D* scene = engine->getScene2DMgr();
        scene->drawRectangle({0, 0}, {400, 300}, Colour(255, 0, 0, 255), true);
        if (c.clipBlue) {
            // Corners given the other way round; the rectangle drawn covers everything.
            scene->setClipRectangle({150, 600}, {c.clipLeft, 0});
            scene->drawRectangle({-50, -50}, {850, 350}, Colour(0, 0, 255, 255), true);
            scene->resetClipRectangle();
        }
        scene->drawRectangle({0, 0}, {1, 300}, Colour(0, 255, 0, 255), true);
        setup->manageRender();
    }
    for (const Probe& probe : c.probes) {
        const unsigned long seen = presentedPixel(probe.x, 150, 300);
        if (!sameColour(seen, probe.rgb)) {
            std::fprintf(stderr, "%s: pixel %d is %06lx, not %06lx\n", c.name, probe.x, seen, probe.rgb);
            ok = false;
        }
    }
    engine->deinitLowLevel();
    delete engine;
    std::fflush(stderr);
    std::_Exit(ok ? 0 : 1);
}

// A 4:3 virtual screen in a window twice as wide: one pixel per point, 200-pixel bars each side.
// A clip rectangle follows the same mapping and is gone once reset (the green strip and the bars
// are drawn after it).
TEST(EngineFrameDeathTest, barsFollowTheBorderColourAndStretchingHasNone) {
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    const FrameCase cases[] = {
        {"bars",
         false,
         Colour(0, 0, 255, 255),
         false,
         {{0, 0x0000ff},
          {199, 0x0000ff},
          {200, GREEN},
          {201, RED},
          {599, RED},
          {600, 0x0000ff},
          {799, 0x0000ff}}},
        {"transparent border: no bars, same offset",
         false,
         Colour(0, 0, 255, 0),
         false,
         {{0, GREY}, {199, GREY}, {200, GREEN}, {201, RED}, {599, RED}, {600, GREY}}},
        {"stretched: the space fills the window",
         true,
         Colour(0, 0, 255, 255),
         false,
         {{0, GREEN}, {1, GREEN}, {2, RED}, {400, RED}, {799, RED}}},
        {"clip behind bars: points 100 to 150 are pixels 300 to 350, the bars still drawn",
         false,
         Colour(0, 0, 255, 255),
         true,
         {{199, 0x0000ff},
          {200, GREEN},
          {299, RED},
          {300, 0x0000ff},
          {349, 0x0000ff},
          {350, RED},
          {599, RED},
          {600, 0x0000ff}}},
        {"clip in a stretched space: two pixels per point across",
         true,
         Colour(0, 0, 255, 0),
         true,
         {{0, GREEN}, {199, RED}, {200, 0x0000ff}, {299, 0x0000ff}, {300, RED}, {799, RED}}},
        // Here the red square ends above the probed row.
        {"clip at half a pixel per point: points 101 to 150 keep the pixels whose centres they hold",
         false,
         Colour(0, 0, 255, 255),
         true,
         {{49, GREY}, {50, 0x0000ff}, {74, 0x0000ff}, {75, GREY}, {400, GREY}},
         {1600, 600},
         101},
    };
    for (const FrameCase& c : cases) {
        EXPECT_EXIT(drawOneFrame(c), testing::ExitedWithCode(0), "") << c.name;
    }
}

} // namespace
