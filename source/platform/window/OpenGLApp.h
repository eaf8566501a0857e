#pragma once

#include "OpenGLAppControls.h"

#include <cstdint>
#include <vector>

class AbstractMainClass;
class EngineError;

// The desktop application: opens the window through the engine, runs the frame loop capped at 60
// frames a second with its wait-for-input mode, and shows a fatal error on screen.
class OpenGLApp : public OpenGLAppControls {
public:
    // Takes ownership of app.
    OpenGLApp(AbstractMainClass* app, const char* programName);
    ~OpenGLApp();

    // Returns 0 when the game quits or the player ends it (Alt+F4, the close button, SIGINT, SIGTERM
    // or SIGHUP). After an EngineError, or any other exception out of the game, the error stays on
    // screen until the player closes the window or the process is asked to end; it then returns 1.
    // The destructor runs the game's deinit in every case.
    int run();
    void onResizeWindow(int width, int height);

    struct FramePacing {
        unsigned int sleepMs;
        int64_t reportedDuration;
    };
    // Frames quicker than a 60th of a second are padded to about 16 ms and reported as 16 ms.
    static FramePacing paceFrame(int64_t measuredDuration);

private:
    void checkResize();
    // A replay's window takes the recorded sizes and ignores the window system's; true when it did.
    bool replayResize();
    // A replay that ran out ends the loop, or hands over to live input after --replay-then-play.
    void endFrame();
    void showErrorScreen(const EngineError& error);
    static bool endRequested();

    AbstractMainClass* m_mainClass;
    // GLUT may keep pointers into its argument vector, so it lives as long as the application.
    std::vector<char> m_glutProgramName;
    int m_glutArgc;
    char* m_glutArgv[2];
};
