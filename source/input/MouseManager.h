#pragma once

#include "BasicVector.h"

#include <cstdint>
#include <string>

/// Held mouse buttons and the pointer's latest position. Button identifiers are GLUT's numbers.
class MouseManager {
public:
    static constexpr int MOUSE_LEFT_BUTTON = 0;
    static constexpr int MOUSE_MIDDLE_BUTTON = 1;
    static constexpr int MOUSE_RIGHT_BUTTON = 2;

    MouseManager();

    void initMouseAsNotPressed();
    void onPointerPressed(int button, int x, int y);
    void onPointerReleased(int button, int x, int y);
    void onPointerMoving(bool pressed, int x, int y);
    void onPointerWheelChanged(int delta, int x, int y);

    bool getMouseButton(int button) const;
    /// Unknown identifiers share the left button's slot.
    int getButtonTableIdFromMouseId(int button) const;
    static std::string convertFromButtonToStr(int button);

    const CoreUtils::BasicVector<2, int>& getPosition() const { return m_position; }
    /// Where the pointer was before its latest move; (0, 0) until it has moved twice.
    const CoreUtils::BasicVector<2, int>& getPreviousPosition() const { return m_previousPosition; }
    int64_t getWheelTotal() const { return m_wheelTotal; }

private:
    bool m_buttons[5];
    CoreUtils::BasicVector<2, int> m_previousPosition;
    CoreUtils::BasicVector<2, int> m_position;
    int64_t m_wheelTotal;
};
