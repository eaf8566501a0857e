// The window changed while it is open, as the X server sees it from another connection: its
// title property, the cursor XFixes shows over it, and its size in and out of full screen.

#include "AppSetup.h"
#include "support/GLWindow.h"
#include "support/Wait.h"
#include "support/XDisplay.h"

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

using Int2 = CoreUtils::BasicVector<2, int>;
using namespace std::chrono_literals;

// Fixture that keeps one engine window and one second X connection open for the whole suite. Its
// tests act on the same window, so a test that changes its size or cursor has to put it back for
// the ones that follow.
class WindowControls : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // Returning here leaves s_window null, which is what TearDownTestSuite tests before it
        // closes anything.
        if (GLWindow::offScreen()) {
            return;
        }
        // release() hands the window to a raw static pointer so that it outlives this function.
        // The id is read from the current GL drawable, so the window has to be opened first.
        s_window = GLWindow::openEngineWindow("app_window_tests", Int2(400, 300), Int2(800, 600)).release();
        s_id = glXGetCurrentDrawable();
        s_display = testsupport::openDisplay();
        ASSERT_NE(s_display, nullptr);
    }
    void SetUp() override { SKIP_WITHOUT_X_SERVER("the window as another X client sees it"); }
    static void TearDownTestSuite() {
        if (s_window == nullptr) {
            return;
        }
        XCloseDisplay(s_display);
        // Takes ownership back from the raw pointer, so the window is closed when this local goes
        // out of scope, after the second connection is gone.
        GLWindow::EngineWindow closing(s_window);
    }

    // Waits for the X server to show the change, running the window's events as the frame loop does.
    static testing::AssertionResult waitFor(const std::function<bool()>& condition,
                                            const std::function<std::string()>& seen) {
        return testsupport::waitUntil(
            [&] {
                // Each round handles events first and checks second, so the condition sees what
                // those events have just changed.
                s_window->manageRender();
                return condition();
            },
            10s, seen);
    }

    // Asks the X server for the name instead of the engine, and gives an empty string when the
    // window has none. Xlib allocates the name, so it is copied before XFree.
    static std::string title() {
        char* name = nullptr;
        std::string text;
        if (XFetchName(s_display, s_id, &name) && name != nullptr) {
            text = name;
            XFree(name);
        }
        return text;
    }

    static Int2 size() {
        XWindowAttributes attributes{};
        XGetWindowAttributes(s_display, s_id, &attributes);
        return Int2(attributes.width, attributes.height);
    }

    static inline AppSetup* s_window = nullptr;
    static inline Display* s_display = nullptr;
    static inline Window s_id = 0;
};

// The engine's own getter must answer at once, while the server's copy is polled because the
// change reaches it over another connection.
TEST_F(WindowControls, theTitleChangesWhileTheWindowIsOpen) {
    EXPECT_EQ(title(), "app_window_tests");
    s_window->setWindowTitle("Level 2 - Pipspire");
    EXPECT_EQ(s_window->getWindowTitle(), "Level 2 - Pipspire");
    EXPECT_TRUE(waitFor([] { return title() == "Level 2 - Pipspire"; }, [] { return "title " + title(); }));
}

TEST_F(WindowControls, theCursorHidesAndShowsOverTheWindow) {
    ASSERT_TRUE(waitFor(
        [] {
            XWindowAttributes attributes{};
            XGetWindowAttributes(s_display, s_id, &attributes);
            return attributes.map_state == IsViewable;
        },
        [] { return std::string("the window is not shown"); }));
    // XTest moves the pointer in screen coordinates, so the middle of the 400x300 window, (200,
    // 150), is translated to the root window first. XSync then waits until the server has
    // processed the move.
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(s_display, s_id, DefaultRootWindow(s_display), 200, 150, &x, &y, &child);
    XTestFakeMotionEvent(s_display, -1, x, y, CurrentTime);
    XSync(s_display, False);
    ASSERT_TRUE(s_window->isCursorVisible());
    ASSERT_TRUE(waitFor([] { return testsupport::cursorShows(s_display); },
                        [] { return std::string("no cursor over the window"); }));

    s_window->setCursorVisible(false);
    EXPECT_FALSE(s_window->isCursorVisible());
    EXPECT_TRUE(waitFor([] { return !testsupport::cursorShows(s_display); },
                        [] { return std::string("the cursor still shows"); }));
    s_window->setCursorVisible(true);
    EXPECT_TRUE(waitFor([] { return testsupport::cursorShows(s_display); },
                        [] { return std::string("the cursor stays hidden"); }));
}

TEST_F(WindowControls, fullScreenAndBackWithTheVirtualScreenFollowing) {
    const Int2 screen(DisplayWidth(s_display, DefaultScreen(s_display)),
                      DisplayHeight(s_display, DefaultScreen(s_display)));
    const auto seen = [] {
        return "window " + std::to_string(size().x()) + "x" + std::to_string(size().y());
    };
    ASSERT_FALSE(s_window->isWindowFullscreen());

    s_window->setFullscreen(true);
    EXPECT_TRUE(s_window->isWindowFullscreen());
    ASSERT_TRUE(waitFor([&] { return size() == screen; }, seen));
    // The frame loop hands the size the window now has to the virtual screen.
    ASSERT_TRUE(waitFor([&] { return s_window->getWindowRealSize() == screen; }, seen));
    s_window->onResizeWindow(s_window->getWindowRealSize());
    // The smaller ratio wins, so the whole 800x600 virtual screen fits. A 1280x1024 screen would
    // give min(1.6, 1.707) = 1.6.
    const float scale = std::min(screen.x() / 800.0f, screen.y() / 600.0f);
    EXPECT_FLOAT_EQ(s_window->getPixelPerPoint().x(), scale);
    const Int2 centre = s_window->convertVirtualPositionToRealPosition(Int2(400, 300));
    // One pixel of tolerance covers rounding when the scaled picture is centred.
    EXPECT_NEAR(centre.x(), screen.x() / 2, 1);
    EXPECT_NEAR(centre.y(), screen.y() / 2, 1);

    s_window->setFullscreen(false);
    EXPECT_FALSE(s_window->isWindowFullscreen());
    ASSERT_TRUE(waitFor([&] { return size() == Int2(400, 300); }, seen));
    ASSERT_TRUE(waitFor([&] { return s_window->getWindowRealSize() == Int2(400, 300); }, seen));
    s_window->onResizeWindow(s_window->getWindowRealSize());
    // Back at 400x300 both ratios are 0.5, so real (100, 50) is virtual (200, 100).
    EXPECT_FLOAT_EQ(s_window->getPixelPerPoint().x(), 0.5f);
    EXPECT_EQ(s_window->convertRealPositionToVirtualPosition(Int2(100, 50)), Int2(200, 100));
}

} // namespace
