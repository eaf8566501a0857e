/*
 * Turns the device changes reported by PadDevices into players, held buttons, stick values and a
 * queue of events. The constructor reads the devices once, and each poll reads them again and
 * hands over what has queued up. Recorded events enter through applyRecorded, which changes the
 * state but queues nothing. Stick values pass through Session while one is active, so a replay can
 * supply its own.
 */
#include "JoystickManager.h"

#include "PadDevices.h"
#include "Session.h"
#include "Utils.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace {
// A float's bits and back, exactly (std::bit_cast where the standard library has it).
int32_t bitsOf(float value) {
    // memcpy is the defined way to reinterpret the bits; a pointer cast would break the aliasing
    // rules.
    int32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float floatOf(int32_t bits) {
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}
} // namespace

namespace {

// One handler for the whole process, shared by all managers; null means none is set.
void (*buttonEventFunction)(JoystickManager::PlayerId, JoystickManager::Button) = nullptr;

// Indexed by Button, so the order here must follow the enum's values.
const char* const BUTTON_NAMES[JoystickManager::BUTTON_COUNT] = {
    "A",       "B",         "X",         "Y",         "START", "BACK", "LEFT_SHOULDER", "RIGHT_SHOULDER",
    "DPAD_UP", "DPAD_DOWN", "DPAD_LEFT", "DPAD_RIGHT"};

void logPad(const char* what, int player, const std::string& name) {
    std::ostringstream line;
    // Slots count from 0 and the log from 1, so slot 0 reads as player 1.
    line << what << name << " (player " << player + 1 << ")\n";
    Utils::print(line.str());
}

} // namespace

namespace {

// An environment variable that is set but empty counts as unset and gives the default folder.
std::string deviceFolder() {
    const char* chosen = std::getenv("PIPSPIRE_PAD_FOLDER");
    return chosen != nullptr && *chosen != '\0' ? chosen : JoystickManager::DEVICE_FOLDER;
}

} // namespace

JoystickManager::JoystickManager() : JoystickManager(deviceFolder()) {}

JoystickManager::JoystickManager(const std::string& deviceFolder)
    : JoystickManager(std::make_unique<PadDevices>(deviceFolder)) {}

JoystickManager::JoystickManager(std::unique_ptr<PadDevices> devices) : m_devices(std::move(devices)) {
    for (int player = 0; player < PLAYER_COUNT; ++player) {
        // -1 marks a free slot. This must be set before readDevices, which looks for that value to
        // place a pad.
        m_padOfPlayer[player] = -1;
        for (float& value : m_sticks[player]) {
            value = 0.0f;
        }
    }
    // The pads already there count from the start; the game hears of them at the first poll.
    readDevices();
    logCensus();
}

// Logs one line: the pads found or, failing that, the first cause that applies. Folder errors are
// tested before the device counts, then refused permission, then an empty folder, and last devices
// that are present but gave no pad.
void JoystickManager::logCensus() const {
    int found = 0;
    for (int player = 0; player < PLAYER_COUNT; ++player) {
        // The bool adds 1 for each connected player.
        found += isConnected(PlayerId(player));
    }
    const PadDevices::Census& census = m_devices->census();
    const std::string& folder = m_devices->folder();
    std::ostringstream line;
    line << "Gamepads: ";
    if (found > 0) {
        line << found << " found in " << folder;
    } else if (census.folderError == ENOENT) {
        line << "none found: " << folder << " does not exist";
    } else if (census.folderError == EACCES) {
        line << "none found: no permission to read " << folder;
    } else if (census.folderError != 0) {
        line << "none found: " << folder << " cannot be read (" << std::strerror(census.folderError) << ")";
    } else if (census.denied > 0) {
        line << "none found: no permission to open " << census.denied << " of the " << census.eventNodes
             << " event devices in " << folder;
    } else if (census.eventNodes == 0) {
        line << "none found: " << folder << " holds no event devices";
    } else {
        line << "none found among the " << census.eventNodes << " event devices in " << folder;
    }
    line << "\n";
    Utils::print(Utils::LogLevel::INFO, line.str());
}

// Defined here, where PadDevices is a complete type, as unique_ptr needs to delete it.
JoystickManager::~JoystickManager() = default;

std::vector<JoystickManager::Event> JoystickManager::poll() {
    readDevices();
    // The queue is returned and left empty in one step, so an event is delivered once. The first
    // call also returns the connections queued by the constructor.
    return std::exchange(m_events, {});
}

