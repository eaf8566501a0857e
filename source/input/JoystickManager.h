#pragma once

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

class PadDevices;

/// The gamepads. A pad plugged in, at start or while the game runs, becomes the first player
/// without one, and stays that player until it is taken away; a fifth pad is not used. Buttons,
/// sticks and triggers follow the common layout of Xbox, PlayStation, Nintendo and similar pads:
/// A is the bottom face button, B the right one, X the left one and Y the top one.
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
    static constexpr int PLAYER_COUNT = 4;
    static constexpr int BUTTON_COUNT = 12;
    static constexpr int STICK_COUNT = 6;

    /// What poll hands on to the game.
    struct Event {
        enum Type { CONNECTED, DISCONNECTED, BUTTON_PRESSED, BUTTON_RELEASED };
        Type type;
        PlayerId player;
        /// For the button events.
        Button button = BUTTON_A;
    };

    /// The folder of input devices the engine reads pads from when PIPSPIRE_PAD_FOLDER is not set.
    static constexpr const char* DEVICE_FOLDER = "/dev/input";

    /// The pads among the kernel's input devices, found at once: those of the folder the
    /// environment variable PIPSPIRE_PAD_FOLDER names, /dev/input when it is not set. The log says
    /// once, at INFO, how many were found, and why none when none was ("Gamepads: ...").
    JoystickManager();
    /// The pads of another folder of event devices: a game's tests plug pretend pads into a folder
    /// of their own (PipspireTestKit::PretendPad) and hand it here, or name it to the engine in
    /// PIPSPIRE_PAD_FOLDER.
    explicit JoystickManager(const std::string& deviceFolder);
    /// The pads that devices finds instead.
    explicit JoystickManager(std::unique_ptr<PadDevices> devices);
    ~JoystickManager();
    JoystickManager(const JoystickManager&) = delete;
    JoystickManager& operator=(const JoystickManager&) = delete;

    /// Reads what the pads did since the last call, pads plugged in and out included, and returns
    /// it in order; the pads found at start come first. The frame loop calls it once a frame and
    /// hands the events to the game.
    std::vector<Event> poll();

    bool isConnected(PlayerId player) const;
    bool isPressed(PlayerId player, Button button) const;
    /// Sticks from -1 to 1, right and down positive, 0 inside the pad's own dead zone; triggers
    /// from 0 (released) to 1. 0 for a player without a pad.
    float getIntensityStick(PlayerId player, Stick stick) const;
    /// The name the pad gives itself; empty for a player without one.
    std::string getName(PlayerId player) const;
    /// Does nothing: rumble is not driven on this platform.
    void vibrate(PlayerId, float, float) {}

    /// A replay's pads: the state follows what a recorded event says happened, without devices.
    void applyRecorded(const Event& event);

    /// The hook, when set, sees a press before the state records it (null removes it).
    static void setButtonPressedEventFunction(void (*fn)(PlayerId, Button));
    /// "A", "B", "X", "Y", "START", "BACK", "LEFT_SHOULDER", ...; empty for other values.
    static std::string convertFromButtonToStr(Button button);

private:
    /// Takes in what the devices reported, as events for the next poll.
    void readDevices();
    /// The "Gamepads: ..." line of the first look.
    void logCensus() const;
    int playerOfPad(int pad) const;
    void onButton(PlayerId player, Button button, bool down);

    std::unique_ptr<PadDevices> m_devices;
    int m_padOfPlayer[PLAYER_COUNT];
    std::string m_names[PLAYER_COUNT];
    float m_sticks[PLAYER_COUNT][STICK_COUNT];
    std::set<std::pair<PlayerId, Button>> m_pressedButtons;
    std::vector<Event> m_events;
};
