/*
 * Produces and reads the byte stream of a pad simulated through a pipe. The writing side sends
 * header once, then button and stick reports in the kernel's own input_event format. The reading
 * side calls describe, which consumes exactly the header and builds a libevdev description,
 * leaving the events for the ordinary pad reading code.
 */
#include "PretendPadDevice.h"

#include "JoystickManager.h"

#include <libevdev/libevdev.h>
#include <linux/input.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unistd.h>

namespace PretendPadDevice {

namespace {

// A wide range, a power of two, so that simple fractions come back exactly after scaling.
constexpr int RANGE = 1 << 20;

// Indexed by button number, so the order has to follow JoystickManager::Button.
constexpr unsigned int BUTTON_CODES[JoystickManager::BUTTON_COUNT] = {
    BTN_SOUTH, BTN_EAST, BTN_X,       BTN_Y,         BTN_START,     BTN_SELECT,
    BTN_TL,    BTN_TR,   BTN_DPAD_UP, BTN_DPAD_DOWN, BTN_DPAD_LEFT, BTN_DPAD_RIGHT};

struct StickAxis {
    unsigned int code;
    bool isTrigger;
};
// Indexed by stick number. Having ABS_RX and ABS_RY makes PadLayout take Z and RZ as triggers.
constexpr StickAxis STICK_AXES[JoystickManager::STICK_COUNT] = {
    {ABS_X, false}, {ABS_Y, false}, {ABS_RX, false}, {ABS_RY, false}, {ABS_Z, true}, {ABS_RZ, true}};

// The result is raw bytes with zeros among them: write it by its size, not as a C string.
std::string report(unsigned short type, unsigned short code, int value) {
    input_event events[2] = {};
    events[0].type = type;
    events[0].code = code;
    events[0].value = value;
    events[1].type = EV_SYN;
    events[1].code = SYN_REPORT;
    return std::string(reinterpret_cast<const char*>(events), sizeof events);
}

} // namespace

std::string header(const std::string& name) {
    std::string kept = name.substr(0, MAX_NAME);
    // A newline ends the header, so one inside the name would cut it short and leave the rest to
    // be read as events.
    std::replace(kept.begin(), kept.end(), '\n', ' ');
    return MAGIC + kept + "\n";
}

std::string buttonReport(int button, bool down) {
    if (button < 0 || button >= JoystickManager::BUTTON_COUNT) {
        return {};
    }
    return report(EV_KEY, static_cast<unsigned short>(BUTTON_CODES[button]), down ? 1 : 0);
}

std::string stickReport(int stick, float value) {
    if (stick < 0 || stick >= JoystickManager::STICK_COUNT) {
        return {};
    }
    const StickAxis& axis = STICK_AXES[stick];
    // NaN and infinities become rest, since clamp lets NaN through and lround has no defined
    // result for it.
    const float kept = std::isfinite(value) ? std::clamp(value, axis.isTrigger ? 0.0f : -1.0f, 1.0f) : 0.0f;
    // 0.5 becomes 524288, which PadLayout divides by 1048576 to get 0.5 back.
    return report(EV_ABS, static_cast<unsigned short>(axis.code),
                  static_cast<int>(std::lround(kept * RANGE)));
}

libevdev* describe(int fd) {
    // Byte by byte, so that nothing after the header is taken from the stream.
    const size_t magic = std::strlen(MAGIC);
    std::string read;
    // A newline counts as the end only after the magic; the size limit stops a name that never
    // ends.
    for (char c = 0; read.size() < magic + MAX_NAME + 1 && (read.size() <= magic || c != '\n');) {
        if (::read(fd, &c, 1) != 1) {
            return nullptr;
        }
        read += c;
        if (read.size() == magic && read != MAGIC) {
            return nullptr;
        }
    }
    if (read.size() <= magic || read.back() != '\n') {
        return nullptr;
    }
    libevdev* description = libevdev_new();
    libevdev_set_name(description, read.substr(magic, read.size() - magic - 1).c_str());
    // BTN_SOUTH has the same code as BTN_GAMEPAD, which PadLayout::isGamepad looks for.
    for (unsigned int code : BUTTON_CODES) {
        libevdev_enable_event_code(description, EV_KEY, code, nullptr);
    }
    for (const StickAxis& axis : STICK_AXES) {
        // flat stays 0, so small stick movements are not swallowed by a dead zone.
        input_absinfo info{};
        info.minimum = axis.isTrigger ? 0 : -RANGE;
        info.maximum = RANGE;
        libevdev_enable_event_code(description, EV_ABS, axis.code, &info);
    }
    return description;
}

} // namespace PretendPadDevice
