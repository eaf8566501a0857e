#pragma once

class AbstractMainClass;

// The window system's input callbacks, turned into engine key codes and virtual positions and
// delivered first to the engine's managers, then to the game.
class OpenGLAppControls {
public:
    void initControls(AbstractMainClass* app);
    // From here on input reaches neither the engine nor the game: after a fatal error the game's
    // state cannot be trusted, and an error raised again from a callback would escape the loop.
    void detachControls();
    void resetEventHappenedToken(bool value);
    // A key, a mouse button, a wheel step or a resize since the last reset; motion does not count.
    bool hasEventHappenedSinceReset() const;
    static bool hasPressedAltF4();
    // Hands what the gamepads did since the last call to the game; a pad's button or a pad
    // plugged in or out counts as an event.
    void pollGamepads();
    // GLUT's modifier bits (1 Shift, 2 Ctrl, 4 Alt); meaningful only inside an input callback.
    static int getActiveModifiers();
};

void OpenGLApp_onPointerPressedOrReleased(int button, int state, int x, int y);
void OpenGLApp_onPointerMovingActive(int x, int y);
void OpenGLApp_onPointerMovingPassive(int x, int y);
void OpenGLApp_onKeyDown(unsigned char key, int x, int y);
void OpenGLApp_onKeyUp(unsigned char key, int x, int y);
void OpenGLApp_onKeyDownSpecial(int glutKey, int x, int y);
void OpenGLApp_onKeyUpSpecial(int glutKey, int x, int y);
