/*
 * Feeds pointer events to a MouseManager and reads back what it keeps: the buttons held, the last
 * two positions and a running wheel sum. Tests that need state make their own object, so nothing
 * passes between them. The button name lookup is static and is checked from a table.
 */
#include "MouseManager.h"

#include <gtest/gtest.h>

namespace {

TEST(MouseManager, tracksButtonsAndFoldsUnknownOnesIntoTheLeftSlot) {
    MouseManager mouse;
    mouse.onPointerPressed(MouseManager::MOUSE_RIGHT_BUTTON, 10, 10);
    mouse.onPointerPressed(MouseManager::MOUSE_MIDDLE_BUTTON, 10, 10);
    EXPECT_TRUE(mouse.getMouseButton(2));
    EXPECT_TRUE(mouse.getMouseButton(1));
    EXPECT_FALSE(mouse.getMouseButton(0));
    mouse.onPointerReleased(MouseManager::MOUSE_RIGHT_BUTTON, 10, 10);
    EXPECT_FALSE(mouse.getMouseButton(2));
    EXPECT_TRUE(mouse.getMouseButton(1));

    // Button 7 has no slot of its own, so its press shows as the left button, and releasing the
    // left one clears it.
    mouse.onPointerPressed(7, 0, 0);
    EXPECT_TRUE(mouse.getMouseButton(MouseManager::MOUSE_LEFT_BUTTON));
    EXPECT_TRUE(mouse.getMouseButton(-3));
    mouse.onPointerReleased(MouseManager::MOUSE_LEFT_BUTTON, 0, 0);
    EXPECT_FALSE(mouse.getMouseButton(7));

    // The middle button is still held here, which gives the reset something to clear.
    mouse.initMouseAsNotPressed();
    EXPECT_FALSE(mouse.getMouseButton(1));
}

TEST(MouseManager, keepsTheLatestPositionTheOneBeforeAndTheWheelSum) {
    using Int2 = CoreUtils::BasicVector<2, int>;
    MouseManager mouse;
    mouse.onPointerMoving(false, 30, 40);
    EXPECT_EQ(mouse.getPosition(), Int2(30, 40));
    EXPECT_EQ(mouse.getPreviousPosition(), Int2(0, 0));
    mouse.onPointerMoving(true, -5, 1200);
    EXPECT_EQ(mouse.getPosition(), Int2(-5, 1200));
    EXPECT_EQ(mouse.getPreviousPosition(), Int2(30, 40));
    // The steps add up with their sign: 120 - 120 - 120 = -120.
    mouse.onPointerWheelChanged(120, 0, 0);
    mouse.onPointerWheelChanged(-120, 0, 0);
    mouse.onPointerWheelChanged(-120, 0, 0);
    EXPECT_EQ(mouse.getWheelTotal(), -120);
}

TEST(MouseManager, namesButtons) {
    const struct {
        int button;
        const char* name;
    } cases[] = {
        {0, "LEFT_BUTTON"},
        {1, "MIDDLE_BUTTON"},
        {2, "RIGHT_BUTTON"},
        {5, "LEFT_BUTTON_PLUS_WHEEL_UP"},
        {6, "RIGHT_BUTTON_PLUS_WHEEL_UP"},
        {3, ""},
        {4, ""},
        {7, ""},
        {-1, ""},
    };
    // Names are not folded as the held state is: 3 or -1 gives an empty name, not the left
    // button's.
    for (const auto& c : cases) {
        EXPECT_EQ(MouseManager::convertFromButtonToStr(c.button), c.name) << c.button;
    }
}

} // namespace
