#pragma once

#include "AppSetupInfos.h"
#include "BasicVector.h"

#include <cstdint>
#include <string>

class AppSetup;
class ImagePreload;
class JoystickManager;
class KeyboardManager;
class MouseManager;
class Scene2D;
class Scene3D;
class SoundManager;

/// The one engine of the process: owns the window set-up and every service, and routes input from
/// the window system to the services before the game sees it.
class Engine {
public:
    Engine(const char* programName, const AppSetupInfos& infos);
    virtual ~Engine();

    static Engine* instance() { return m_instance; }

    /// Opens the window and creates the services; the window system must be initialised first.
    void initLowLevel();
    /// Deletes the services and the window object. The service pointers are cleared so a late
    /// caller meets null rather than freed memory. Sounds the game still holds are unloaded with
    /// the sound system.
    void deinitLowLevel();
    /// Closes OpenAL and opens it again; sounds and music the game holds (shared, or its own from
    /// loadSound2) stay loaded and playable. What was playing stops.
    void resetSoundSystem();

    KeyboardManager* getKeyboardMgr() const { return m_keyboardMgr; }
    MouseManager* getMouseMgr() const { return m_mouseMgr; }
    JoystickManager* getJoystickMgr() const { return m_joystickMgr; }
    SoundManager* getSoundMgr() const { return m_soundMgr; }
    Scene2D* getScene2DMgr() const { return m_scene2DMgr; }
    Scene3D* getScene3DMgr() const { return m_scene3DMgr; }

    /// The previous frame's length in milliseconds, as the frame loop paced it: 16 for any frame
    /// the 60-a-second cap padded, the measured time for a slower one (a wait for input included).
    /// 0 until the first frame has ended, so in init and in the first update.
    int64_t getFrameDuration() const { return m_frameDuration; }
    /// The longest frame getFrameSeconds() reports, in seconds.
    static constexpr float MAX_FRAME_SECONDS = 0.1f;
    /// The previous frame's length in seconds, for motion that keeps its speed whatever the frame
    /// rate: position += speed * getFrameSeconds(). A stall (a window drag, a wait for input, a
    /// debugger) counts as MAX_FRAME_SECONDS at most, so nothing leaps across the screen after it.
    /// 0 on the first frame, like getFrameDuration().
    float getFrameSeconds() const;
    /// Written by the frame loop at the end of every frame.
    void setFrameDuration(int64_t duration) { m_frameDuration = duration; }
    /// The number of the frame being run: 0 in init, 1 in the first update and render, then one
    /// more each pass of the frame loop (a wait for input belongs to its frame). These are the
    /// frame numbers of recordings and of --screenshot-at.
    int64_t getFrameCount() const { return m_frameCount; }
    /// Frames a second, counted over the last whole second of frames (the 60-a-second cap
    /// included) and renewed about once a second; 0 until the first second has passed.
    float getFramesPerSecond() const { return m_framesPerSecond; }
    /// Called by the frame loop as each frame begins, with the engine clock's reading then.
    void onFrameStarted(int64_t millisecond);
    bool isInit() const { return m_isInit; }
    virtual bool isRunning() { return m_isRunning; }
    /// Ends the frame loop after the current frame: the game's deinit runs and the engine is taken
    /// down as on Alt+F4, and the process exits with status 0. Safe to call from any game callback.
    void quit() { m_isRunning = false; }
    /// Saves the frame being drawn as a PNG file (RGB, the window's size in pixels) when it goes to
    /// the screen, letterbox bars included. A file that cannot be written is logged as a warning.
    static void saveScreenshot(const std::string& path);

    void clearScreen(const CoreUtils::BasicVector<4, unsigned char>& colour);
    static CoreUtils::BasicVector<4, unsigned char> getDefaultBackgroundColor();
    static CoreUtils::BasicVector<4, unsigned char> getDefaultForegroundColor();
    void startRender();
    static void endRender();

    /// The input glue hands these window pixels for presses and releases, which the mouse manager
    /// does not keep, and virtual points for motion, which become MouseManager::getPosition(). The
    /// game's own callbacks (AbstractMainClass) receive virtual points for every pointer event.
    void onPointerPressedInternals(int button, int x, int y);
    void onPointerReleasedInternals(int button, int x, int y);
    void onPointerMovedInternals(bool pressed, int x, int y);
    void onPointerWheelChangedInternals(int delta, int x, int y);
    void onKeyPressedInternals(int key);
    void onKeyReleasedInternals(int key);
    void onWindowResizeInternals() {}

private:
    static Engine* m_instance;

    KeyboardManager* m_keyboardMgr = nullptr;
    MouseManager* m_mouseMgr = nullptr;
    JoystickManager* m_joystickMgr = nullptr;
    SoundManager* m_soundMgr = nullptr;
    Scene2D* m_scene2DMgr = nullptr;
    Scene3D* m_scene3DMgr = nullptr;
    int64_t m_frameDuration;
    int64_t m_frameCount = 0;
    /// The frames begun since the start of the second being counted.
    int64_t m_framesThisSecond = 0;
    int64_t m_secondStart = -1;
    float m_framesPerSecond = 0.0f;
    std::string m_programName;
    bool m_isInit;
    bool m_isRunning;
    /// Started before anything else, so the pictures decode while the window and the driver start.
    ImagePreload* m_imagePreload;
    AppSetup* m_appSetup;
};
