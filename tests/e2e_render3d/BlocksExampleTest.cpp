// The blocks example, started in the X server and driven from outside with XTest: a click removes
// the block under the pointer and the hole shows on the window's pixels, a right click puts a
// stone block back in the same cell.

#include "../../examples/blocks/BlockWorld.h"
#include "support/AppProcess.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <sstream>

namespace {

using namespace std::chrono_literals;

struct Colour {
    int r, g, b;
};

Colour split(unsigned long rgb) {
    return {static_cast<int>(rgb >> 16 & 0xFF), static_cast<int>(rgb >> 8 & 0xFF),
            static_cast<int>(rgb & 0xFF)};
}

// Sunlit grass is clearly green; dirt is brown, its red above its green; stone is grey.
bool isGrass(Colour c) {
    return c.g > c.r + 20 && c.g > c.b + 20;
}
bool isDirt(Colour c) {
    return c.r > c.g + 10 && c.g > c.b;
}
bool isStone(Colour c) {
    return std::abs(c.r - c.g) < 14 && std::abs(c.g - c.b) < 20 && c.r > 40;
}

class BlocksExample : public ExampleTest {
protected:
    void SetUp() override { startExample("blocks"); }

    // The pixel itself and most of the 3 x 3 around it pass the check: a block's top is about
    // ten pixels wide here, so its neighbours may show at the edge.
    bool around(int x, int y, bool (*check)(Colour)) {
        int passing = 0;
        for (unsigned long rgb : m_app->pixels(x - 1, y - 1, 3, 3)) {
            passing += check(split(rgb)) ? 1 : 0;
        }
        return check(split(m_app->pixel(x, y))) && passing >= 6;
    }

    std::string describeAround(int x, int y) {
        std::ostringstream text;
        for (unsigned long rgb : m_app->pixels(x - 1, y - 1, 3, 3)) {
            Colour const c = split(rgb);
            text << "(" << c.r << "," << c.g << "," << c.b << ")";
        }
        return text.str();
    }

    // The cell a log line names after its prefix.
    std::optional<std::array<int, 3>> cellAfter(const std::string& prefix) {
        auto const line = m_app->waitForLine(prefix);
        if (!line) {
            return std::nullopt;
        }
        std::istringstream values(line->substr(line->find(prefix) + prefix.size()));
        std::array<int, 3> cell{};
        values >> cell[0] >> cell[1] >> cell[2];
        return cell;
    }
};

// The window is 800 x 600 over a 1600 x 1200 virtual screen; the camera looks down on the
// middle of the world, so the lower middle of the window is grass-topped ground.
TEST_F(BlocksExample, AClickRemovesTheBlockUnderThePointerAndARightClickPutsStoneThere) {
    ASSERT_TRUE(m_app->waitForLine("blocks: first frame drew ")) << m_app->describe();
    int const x = 400;
    int const y = 420;
    ASSERT_TRUE(m_app->waitUntil([&] { return around(x, y, isGrass); }, 10s,
                                 [&] { return "grass: " + describeAround(x, y); }));

    m_app->click(x, y, 1);
    auto const removed = cellAfter("blocks: removed ");
    ASSERT_TRUE(removed) << m_app->describe();
    // The block under the pointer is the top block of its column.
    EXPECT_EQ((*removed)[1], BlockWorld::heightAt((*removed)[0], (*removed)[2]) - 1);
    EXPECT_TRUE(m_app->waitUntil([&] { return around(x, y, isDirt); }, 10s,
                                 [&] { return "dirt in the hole: " + describeAround(x, y); }));

    m_app->click(x, y, 3);
    auto const placed = cellAfter("blocks: placed ");
    ASSERT_TRUE(placed) << m_app->describe();
    EXPECT_EQ(*placed, *removed) << "the stone goes on the face seen through the hole";
    EXPECT_TRUE(m_app->waitUntil([&] { return around(x, y, isStone); }, 10s,
                                 [&] { return "stone: " + describeAround(x, y); }));

    // The sky above the world, faded to nothing but its own colour.
    Colour const sky = split(m_app->pixel(400, 5));
    EXPECT_EQ(sky.r, 160);
    EXPECT_EQ(sky.g, 200);
    EXPECT_EQ(sky.b, 235);

    m_app->tap(XK_Escape);
    auto const status = m_app->waitForExit(20s);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 0);
}

} // namespace
