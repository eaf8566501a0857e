// The scene3d example, started in the X server and driven from outside with XTest: picking with
// the right button, moving with the keys, turning with a left-button drag.

#include "support/AppProcess.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <thread>

namespace {

using namespace std::chrono_literals;

struct Point {
    float x, y, z;
};

class Scene3DExample : public ExampleTest {
protected:
    void SetUp() override {
        startExample("scene3d");
    }

    // Right-clicks a window pixel and reads back the point the example logs.
    std::optional<Point> pick(int x, int y) {
        m_app->click(x, y, 3);
        auto const line = m_app->waitForLine("scene3d: picked ");
        if (!line) {
            return std::nullopt;
        }
        std::istringstream values(line->substr(line->find("picked ") + 7));
        Point p{};
        values >> p.x >> p.y >> p.z;
        return p;
    }

};

// The window is 640 x 480; the camera starts at (0, 3, 10) looking down -z, the sphere of
// radius 2 stands at (0, 2, -4) and the floor's top is the plane y = 0.
TEST_F(Scene3DExample, PickingFindsTheSphereTheFloorAndTheSky) {
    auto const onSphere = pick(320, 252);
    ASSERT_TRUE(onSphere);
    float const fromCentre = std::hypot(onSphere->x, onSphere->y - 2, onSphere->z + 4);
    EXPECT_NEAR(fromCentre, 2.0f, 0.1f);
    EXPECT_GT(onSphere->z, -4.0f) << "the near side of the sphere";

    auto const onFloor = pick(320, 440);
    ASSERT_TRUE(onFloor);
    EXPECT_NEAR(onFloor->y, 0.0f, 0.05f);
    EXPECT_GT(onFloor->z, 0.0f);

    auto const sky = pick(320, 10);
    ASSERT_TRUE(sky);
    EXPECT_GT(std::hypot(sky->x, sky->y - 3, sky->z - 10), 900.0f) << "the far plane";
}

TEST_F(Scene3DExample, KeysMoveTheCameraForward) {
    auto const before = pick(320, 440);
    ASSERT_TRUE(before);
    m_app->key(XK_w, true);
    std::this_thread::sleep_for(400ms);
    m_app->key(XK_w, false);
    auto const after = pick(320, 440);
    ASSERT_TRUE(after);
    // The same pixel now looks at floor farther down -z; how far depends on the frames drawn
    // while the key was down, a handful on a software renderer.
    EXPECT_LT(after->z, before->z - 0.1f);
    EXPECT_NEAR(after->x, before->x, 0.05f);
}

TEST_F(Scene3DExample, DraggingTurnsTheCamera) {
    m_app->pressButton(1, false);
    m_app->movePointer(320, 300);
    m_app->pressButton(1, true);
    for (int x = 320; x >= 220; x -= 10) {
        m_app->movePointer(x, 300);
        std::this_thread::sleep_for(20ms);
    }
    m_app->pressButton(1, false);
    // Dragged to the left by 100 pixels: 30 degrees toward -x, so the floor ahead lies there.
    auto const ahead = pick(320, 440);
    ASSERT_TRUE(ahead);
    EXPECT_LT(ahead->x, -1.0f);
}

// Pixels that a white line lit by the white light shows as: grey to white, with no colour cast.
// The floor around the picked point is blue.
int neutralPixelsAround(AppProcess& app, int x, int y) {
    int count = 0;
    for (unsigned long rgb : app.pixels(x - 30, y - 30, 60, 60)) {
        int const r = static_cast<int>(rgb >> 16 & 0xFF);
        int const g = static_cast<int>(rgb >> 8 & 0xFF);
        int const b = static_cast<int>(rgb & 0xFF);
        count += r > 90 && std::abs(r - g) < 16 && std::abs(g - b) < 16 && std::abs(r - b) < 16 ? 1 : 0;
    }
    return count;
}

TEST_F(Scene3DExample, ThePickMarkerIsDrawnWhiteOverTheBlueFloor) {
    EXPECT_EQ(neutralPixelsAround(*m_app, 320, 440), 0) << "the floor alone has a colour cast";
    ASSERT_TRUE(pick(320, 440));
    // The marker, a wireframe box, shows from the next frame on.
    int found = 0;
    EXPECT_TRUE(m_app->waitUntil([&] { return (found = neutralPixelsAround(*m_app, 320, 440)) >= 20; }, 10s,
                                 [&] { return std::to_string(found) + " white pixels around the pick"; }))
        << "the marker took the floor's blue";
}

} // namespace