void JoystickManager::readDevices() {
    for (const PadDevices::Change& change : m_devices->poll()) {
        if (change.kind == PadDevices::Change::CONNECTED) {
            // Looks for the first free slot. With all slots taken the pad gets no player, and its
            // later changes are skipped by the check below.
            const int player = playerOfPad(-1);
            if (player >= 0) {
                m_padOfPlayer[player] = change.pad;
                m_names[player] = change.name;
                logPad("Gamepad connected: ", player, change.name);
                m_events.push_back({Event::CONNECTED, PlayerId(player)});
            }
            continue;
        }
        const int player = playerOfPad(change.pad);
        if (player < 0) {
            continue;
        }
        const PlayerId id = PlayerId(player);
        if (change.kind == PadDevices::Change::BUTTON) {
            // A button is down for any value other than 0.
            onButton(id, Button(change.control), change.value != 0.0f);
        } else if (change.kind == PadDevices::Change::STICK) {
            // Stick movement only updates the stored value; it queues no event, so the game has to
            // ask for it.
            m_sticks[player][change.control] = change.value;
        } else {
            // Logged before the name is cleared on the lines below.
            logPad("Gamepad disconnected: ", player, m_names[player]);
            m_padOfPlayer[player] = -1;
            m_names[player].clear();
            // Without this the next pad to take the slot would start with the old pad's
            // deflection.
            for (float& value : m_sticks[player]) {
                value = 0.0f;
            }
            m_events.push_back({Event::DISCONNECTED, id});
        }
    }
}

// Also serves to find a free slot, when called with -1.
int JoystickManager::playerOfPad(int pad) const {
    for (int player = 0; player < PLAYER_COUNT; ++player) {
        if (m_padOfPlayer[player] == pad) {
            return player;
        }
    }
    return -1;
}

void JoystickManager::onButton(PlayerId player, Button button, bool down) {
    if (down) {
        // The handler runs before the button is recorded, so isPressed called inside it does not
        // yet count this press.
        if (buttonEventFunction != nullptr) {
            buttonEventFunction(player, button);
        }
        m_pressedButtons.insert({player, button});
    } else {
        m_pressedButtons.erase({player, button});
    }
    m_events.push_back({down ? Event::BUTTON_PRESSED : Event::BUTTON_RELEASED, player, button});
}

// Touches neither the event queue nor the button handler, and leaves names and stick values as
// they are.
void JoystickManager::applyRecorded(const Event& event) {
    // A player whose pad lives only in the recording.
    constexpr int RECORDED_PAD = -2;
    switch (event.type) {
    case Event::CONNECTED:
        // Differs from the -1 of a free slot, so isConnected reports the player as present.
        m_padOfPlayer[event.player] = RECORDED_PAD;
        break;
    case Event::DISCONNECTED:
        m_padOfPlayer[event.player] = -1;
        // Buttons still held when the pad goes would otherwise stay pressed, with no release to
        // follow.
        std::erase_if(m_pressedButtons, [&](const auto& pressed) { return pressed.first == event.player; });
        break;
    case Event::BUTTON_PRESSED:
        m_pressedButtons.insert({event.player, event.button});
        break;
    case Event::BUTTON_RELEASED:
        m_pressedButtons.erase({event.player, event.button});
        break;
    }
}

bool JoystickManager::isConnected(PlayerId player) const {
    // The range tests come first, so a bad player number does not index the array.
    return player >= 0 && player < PLAYER_COUNT && m_padOfPlayer[player] != -1;
}

bool JoystickManager::isPressed(PlayerId player, Button button) const {
    return m_pressedButtons.count({player, button}) != 0;
}

float JoystickManager::getIntensityStick(PlayerId player, Stick stick) const {
    // Returns before Session is consulted, so a missing pad or an invalid stick takes no reading.
    if (!isConnected(player) || stick < 0 || stick >= STICK_COUNT) {
        return 0.0f;
    }
    const float real = m_sticks[player][stick];
    if (!Session::isActive()) {
        return real;
    }
    // A replay hands back the very float the pad gave when recorded.
    const int64_t recorded = Session::reading(SessionFile::ReadingKind::PadStick, bitsOf(real));
    // The reading travels as an integer: 1.0 goes in as 1065353216 and comes back as exactly 1.0,
    // with no rounding through text or arithmetic.
    return floatOf(static_cast<int32_t>(recorded));
}

std::string JoystickManager::getName(PlayerId player) const {
    return isConnected(player) ? m_names[player] : std::string();
}

// Replaces the previous handler; passing null turns the calls off.
void JoystickManager::setButtonPressedEventFunction(void (*fn)(PlayerId, Button)) {
    buttonEventFunction = fn;
}

std::string JoystickManager::convertFromButtonToStr(Button button) {
    // A value outside the table gives an empty string.
    return button >= 0 && button < BUTTON_COUNT ? BUTTON_NAMES[button] : "";
}
