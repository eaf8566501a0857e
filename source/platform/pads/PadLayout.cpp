#include "PadLayout.h"

#include "JoystickManager.h"

#include <libevdev/libevdev.h>
#include <linux/input.h>

#include <algorithm>
#include <cmath>

namespace {

// USB vendors whose drivers name the two upper face buttons by where they sit (north is the top
// one), as the kernel's gamepad layout says; Xbox pads and the many pads driven like them name
// them by their X and Y labels instead, and X sits on the left.
constexpr int VENDOR_SONY = 0x054c;
constexpr int VENDOR_NINTENDO = 0x057e;

struct KeyButton {
    unsigned int code;
    JoystickManager::Button button;
};

const KeyButton KEY_BUTTONS[] = {
    {BTN_SOUTH, JoystickManager::BUTTON_A},
    {BTN_EAST, JoystickManager::BUTTON_B},
    {BTN_TL, JoystickManager::BUTTON_LEFT_SHOULDER},
    {BTN_TR, JoystickManager::BUTTON_RIGHT_SHOULDER},
    {BTN_SELECT, JoystickManager::BUTTON_BACK},
    {BTN_START, JoystickManager::BUTTON_START},
    {BTN_DPAD_UP, JoystickManager::BUTTON_DPAD_UP},
    {BTN_DPAD_DOWN, JoystickManager::BUTTON_DPAD_DOWN},
    {BTN_DPAD_LEFT, JoystickManager::BUTTON_DPAD_LEFT},
    {BTN_DPAD_RIGHT, JoystickManager::BUTTON_DPAD_RIGHT},
};

bool has(const libevdev* description, unsigned int type, unsigned int code) {
    return libevdev_has_event_code(description, type, code) == 1;
}

} // namespace

PadLayout::PadLayout(const libevdev* description) : m_axes(ABS_CNT) {
    const int vendor = libevdev_get_id_vendor(description);
    m_positionalFaceButtons = vendor == VENDOR_SONY || vendor == VENDOR_NINTENDO;

    // Pads with a right stick on RX/RY keep their analog triggers on Z/RZ; pads without one put
    // the right stick on Z/RZ and the triggers, if any, on the brake and gas axes.
    const bool rightStickOnR = has(description, EV_ABS, ABS_RX) && has(description, EV_ABS, ABS_RY);
    struct Role {
        unsigned int code;
        int stick;
        bool isTrigger;
    };
    std::vector<Role> roles = {
        {ABS_X, JoystickManager::STICK_LEFT_X, false},
        {ABS_Y, JoystickManager::STICK_LEFT_Y, false},
        {ABS_BRAKE, JoystickManager::TRIGGER_LEFT, true},
        {ABS_GAS, JoystickManager::TRIGGER_RIGHT, true},
    };
    if (rightStickOnR) {
        roles.insert(roles.end(), {{ABS_RX, JoystickManager::STICK_RIGHT_X, false},
                                   {ABS_RY, JoystickManager::STICK_RIGHT_Y, false},
                                   {ABS_Z, JoystickManager::TRIGGER_LEFT, true},
                                   {ABS_RZ, JoystickManager::TRIGGER_RIGHT, true}});
    } else {
        roles.insert(roles.end(), {{ABS_Z, JoystickManager::STICK_RIGHT_X, false},
                                   {ABS_RZ, JoystickManager::STICK_RIGHT_Y, false}});
    }
    for (const Role& role : roles) {
        const input_absinfo* info = libevdev_get_abs_info(description, role.code);
        if (info == nullptr || info->maximum <= info->minimum) {
            continue;
        }
        m_axes[role.code] = {role.stick, role.isTrigger, false, info->minimum, info->maximum, info->flat};
    }
    // With both, Z/RZ win over brake and gas: those are the pad's own trigger axes.
    if (m_axes[ABS_Z].stick == JoystickManager::TRIGGER_LEFT) {
        m_axes[ABS_BRAKE] = Axis();
    }
    if (m_axes[ABS_RZ].stick == JoystickManager::TRIGGER_RIGHT) {
        m_axes[ABS_GAS] = Axis();
    }
    for (const Axis& axis : m_axes) {
        m_analogLeftTrigger = m_analogLeftTrigger || axis.stick == JoystickManager::TRIGGER_LEFT;
        m_analogRightTrigger = m_analogRightTrigger || axis.stick == JoystickManager::TRIGGER_RIGHT;
    }
    for (unsigned int hat : {ABS_HAT0X, ABS_HAT0Y}) {
        if (has(description, EV_ABS, hat)) {
            m_axes[hat].isHat = true;
        }
    }
}

