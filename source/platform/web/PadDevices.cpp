#include "PadDevices.h"

#include <emscripten/html5.h>

#include <cmath>
#include <iterator>
#include <utility>

// The browser's Gamepad API stands in for the kernel's event devices: the same changes come out of
// poll(), for pads that follow the API's standard mapping (the buttons and sticks of the layout the
// engine names).
struct PadDevices::Pad {
    int number = 0;
    std::string id;
    std::vector<bool> buttons;
    std::vector<float> axes;
};

namespace {
// The standard mapping's buttons in the engine's order (JoystickManager::Button): A, B, X, Y,
// Start, Back, the shoulders, then the pad's four directions.
constexpr int STANDARD_BUTTONS[] = {0, 1, 2, 3, 9, 8, 4, 5, 12, 13, 14, 15};
// The two sticks' axes, then the triggers, which the standard mapping gives as analogue buttons.
constexpr int STANDARD_AXES = 4;
constexpr int STANDARD_TRIGGERS[] = {6, 7};
} // namespace

PadDevices::PadDevices(const std::string& folder, Opener opener)
    : m_folder(folder), m_opener(std::move(opener)) {}

PadDevices::~PadDevices() = default;

std::optional<PadDevices::Device> PadDevices::openEventDevice(const std::string&) {
    return std::nullopt;
}

std::vector<PadDevices::Change> PadDevices::poll() {
    if (emscripten_sample_gamepad_data() != EMSCRIPTEN_RESULT_SUCCESS) {
        return {};
    }
    const int count = emscripten_get_num_gamepads();
    // A browser may shorten its list when the last pads go (a slot is not always left empty), so
    // the pads known beyond its end are gone too.
    for (auto known = m_pads.begin(); known != m_pads.end();) {
        const auto next = std::next(known);
        if (std::stoi(known->first) >= count) {
            disconnect(known);
        }
        known = next;
    }
    for (int index = 0; index < count; ++index) {
        EmscriptenGamepadEvent state{};
        const std::string key = std::to_string(index);
        const bool present = emscripten_get_gamepad_status(index, &state) == EMSCRIPTEN_RESULT_SUCCESS &&
                             state.connected && std::string(state.mapping) == "standard";
        auto known = m_pads.find(key);
        // Another pad in the slot between two looks: the one known there was taken away.
        if (known != m_pads.end() && (!present || known->second->id != state.id)) {
            disconnect(known);
            known = m_pads.end();
        }
        if (!present) {
            continue;
        }
        if (known == m_pads.end()) {
            auto pad = std::make_unique<Pad>();
            pad->number = m_nextPad++;
            pad->id = state.id;
            pad->buttons.assign(std::size(STANDARD_BUTTONS), false);
            pad->axes.assign(STANDARD_AXES + std::size(STANDARD_TRIGGERS), 0.0f);
            m_changes.push_back({Change::CONNECTED, pad->number, -1, 0.0f, pad->id});
            known = m_pads.emplace(key, std::move(pad)).first;
        }
        Pad& pad = *known->second;
        for (std::size_t control = 0; control < std::size(STANDARD_BUTTONS); ++control) {
            const int button = STANDARD_BUTTONS[control];
            const bool down = button < state.numButtons && state.digitalButton[button];
            if (down != pad.buttons[control]) {
                pad.buttons[control] = down;
                m_changes.push_back(
                    {Change::BUTTON, pad.number, static_cast<int>(control), down ? 1.0f : 0.0f});
            }
        }
        for (std::size_t axis = 0; axis < pad.axes.size(); ++axis) {
            float value = 0.0f;
            if (axis < STANDARD_AXES) {
                value = static_cast<int>(axis) < state.numAxes ? static_cast<float>(state.axis[axis]) : 0.0f;
            } else {
                const int button = STANDARD_TRIGGERS[axis - STANDARD_AXES];
                value = button < state.numButtons ? static_cast<float>(state.analogButton[button]) : 0.0f;
            }
            if (std::fabs(value - pad.axes[axis]) > 1e-4f) {
                pad.axes[axis] = value;
                m_changes.push_back({Change::STICK, pad.number, static_cast<int>(axis), value});
            }
        }
    }
    return std::exchange(m_changes, {});
}

void PadDevices::disconnect(std::map<std::string, std::unique_ptr<Pad>>::iterator pad) {
    // The game hears the buttons come up first, as when a pad is pulled out on the desktop.
    for (std::size_t control = 0; control < pad->second->buttons.size(); ++control) {
        if (pad->second->buttons[control]) {
            m_changes.push_back({Change::BUTTON, pad->second->number, static_cast<int>(control), 0.0f});
        }
    }
    m_changes.push_back({Change::DISCONNECTED, pad->second->number});
    m_pads.erase(pad);
}
