#pragma once

#include <cstdint>
#include <vector>

struct libevdev;
struct input_event;

// How one pad's event codes become the engine's buttons and sticks. The kernel's pad drivers
// share one layout (buttons by position, sticks on X/Y and RX/RY, analog triggers on Z/RZ, the
// cross as buttons or as a hat); this reads which of those codes a device reports and scales
// each axis by the range and dead zone the device gives for it.
class PadLayout {
public:
    // One engine control moved: a JoystickManager::Button pressed (1) or released (0), or a
    // JoystickManager::Stick at its new position (-1..1 for sticks, 0..1 for triggers).
    struct Control {
        bool isButton;
        int control;
        float value;
    };

    explicit PadLayout(const libevdev* description);

    // Whether the device is a gamepad: it reports the gamepad buttons and is not the motion
    // sensor node that some pads add beside their buttons.
    static bool isGamepad(const libevdev* description);

    // The controls one event moves; none for codes the engine has no name for. A hat moves two
    // buttons of the cross at once.
    std::vector<Control> translate(const input_event& event) const;
    // Every control as the description's current values set it: the state at connection, and
    // again after the kernel dropped events.
    std::vector<Control> current(const libevdev* description) const;

private:
    struct Axis {
        int stick = -1;
        bool isTrigger = false;
        bool isHat = false;
        int minimum = 0, maximum = 0, flat = 0;
    };

    std::vector<Control> translateKey(unsigned int code, int value) const;
    std::vector<Control> translateAxis(unsigned int code, int value) const;
    float normalise(const Axis& axis, int value) const;
    int buttonFor(unsigned int code) const;

    bool m_positionalFaceButtons = false;
    bool m_analogLeftTrigger = false, m_analogRightTrigger = false;
    std::vector<Axis> m_axes;
};
