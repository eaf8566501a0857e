/*
 * Creates the drawing context, as a freeglut window or off-screen, and sets the fixed-function
 * state the engine draws with. init2 chooses by HeadlessContext::wanted; once a context exists,
 * the methods that talk to the window system ask isOpen first. setPixelPerPoint stores the scale,
 * corner and real size, from which set2DMode builds viewport and projection. manageOpenGL closes a
 * frame: screenshot, swap, event pump, then the drawing target of the next one.
 */
#include "OpenGL.h"
#include "HeadlessContext.h"
#include "LoadedLibraries.h"
#include "ReplayDrawing.h"
#include "VBO.h"

#include "Screenshot.h"
#include "Session.h"
#include "Utils.h"

#include <GL/freeglut.h>
#include <GL/glu.h>

using CoreUtils::BasicVector;

namespace {
// freeglut ends the process when it has a redisplay to run and no display callback, and the
// engine draws from its own loop, so the callback has nothing to do.
void onDisplayNothing() {}

// RGBA, double buffer, alpha, depth and multisample.
constexpr unsigned int DISPLAY_MODE = GLUT_RGBA | GLUT_DOUBLE | GLUT_ALPHA | GLUT_DEPTH | GLUT_MULTISAMPLE;
// In the order listed the flags are 0, 0x02, 0x08, 0x10 and 0x80, which add up to 0x9A.
static_assert(DISPLAY_MODE == 0x9A);
} // namespace

OpenGL::OpenGL(const char* title, const BasicVector<2, int>& size, bool fullscreen, bool)
    : m_pixelPerPoint(1.0f, 1.0f), m_isFullscreen(false), m_topLeftCornerInWindow(0, 0),
      m_realWindowSize(size) {
    init2(title, size);
    if (fullscreen) {
        setMode(true, -1, -1);
    }
}

void OpenGL::init2(const char* title, const BasicVector<2, int>& size) {
    if (HeadlessContext::wanted()) {
        HeadlessContext::open(size);
    } else {
        glutInitDisplayMode(DISPLAY_MODE);
        glutInitWindowSize(size.x(), size.y());
        glutCreateWindow(title);
        glutDisplayFunc(onDisplayNothing);
    }
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_FOG);
    glEnable(GL_ALPHA_TEST);
    // Fragments with alpha of 0.1 or less are dropped before blending: 25 of 255 goes, 26 stays.
    glAlphaFunc(GL_GREATER, 0.1f);
    VBO::checkAndInit();
    // The driver and what it brought along stay until exit, where a sanitized build can name them.
    LoadedLibraries::keepLoadedUntilExit();
}

void OpenGL::setMode(bool fullscreen, int width, int height) {
    if (fullscreen && width == -1 && height == -1 && !HeadlessContext::isOpen()) {
        glutFullScreen();
        m_isFullscreen = true;
    }
}

void OpenGL::setFullscreen(bool fullscreen) {
    // Off-screen there is no screen to fill: the picture keeps its size.
    if (fullscreen == m_isFullscreen || HeadlessContext::isOpen()) {
        return;
    }
    if (fullscreen) {
        glutFullScreen();
    } else {
        glutLeaveFullScreen();
    }
    m_isFullscreen = fullscreen;
}

void OpenGL::setTitle(const char* title) {
    if (!HeadlessContext::isOpen()) {
        glutSetWindowTitle(title);
    }
}

void OpenGL::setCursorVisible(bool visible) {
    if (!HeadlessContext::isOpen()) {
        glutSetCursor(visible ? GLUT_CURSOR_INHERIT : GLUT_CURSOR_NONE);
    }
}

void OpenGL::set2DMode() {
    // GL counts y from the bottom, hence the minus: a corner of (0, 20) gives y = -20 and moves
    // the picture 20 pixels down.
    glViewport(m_topLeftCornerInWindow.x(), -m_topLeftCornerInWindow.y(), m_realWindowSize.x(),
               m_realWindowSize.y());
    glFrontFace(GL_CCW);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    // With GL_CCW as front, shapes listed clockwise on the screen are back faces, so these are the
    // ones that survive and get filled.
    glCullFace(GL_FRONT);
    glPolygonMode(GL_BACK, GL_FILL);
    glPolygonMode(GL_FRONT, GL_POINT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Bottom and top are swapped so that y grows downwards. 1600 real pixels at 2.0 pixels per
    // point span 800 points.
    gluOrtho2D(0.0, double(m_realWindowSize.x()) / double(m_pixelPerPoint.x()),
               double(m_realWindowSize.y()) / double(m_pixelPerPoint.y()), 0.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void OpenGL::set3DMode(float fovY, float zNear, float zFar) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The height must not be zero. Only the matrices change here, so the depth test set2DMode
    // turned off stays off until the caller enables it.
    const float aspect = static_cast<float>(m_realWindowSize.x()) / static_cast<float>(m_realWindowSize.y());
    gluPerspective(fovY, aspect, zNear, zFar);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void OpenGL::manageOpenGL(const BasicVector<2, int>& windowSize) {
    // Must precede the swap, after which the back buffer's contents are undefined.
    Screenshot::beforeSwap();
    // Off-screen there is nothing to present and no window system to hear from.
    if (!HeadlessContext::isOpen()) {
        if (ReplayDrawing::isDrawingIntoWindow()) {
            glutSwapBuffers();
        }
        glutMainLoopEvent();
    }
    if (Session::isActive()) {
        Session::endEventPass();
        // Comes after the swap, which has to test the target the finished frame was drawn to.
        ReplayDrawing::drawIntoWindow(Session::drawsNow());
    }
    glColor3f(1.0f, 1.0f, 1.0f);
    // The raster position takes on the current colour when it is set, so white has to come first.
    glRasterPos2d(0.0, windowSize.y());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
}

BasicVector<2, int> OpenGL::getWindowRealSize() {
    if (HeadlessContext::isOpen()) {
        return HeadlessContext::size();
    }
    return BasicVector<2, int>(glutGet(GLUT_WINDOW_WIDTH), glutGet(GLUT_WINDOW_HEIGHT));
}

void OpenGL::setPixelPerPoint(const BasicVector<2, int>& realSize, const BasicVector<2, float>& pixelPerPoint,
                              const BasicVector<2, int>& corner) {
    Utils::assertion(m_realWindowSize.x() > 0 && m_realWindowSize.y() > 0);
    m_pixelPerPoint = pixelPerPoint;
    m_topLeftCornerInWindow = corner;
    m_realWindowSize = realSize;
    // Reads the three fields just stored, so it has to come last.
    set2DMode();
}
