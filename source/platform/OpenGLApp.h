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

    // Returns when Alt+F4 ends the loop. After an EngineError it never returns: the error stays on
    // screen until the process is ended from outside.
    void run();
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
    [[noreturn]] void showErrorScreen(const EngineError& error);

    AbstractMainClass* m_mainClass;
    // GLUT may keep pointers into its argument vector, so it lives as long as the application.
    std::vector<char> m_glutProgramName;
    int m_glutArgc;
    char* m_glutArgv[2];
};
