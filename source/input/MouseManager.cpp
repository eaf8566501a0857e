/*
 * Keeps the held state of the mouse buttons, the last two pointer positions and a running sum of
 * wheel deltas, fed by the onPointer methods. Presses, releases and queries share one mapping from
 * button identifier to table slot, so they agree on where a button is kept.
 */
#include "MouseManager.h"

MouseManager::MouseManager() : m_previousPosition(0, 0), m_position(0, 0), m_wheelTotal(0) {
    initMouseAsNotPressed();
}

void MouseManager::initMouseAsNotPressed() {
    for (bool& button : m_buttons) {
        button = false;
    }
}

void MouseManager::onPointerPressed(int button, int, int) {
    m_buttons[getButtonTableIdFromMouseId(button)] = true;
}

void MouseManager::onPointerReleased(int button, int, int) {
    m_buttons[getButtonTableIdFromMouseId(button)] = false;
}

void MouseManager::onPointerMoving(bool, int x, int y) {
    // The old position has to be saved before it is overwritten: moves to (3, 4) and then (7, 4)
    // leave (3, 4) here.
    m_previousPosition = m_position;
    m_position = CoreUtils::BasicVector<2, int>(x, y);
}

void MouseManager::onPointerWheelChanged(int delta, int, int) {
    m_wheelTotal += static_cast<int64_t>(delta);
}

bool MouseManager::getMouseButton(int button) const {
    return m_buttons[getButtonTableIdFromMouseId(button)];
}

// The result is 0, 1 or 2 for any input, which keeps the index inside m_buttons.
int MouseManager::getButtonTableIdFromMouseId(int button) const {
    if (button == MOUSE_MIDDLE_BUTTON || button == MOUSE_RIGHT_BUTTON) {
        return button;
    }
    return 0;
}

std::string MouseManager::convertFromButtonToStr(int button) {
    switch (button) {
    case MOUSE_LEFT_BUTTON:
        return "LEFT_BUTTON";
    case MOUSE_MIDDLE_BUTTON:
        return "MIDDLE_BUTTON";
    case MOUSE_RIGHT_BUTTON:
        return "RIGHT_BUTTON";
    case 5:
        return "LEFT_BUTTON_PLUS_WHEEL_UP";
    case 6:
        return "RIGHT_BUTTON_PLUS_WHEEL_UP";
    default:
        return "";
    }
}
