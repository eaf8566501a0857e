#pragma once

#include "BasicVector.h"

// The GLUT window: its creation and initial GL state, the 2D and 3D projections, the buffer swap
// and the event pump.
class OpenGL {
public:
    OpenGL(const char* title, const CoreUtils::BasicVector<2, int>& size, bool fullscreen,
           bool virtualScreen);

    void init2(const char* title, const CoreUtils::BasicVector<2, int>& size);
    // Only (true, -1, -1) does anything: it switches to full screen, with no way back.
    void setMode(bool fullscreen, int width, int height);
    // Switches to full screen and back while the window is open; the window system reports the
    // new size to the frame loop's resize check.
    void setFullscreen(bool fullscreen);
    void setTitle(const char* title);
    // Hidden, the pointer shows no cursor over the window; shown, the desktop's own.
    void setCursorVisible(bool visible);
    // Orthographic projection in virtual points, origin top-left, y downwards.
    void set2DMode();
    void set3DMode(float fovY, float zNear, float zFar);
    // Presents the frame and runs the pending window-system callbacks.
    void manageOpenGL(const CoreUtils::BasicVector<2, int>& windowSize);

    static CoreUtils::BasicVector<2, int> getWindowRealSize();
    void setPixelPerPoint(const CoreUtils::BasicVector<2, int>& realSize,
                          const CoreUtils::BasicVector<2, float>& pixelPerPoint,
                          const CoreUtils::BasicVector<2, int>& corner);
    void setRealWindowSize(const CoreUtils::BasicVector<2, int>& size) { m_realWindowSize = size; }

    const CoreUtils::BasicVector<2, float>& getPixelPerPoint() const { return m_pixelPerPoint; }
    const CoreUtils::BasicVector<2, int>& getTopLeftCornerInWindow() const { return m_topLeftCornerInWindow; }
    const CoreUtils::BasicVector<2, int>& getRealWindowSize() const { return m_realWindowSize; }
    bool isFullscreen() const { return m_isFullscreen; }

private:
    CoreUtils::BasicVector<2, float> m_pixelPerPoint;
    bool m_isFullscreen;
    CoreUtils::BasicVector<2, int> m_topLeftCornerInWindow;
    CoreUtils::BasicVector<2, int> m_realWindowSize;
};
