// Circles, ellipses and rounded rectangles in the engine's own multisampled window, read back
// from the window: where the edge lies, that it is round, and that it is smoothed.

#include "AppSetup.h"
#include "Scene2D.h"
#include "support/GLWindow.h"
#include "support/Wait.h"

#include <GL/glx.h>
#include <X11/Xutil.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using Int2 = CoreUtils::BasicVector<2, int>;
using Float2 = CoreUtils::BasicVector<2, float>;
using Colour = CoreUtils::BasicVector<4, unsigned char>;

const Colour BLACK(0, 0, 0, 255);
const Colour WHITE(255, 255, 255, 255);

// The window's red channel as the X server shows it once the frame is presented. Other tests'
// windows may open over this one while they run beside it, and the server keeps no pixels of a
// covered part: the window comes to the top before the frame is presented. Off-screen, the picture
// as it would be presented.
class Picture {
public:
    explicit Picture(Int2 size) : m_width(size.x()), m_height(size.y()) {
        if (GLWindow::offScreen()) {
            const std::vector<unsigned char> rgba = GLWindow::presentedOffScreen(m_width, m_height);
            for (int y = m_height - 1; y >= 0; --y)
                for (int x = 0; x < m_width; ++x)
                    m_red.push_back(rgba[(size_t(y) * m_width + x) * 4]);
            return;
        }
        Display* display = glXGetCurrentDisplay();
        XRaiseWindow(display, glXGetCurrentDrawable());
        XSync(display, False);
        glutSwapBuffers();
        glFinish();
        XImage* image = XGetImage(display, glXGetCurrentDrawable(), 0, 0, unsigned(m_width),
                                  unsigned(m_height), AllPlanes, ZPixmap);
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x)
                m_red.push_back(static_cast<unsigned char>((XGetPixel(image, x, y) >> 16) & 0xff));
        XDestroyImage(image);
    }
    // 0 to 255, from the top-left.
    int at(int x, int y) const { return m_red[size_t(y) * m_width + x]; }
    // Covered area in pixels: every pixel counts by how much of it is lit, against the brightest.
    double area() const {
        double sum = 0;
        int full = 1;
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x) {
                sum += at(x, y);
                full = std::max(full, at(x, y));
            }
        return sum / full;
    }
    int partlyLit() const {
        int count = 0;
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x)
                count += at(x, y) > 20 && at(x, y) < 235;
        return count;
    }

private:
    int m_width, m_height;
    std::vector<unsigned char> m_red;
};

class Shapes : public testing::Test {
protected:
    static void SetUpTestSuite() {
        s_window = GLWindow::openEngineWindow("graphics2d_shapes_tests", SIZE).release();
        if (GLWindow::offScreen())
            return;
        // Pixels can be read from the window once the X server shows it whole.
        glutPositionWindow(10, 10);
        Display* display = glXGetCurrentDisplay();
        ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                glutMainLoopEvent();
                XWindowAttributes attributes{};
                XGetWindowAttributes(display, glXGetCurrentDrawable(), &attributes);
                return attributes.map_state == IsViewable && attributes.x >= 0 && attributes.y >= 0;
            },
            std::chrono::seconds(20)));
    }
    static void TearDownTestSuite() { GLWindow::EngineWindow closing(s_window); }

    // Draws on black and reads the window back; again if a window opened over it meanwhile.
    Picture draw(const std::function<void(Scene2D&)>& shapes) {
        for (int attempt = 1;; ++attempt) {
            Scene2D scene;
            scene.set2DMode();
            scene.clearScreen(BLACK);
            shapes(scene);
            Picture picture(SIZE);
            if (GLWindow::offScreen() || isOnTop() || attempt == 50)
                return picture;
        }
    }

    // Whether no window lies above this one: windows that opened after the read would be above it.
    static bool isOnTop() {
        Display* display = glXGetCurrentDisplay();
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
            return false;
        const bool top = count > 0 && children[count - 1] == glXGetCurrentDrawable();
        XFree(children);
        return top;
    }

    static inline const Int2 SIZE{200, 160};
    static inline AppSetup* s_window = nullptr;
};

TEST_F(Shapes, theWindowIsMultisampled) {
    GLint sampleBuffers = 0, samples = 0;
    glGetIntegerv(GL_SAMPLE_BUFFERS, &sampleBuffers);
    glGetIntegerv(GL_SAMPLES, &samples);
    EXPECT_EQ(sampleBuffers, 1);
    EXPECT_GE(samples, 2);
}

