// The shapes example as a person meets it: the shapes on screen where the virtual screen puts
// them, full screen and back with the drawing following the window, a new title and a hidden
// cursor seen through the X server, and Escape ending it.

#include "PretendPad.h"
#include "support/AppProcess.h"
#include "support/XDisplay.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using namespace std::chrono_literals;

const unsigned long BACKGROUND = 0x141828;
const unsigned long ORANGE = 0xF08C1E;

// Near enough to a colour: the edges are smoothed, the middles are not.
bool is(WindowDriver::Rgb c, unsigned long colour) {
    const int r = int(colour >> 16 & 0xff), g = int(colour >> 8 & 0xff), b = int(colour & 0xff);
    return std::abs(c.r - r) <= 2 && std::abs(c.g - g) <= 2 && std::abs(c.b - b) <= 2;
}

class ShapesExample : public ExampleTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startExample("shapes"));
        m_display = testsupport::openDisplay();
        ASSERT_NE(m_display, nullptr);
    }
    void TearDown() override {
        if (m_display != nullptr) {
            XCloseDisplay(m_display);
        }
    }

    // The orange disc of radius 100 points around the virtual centre, seen at this many pixels a
    // point with the centre at (cx, cy).
    void expectDisc(int cx, int cy, double scale) {
        const int inside = static_cast<int>(95 * scale), outside = static_cast<int>(105 * scale);
        ASSERT_TRUE(m_app->waitForPixel(cx, cy, [](auto c) { return is(c, ORANGE); }));
        EXPECT_TRUE(is(m_app->pixel(cx + inside, cy), ORANGE)) << m_app->pixel(cx + inside, cy);
        EXPECT_TRUE(is(m_app->pixel(cx, cy - inside), ORANGE)) << m_app->pixel(cx, cy - inside);
        EXPECT_TRUE(is(m_app->pixel(cx + outside, cy), BACKGROUND)) << m_app->pixel(cx + outside, cy);
        // The disc is round: the corner of its square stays background.
        EXPECT_TRUE(is(m_app->pixel(cx + inside, cy + inside), BACKGROUND));
    }

    Display* m_display = nullptr;
};

TEST_F(ShapesExample, theDrawingFollowsTheWindowIntoFullScreenAndBack) {
    // 640 x 360 pixels show the 800 x 450 points: 0.8 pixel a point.
    expectDisc(320, 180, 0.8);
    // The rounded rectangle from (600, 280) to (760, 380) points: its corner is cut, its edge is not.
    EXPECT_TRUE(is(m_app->pixel(480, 224), BACKGROUND));
    EXPECT_TRUE(is(m_app->pixel(544, 226), ORANGE));

    m_app->tap(XK_f);
    ASSERT_TRUE(m_app->waitForLine("shapes: full screen")) << m_app->describe();
    const int width = DisplayWidth(m_display, DefaultScreen(m_display));
    const int height = DisplayHeight(m_display, DefaultScreen(m_display));
    ASSERT_TRUE(m_app->waitForLine("shapes: window " + std::to_string(width) + "x" + std::to_string(height)))
        << m_app->describe();
    ASSERT_TRUE(m_app->findWindow("shapes", 10s));
    EXPECT_EQ(m_app->windowWidth(), width);
    const double scale = std::min(width / 800.0, height / 450.0);
    // Bars keep the shape: the virtual centre is the screen's centre.
    expectDisc(width / 2, height / 2, scale);

    m_app->tap(XK_f);
    ASSERT_TRUE(m_app->waitForLine("shapes: windowed")) << m_app->describe();
    ASSERT_TRUE(m_app->waitForLine("shapes: window 640x360")) << m_app->describe();
    ASSERT_TRUE(m_app->findWindow("shapes", 10s));
    EXPECT_EQ(m_app->windowWidth(), 640);
    expectDisc(320, 180, 0.8);
}

TEST_F(ShapesExample, titleAndCursorChangeWhileItRuns) {
    m_app->tap(XK_t);
    ASSERT_TRUE(m_app->waitForLine("shapes: title shapes 1")) << m_app->describe();
    EXPECT_TRUE(m_app->findWindow("shapes 1", 10s)) << m_app->describe();

    m_app->movePointer(320, 180);
    ASSERT_TRUE(m_app->waitUntil([&] { return testsupport::cursorShows(m_display); }, 10s,
                                 [] { return "no cursor over the window"; }));
    m_app->tap(XK_c);
    ASSERT_TRUE(m_app->waitForLine("shapes: cursor hidden")) << m_app->describe();
    EXPECT_TRUE(m_app->waitUntil([&] { return !testsupport::cursorShows(m_display); }, 10s,
                                 [] { return "the cursor still shows"; }));
    m_app->tap(XK_c);
    ASSERT_TRUE(m_app->waitForLine("shapes: cursor shown")) << m_app->describe();
    EXPECT_TRUE(m_app->waitUntil([&] { return testsupport::cursorShows(m_display); }, 10s,
                                 [] { return "the cursor stays hidden"; }));
}

TEST_F(ShapesExample, escapeEndsIt) {
    m_app->tap(XK_Escape);
    EXPECT_TRUE(m_app->waitForLine("shapes: deinit")) << m_app->describe();
    EXPECT_EQ(m_app->waitForExit(20s), 0) << m_app->describe();
}

// A game's test plugs a pretend pad into a folder of its own and points the game at it: the game
// hears of the pad, its buttons and its removal as of a real one, and draws what it holds.
TEST(ShapesExampleWithAPad, aPretendPadPluggedInByTheTestReachesTheGame) {
    char name[] = "/tmp/pipspire-shapes-pads-XXXXXX";
    const std::string folder = mkdtemp(name);
    const auto fromEnvironment = [](const char* variable) {
        const char* value = std::getenv(variable);
        return std::string(value != nullptr ? value : "");
    };
    AppProcess::Options options;
    options.environment = {PipspireTestKit::padFolderVariable(folder)};
    AppProcess app(fromEnvironment("PIPSPIRE_BINARY_DIR") + "/examples/example_shapes", "shapes",
                   fromEnvironment("PIPSPIRE_SOURCE_DIR"), options);
    ASSERT_TRUE(app.hasWindow()) << app.describe();
    ASSERT_TRUE(app.waitForLine("shapes: init")) << app.describe();
    {
        PipspireTestKit::PretendPad pad(folder, "Test pad");
        EXPECT_TRUE(app.waitForLine("shapes: pad 1 connected: Test pad")) << app.describe();
        // Player 1's panel: button A's light at (34, 34) points, 0.8 pixel a point.
        EXPECT_TRUE(app.waitForPixel(27, 27, [](auto c) { return is(c, BACKGROUND); })) << app.pixel(27, 27);
        pad.press(JoystickManager::BUTTON_A);
        EXPECT_TRUE(app.waitForLine("shapes: pad 1 pressed A")) << app.describe();
        EXPECT_TRUE(app.waitForPixel(27, 27, [](auto c) { return is(c, ORANGE); })) << app.pixel(27, 27);
        pad.unplug();
        EXPECT_TRUE(app.waitForLine("shapes: pad 1 disconnected")) << app.describe();
    }
    app.tap(XK_Escape);
    EXPECT_EQ(app.waitForExit(20s), 0) << app.describe();
    // Said once, as the engine started, before the pad came.
    const std::string log = app.log();
    EXPECT_NE(log.find("Gamepads: none found: " + folder + " holds no event devices\n"), std::string::npos)
        << log;
    EXPECT_EQ(log.find("Gamepads:"), log.rfind("Gamepads:")) << log;
    std::filesystem::remove_all(folder);
}

} // namespace
