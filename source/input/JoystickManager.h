#pragma once

#include <set>
#include <utility>

/// The gamepad interface. This desktop platform has no pad support, so it reports none.
class JoystickManager {
public:
    enum PlayerId { PLAYER_1, PLAYER_2, PLAYER_3, PLAYER_4 };
    enum Button {
        BUTTON_A,
        BUTTON_B,
        BUTTON_X,
        BUTTON_Y,
        BUTTON_START,
        BUTTON_BACK,
        BUTTON_LEFT_SHOULDER,
        BUTTON_RIGHT_SHOULDER,
        BUTTON_DPAD_UP,
        BUTTON_DPAD_DOWN,
        BUTTON_DPAD_LEFT,
        BUTTON_DPAD_RIGHT
    };
    enum Stick { STICK_LEFT_X, STICK_LEFT_Y, STICK_RIGHT_X, STICK_RIGHT_Y, TRIGGER_LEFT, TRIGGER_RIGHT };

    bool isConnected(PlayerId) const { return false; }
    bool isPressed(PlayerId, Button) const { return false; }
    float getIntensityStick(PlayerId, Stick) const { return 0.0f; }
    void vibrate(PlayerId, float, float) {}

private:
    std::set<std::pair<PlayerId, Button>> m_pressedButtons;
};