TEST_F(Shapes, aFilledCircleIsRoundAndSmooth) {
    const Picture p = draw([](Scene2D& s) { s.drawCircle(Int2(100, 80), 50.0f, WHITE, 1.0f, true); });
    EXPECT_NEAR(p.area(), M_PI * 50 * 50, M_PI * 50 * 50 * 0.01);
    // Inside along the axes, nothing in the corners of its square.
    for (auto [x, y] : {std::pair{100, 80}, {52, 80}, {147, 80}, {100, 32}, {100, 127}, {133, 113}})
        EXPECT_GT(p.at(x, y), 240) << x << "," << y;
    for (auto [x, y] : {std::pair{140, 120}, {60, 40}, {55, 120}, {48, 80}, {100, 133}})
        EXPECT_LT(p.at(x, y), 15) << x << "," << y;
    // A smoothed edge passes through shades: about one partly lit pixel per pixel of edge.
    EXPECT_GT(p.partlyLit(), int(2 * M_PI * 50 * 0.5));
}

TEST_F(Shapes, anOutlineIsItsWidthInPixelsAroundTheEdge) {
    const Picture p = draw([](Scene2D& s) { s.drawCircle(Int2(100, 80), 40.0f, WHITE, 6.0f, false); });
    EXPECT_NEAR(p.area(), 2 * M_PI * 40 * 6, 2 * M_PI * 40 * 6 * 0.02);
    EXPECT_LT(p.at(100, 80), 15);
    EXPECT_GT(p.at(140, 80), 240);
    EXPECT_GT(p.at(100, 41), 240);
    EXPECT_LT(p.at(145, 80), 15);
    EXPECT_LT(p.at(134, 80), 15);
}

TEST_F(Shapes, anEllipseHasItsTwoRadii) {
    const Picture filled =
        draw([](Scene2D& s) { s.drawEllipse(Int2(100, 80), Float2(80, 30), WHITE, 1.0f, true); });
    EXPECT_NEAR(filled.area(), M_PI * 80 * 30, M_PI * 80 * 30 * 0.01);
    EXPECT_GT(filled.at(177, 80), 240);
    EXPECT_GT(filled.at(100, 52), 240);
    EXPECT_LT(filled.at(100, 46), 15);
    EXPECT_LT(filled.at(170, 100), 15);
}

TEST_F(Shapes, roundedRectanglesHonourTheirRadius) {
    const struct {
        const char* name;
        float radius;
        bool filled;
        double area;
    } cases[] = {
        // 120 x 80 less the four corners a circle of 20 leaves out.
        {"radius 20", 20.0f, true, 120.0 * 80 - (4 - M_PI) * 20 * 20},
        // Half the shorter side at most: a capsule.
        {"radius 100", 100.0f, true, 40.0 * 80 + M_PI * 40 * 40},
        {"radius 0", 0.0f, true, 120.0 * 80},
    };
    for (const auto& c : cases) {
        const Picture p = draw([&](Scene2D& s) {
            s.drawRoundedRectangle(Int2(40, 40), Int2(160, 120), WHITE, c.radius, 1.0f, c.filled);
        });
        EXPECT_NEAR(p.area(), c.area, c.area * 0.01) << c.name;
        EXPECT_GT(p.at(100, 41), 240) << c.name;
        EXPECT_GT(p.at(41, 80), 240) << c.name;
        EXPECT_EQ(p.at(40, 40) > 240, c.radius == 0.0f) << c.name << ": the corner pixel";
        EXPECT_EQ(p.at(159, 119) > 240, c.radius == 0.0f) << c.name << ": the opposite corner pixel";
        EXPECT_EQ(p.at(44, 44) > 240, c.radius == 0.0f) << c.name;
    }
}

TEST_F(Shapes, aRoundedOutlineFollowsTheCorners) {
    const Picture p = draw(
        [](Scene2D& s) { s.drawRoundedRectangle(Int2(40, 40), Int2(160, 120), WHITE, 20.0f, 4.0f, false); });
    // The straight sides and the arcs, 4 pixels wide around the edge.
    const double length = 2 * (80 + 40) + 2 * M_PI * 20;
    EXPECT_NEAR(p.area(), length * 4, length * 4 * 0.03);
    EXPECT_GT(p.at(100, 40), 240);
    EXPECT_LT(p.at(100, 80), 15);
    EXPECT_LT(p.at(41, 41), 15);
    // Half way round the top-left arc: its centre (60, 60) less 20 / sqrt(2).
    EXPECT_GT(p.at(45, 45), 200);
}

TEST_F(Shapes, shapesScaleWithTheVirtualScreen) {
    // 400 x 320 points in the 200 x 160 window: two points a pixel.
    s_window->setPixelPerPoint(Float2(0.5f, 0.5f), Int2(0, 0), Int2(400, 320));
    const Picture p = draw([](Scene2D& s) { s.drawCircle(Int2(200, 160), 60.0f, WHITE, 2.0f, false); });
    s_window->setPixelPerPoint(Float2(1.0f, 1.0f), Int2(0, 0), SIZE);
    // A 30-pixel circle with a 2-pixel outline: the width stays in pixels.
    EXPECT_NEAR(p.area(), 2 * M_PI * 30 * 2, 2 * M_PI * 30 * 2 * 0.05);
    EXPECT_GT(p.at(130, 80), 200);
    EXPECT_LT(p.at(100, 80), 15);
}

} // namespace
