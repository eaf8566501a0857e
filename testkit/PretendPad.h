#pragma once

#include "JoystickManager.h"

#include <string>

namespace PipspireTestKit {

/// A gamepad for a game's tests, on a machine with no pad at all: a node in a folder of the test's
/// own that the engine reads as it reads the kernel's pads in /dev/input. Point the game's engine
/// at the folder, plug the pad in, and press its buttons and move its sticks; the game hears of it
/// as of a real pad, through JoystickManager and its onJoystick... callbacks.
///
///     PipspireTestKit::PretendPad pad("/tmp/mygame-pads", "Test pad");
///     // the game runs with padFolderVariable("/tmp/mygame-pads") in its environment
///     pad.press(JoystickManager::BUTTON_A);
///     pad.setStick(JoystickManager::STICK_LEFT_X, 0.5f);
///
/// In the test's own process, JoystickManager(folder) reads the same folder. Reports wait in the
/// node until the engine reads them, once a frame; about 1300 may wait, more throw.
class PretendPad {
public:
    /// Plugs a pad that calls itself name into folder (made when missing) as the next free
    /// event<N> node. Throws std::runtime_error when the node cannot be made.
    explicit PretendPad(const std::string& folder, const std::string& name = "Pipspire pretend pad");
    /// Unplugs the pad if it still is.
    ~PretendPad();
    PretendPad(const PretendPad&) = delete;
    PretendPad& operator=(const PretendPad&) = delete;

    void press(JoystickManager::Button button);
    void release(JoystickManager::Button button);
    /// Sticks from -1 to 1 (right and down positive), triggers from 0 to 1; values beyond are
    /// clamped. The pad has no dead zone: the engine reads back the value given.
    void setStick(JoystickManager::Stick stick, float value);
    /// Takes the pad away as a player pulls it out: the engine releases what it held and the game
    /// hears of the disconnection. Nothing can be sent after it.
    void unplug();

    bool isPlugged() const { return m_fd >= 0; }
    /// The node's path.
    const std::string& node() const { return m_node; }

private:
    void send(const std::string& bytes);

    std::string m_node;
    int m_fd = -1;
};

/// "PIPSPIRE_PAD_FOLDER=folder": the environment setting that points a game's engine at the folder
/// instead of /dev/input, for ReplayOptions::environment or any launcher of the game.
std::string padFolderVariable(const std::string& folder);

} // namespace PipspireTestKit
