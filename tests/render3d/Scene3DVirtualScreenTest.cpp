// The 3D scene in a window showing a virtual screen: world points projected to the 2D drawing
// space land where the 2D drawing and the pointer put the same point.

#include "AppSetup.h"
#include "Scene2D.h"
#include "Scene3D.h"
#include "Texture.h"
#include "TextureReal.h"
#include "support/GLWindow.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>

namespace {

using Vec3 = CoreUtils::BasicVector<3, float>;
using Int2 = CoreUtils::BasicVector<2, int>;
using Colour = CoreUtils::BasicVector<4, unsigned char>;

std::array<int, 3> pixel(Int2 window, int x, int yFromTop) {
    unsigned char rgb[3] = {0, 0, 0};
    GLWindow::read(x, window.y() - 1 - yFromTop, 1, 1, GL_RGB, rgb);
    return {rgb[0], rgb[1], rgb[2]};
}

// Centre of the window pixels (origin top-left) where red was drawn, if any.
std::optional<std::array<double, 2>> redCentre(Int2 window) {
    double sumX = 0, sumY = 0;
    int count = 0;
    std::vector<unsigned char> rgb(static_cast<size_t>(window.x()) * window.y() * 3);
    GLWindow::read(0, 0, window.x(), window.y(), GL_RGB, rgb.data());
    for (int y = 0; y < window.y(); ++y) {
        for (int x = 0; x < window.x(); ++x) {
            unsigned char const* p = &rgb[(static_cast<size_t>(window.y() - 1 - y) * window.x() + x) * 3];
            if (p[0] > 150 && p[1] < 80 && p[2] < 80) {
                sumX += x + 0.5;
                sumY += y + 0.5;
                ++count;
            }
        }
    }
    if (count == 0) {
        return std::nullopt;
    }
    return std::array<double, 2>{sumX / count, sumY / count};
}

struct Case {
    char const* name;
    Int2 window;
    Int2 virtualSize;
};

// Same shape (two points a pixel), and wider than the virtual screen (bars left and right).
Case const CASES[] = {
    {"640x480 over 1280x960", Int2(640, 480), Int2(1280, 960)},
    {"800x480 over 1280x960, with bars", Int2(800, 480), Int2(1280, 960)},
};

TEST(Scene3DVirtualScreen, ProjectedPointsAreVirtualPointsOfThe2DDrawing) {
    for (Case const& c : CASES) {
        SCOPED_TRACE(c.name);
        auto setup = GLWindow::openEngineWindow("render3d_virtual_screen_tests", c.window, c.virtualSize);
        ASSERT_TRUE(setup->isVirtualScreenActive());
        {
            // The scene's start-up log is not what is looked at here.
            testing::internal::CaptureStdout();
            auto const scenePtr = std::make_unique<Scene3D>();
            testing::internal::GetCapturedStdout();
            Scene3D& scene = *scenePtr;
            Scene2D scene2D;
            Texture red(Colour(220, 30, 30, 255), false);
            unsigned const name = red.getTextureReal()->getTextureId();
            unsigned const names[6] = {name, name, name, name, name, name};
            scene.setFogColor(Colour(0, 0, 0, 255));

            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            scene.set3DMode(false);
            // The view's centre is the virtual screen's centre.
            scene.setPosition(Vec3(0, 0, 0));
            Int2 const ahead = scene.get2DPosFrom3D(Vec3(0, 0, -10));
            EXPECT_NEAR(ahead.x(), c.virtualSize.x() / 2, 2);
            EXPECT_NEAR(ahead.y(), c.virtualSize.y() / 2, 2);

            // A small box up and to the right of the centre.
            Vec3 const point(3, 2, -10);
            scene.setPosition(point);
            scene.drawCube(Vec3(0.4f, 0.4f, 0.4f), names, Vec3(1, 1, 1), false);
            scene.setPosition(Vec3(0, 0, 0));
            Int2 const projected = scene.get2DPosFrom3D(point);
            auto const centre = redCentre(c.window);
            ASSERT_TRUE(centre);
            Int2 const underBox = setup->convertRealPositionToVirtualPosition(
                Int2(static_cast<int>((*centre)[0]), static_cast<int>((*centre)[1])));
            EXPECT_NEAR(projected.x(), underBox.x(), 3);
            EXPECT_NEAR(projected.y(), underBox.y(), 3);

            // A label drawn there in 2D covers the box.
            scene2D.set2DMode();
            scene2D.drawRectangle(projected - Int2(8, 8), projected + Int2(8, 8), Colour(0, 255, 0, 255),
                                  true);
            std::array<int, 3> const label =
                pixel(c.window, static_cast<int>((*centre)[0]), static_cast<int>((*centre)[1]));
            EXPECT_LT(label[0], 10);
            EXPECT_GT(label[1], 240);
        }
    }
}

} // namespace
