#pragma once

#include "AppSetupInfos.h"

#include <string>
#include <utility>
#include <vector>

/// The contract a game implements. Constructing it brings the engine into being; destroying it
/// takes the engine down. Every pointer position handed to the callbacks (pressed, released,
/// wheel, moved) is in virtual points, the game's own drawing space, whatever the window's size.
class AbstractMainClass {
public:
    AbstractMainClass(const char* programName, const AppSetupInfos& infos);
    virtual ~AbstractMainClass();

    virtual void onPointerPressed([[maybe_unused]] int button, [[maybe_unused]] int x,
                                  [[maybe_unused]] int y) {}
    virtual void onPointerReleased([[maybe_unused]] int button, [[maybe_unused]] int x,
                                   [[maybe_unused]] int y) {}
    /// One wheel step: delta is +120 or -120.
    virtual void onPointerWheelChanged([[maybe_unused]] int delta, [[maybe_unused]] int x,
                                       [[maybe_unused]] int y) {}
    virtual void onPointerMoved([[maybe_unused]] bool pressed, [[maybe_unused]] int x,
                                [[maybe_unused]] int y) {}
    virtual void onKeyPressed([[maybe_unused]] int key) {}
    virtual void onKeyReleased([[maybe_unused]] int key) {}
    /// Gamepads: player and button are JoystickManager::PlayerId and JoystickManager::Button.
    virtual void onJoystickConnected([[maybe_unused]] int player) {}
    virtual void onJoystickDisconnected([[maybe_unused]] int player) {}
    virtual void onJoystickButtonPressed([[maybe_unused]] int player, [[maybe_unused]] int button) {}
    virtual void onJoystickButtonReleased([[maybe_unused]] int player, [[maybe_unused]] int button) {}
    /// Never called on the Linux desktop: the process is not suspended by the system.
    virtual void onSuspending() {}
    /// After every handled change of the window's size.
    virtual void onWindowResize() {}
    /// Never called on the Linux desktop, which has no settings entry at the screen's edge; an
    /// override is harmless and does nothing there.
    virtual void onEdgeSettingsButton([[maybe_unused]] const char* name) {}
    /// Never called on the Linux desktop, which has no semantic zoom gesture.
    virtual void onSemanticZoom(float) {}
    /// Never asked on the Linux desktop.
    virtual bool getSemanticZoomIsEnabled() { return true; }
    /// Never asked on the Linux desktop, which has no settings charm: the list is shown nowhere.
    /// Settings a player changes belong in the game's own screens.
    virtual std::vector<std::pair<std::string, std::string>> getCharmSettings() { return {}; }

    virtual void init() = 0;
    virtual void deinit() = 0;
    /// True keeps frames coming; false presents this frame and then waits for input.
    virtual bool update() = 0;
    virtual void render() = 0;

    /// Ends the game from its own code (Escape, a "Quit" menu item): the current frame finishes,
    /// deinit runs, everything is unloaded as on Alt+F4, and the process exits with status 0.
    void quit();
};

/// Supplied by the game: builds its descriptor and its main object from the command line.
AbstractMainClass* createAbstractMainClass(const std::vector<std::string>& args);