bool PadLayout::isGamepad(const libevdev* description) {
    return has(description, EV_KEY, BTN_GAMEPAD) &&
           libevdev_has_property(description, INPUT_PROP_ACCELEROMETER) != 1;
}

int PadLayout::buttonFor(unsigned int code) const {
    if (code == BTN_NORTH) {
        return m_positionalFaceButtons ? JoystickManager::BUTTON_Y : JoystickManager::BUTTON_X;
    }
    if (code == BTN_WEST) {
        return m_positionalFaceButtons ? JoystickManager::BUTTON_X : JoystickManager::BUTTON_Y;
    }
    for (const KeyButton& entry : KEY_BUTTONS) {
        if (entry.code == code) {
            return entry.button;
        }
    }
    return -1;
}

std::vector<PadLayout::Control> PadLayout::translate(const input_event& event) const {
    if (event.type == EV_KEY) {
        return translateKey(event.code, event.value);
    }
    if (event.type == EV_ABS && event.code < m_axes.size()) {
        return translateAxis(event.code, event.value);
    }
    return {};
}

std::vector<PadLayout::Control> PadLayout::translateKey(unsigned int code, int value) const {
    const bool down = value != 0;
    // Pads without analog triggers report them as buttons: all or nothing.
    if (code == BTN_TL2 && !m_analogLeftTrigger) {
        return {{false, JoystickManager::TRIGGER_LEFT, down ? 1.0f : 0.0f}};
    }
    if (code == BTN_TR2 && !m_analogRightTrigger) {
        return {{false, JoystickManager::TRIGGER_RIGHT, down ? 1.0f : 0.0f}};
    }
    const int button = buttonFor(code);
    if (button < 0) {
        return {};
    }
    return {{true, button, down ? 1.0f : 0.0f}};
}

std::vector<PadLayout::Control> PadLayout::translateAxis(unsigned int code, int value) const {
    const Axis& axis = m_axes[code];
    if (axis.isHat) {
        const bool horizontal = code == ABS_HAT0X;
        const int negative = horizontal ? JoystickManager::BUTTON_DPAD_LEFT : JoystickManager::BUTTON_DPAD_UP;
        const int positive =
            horizontal ? JoystickManager::BUTTON_DPAD_RIGHT : JoystickManager::BUTTON_DPAD_DOWN;
        return {{true, negative, value < 0 ? 1.0f : 0.0f}, {true, positive, value > 0 ? 1.0f : 0.0f}};
    }
    if (axis.stick < 0) {
        return {};
    }
    return {{false, axis.stick, normalise(axis, value)}};
}

float PadLayout::normalise(const Axis& axis, int value) const {
    const double range = double(axis.maximum) - double(axis.minimum);
    if (axis.isTrigger) {
        return static_cast<float>(std::clamp((double(value) - axis.minimum) / range, 0.0, 1.0));
    }
    // Centred on the middle of the range; inside the device's flat zone the stick is at rest, and
    // outside it the position grows from 0 again so that it does not jump.
    const double half = range / 2.0;
    const double position = std::clamp((double(value) - (double(axis.minimum) + half)) / half, -1.0, 1.0);
    const double deadZone = std::clamp(double(axis.flat) / half, 0.0, 0.99);
    if (std::abs(position) <= deadZone) {
        return 0.0f;
    }
    return static_cast<float>(std::copysign((std::abs(position) - deadZone) / (1.0 - deadZone), position));
}

std::vector<PadLayout::Control> PadLayout::current(const libevdev* description) const {
    std::vector<Control> controls;
    const auto add = [&](const std::vector<Control>& more) {
        controls.insert(controls.end(), more.begin(), more.end());
    };
    for (unsigned int code : {BTN_SOUTH, BTN_EAST, BTN_NORTH, BTN_WEST, BTN_TL, BTN_TR, BTN_SELECT, BTN_START,
                              BTN_DPAD_UP, BTN_DPAD_DOWN, BTN_DPAD_LEFT, BTN_DPAD_RIGHT, BTN_TL2, BTN_TR2}) {
        if (has(description, EV_KEY, code)) {
            add(translateKey(code, libevdev_get_event_value(description, EV_KEY, code)));
        }
    }
    for (unsigned int code = 0; code < m_axes.size(); ++code) {
        if ((m_axes[code].stick >= 0 || m_axes[code].isHat) && has(description, EV_ABS, code)) {
            add(translateAxis(code, libevdev_get_event_value(description, EV_ABS, code)));
        }
    }
    return controls;
}
