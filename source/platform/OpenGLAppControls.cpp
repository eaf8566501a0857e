/*
 * Passes GLUT's mouse and keyboard callbacks on to the engine and the game. GLUT calls plain
 * functions, so the state they share is static here: the game object, a flag for input since the
 * last reset, and a flag for Alt+F4. initControls must run before input can arrive, and
 * detachControls turns the callbacks into no-ops. Buttons and keys reach the engine first and the
 * game second.
 */
#include "OpenGLAppControls.h"

#include "AbstractMainClass.h"
#include "AppSetup.h"
#include "Engine.h"
#include "KeyboardManager.h"

#include <GL/freeglut.h>

using CoreUtils::BasicVector;

namespace {
// Not owned here; null means that no game is attached, and each callback checks it before doing
// anything else.
AbstractMainClass* s_mainClass = nullptr;
bool s_eventHappened = false;
// Stays set once raised, as nothing here clears it.
bool s_hasPressedAltF4 = false;

constexpr int WHEEL_UP_BUTTON = 3;
constexpr int WHEEL_DOWN_BUTTON = 4;
constexpr int WHEEL_STEP = 120;

BasicVector<2, int> toVirtual(int x, int y) {
    return AppSetup::instance()->convertRealPositionToVirtualPosition(BasicVector<2, int>(x, y));
}

// Shared by plain and special keys, which by now use the same engine codes. The engine hears the
// key before the game does.
void keyDown(int code) {
    Engine::instance()->onKeyPressedInternals(code);
    s_mainClass->onKeyPressed(code);
    s_eventHappened = true;
}

void keyUp(int code) {
    Engine::instance()->onKeyReleasedInternals(code);
    s_mainClass->onKeyReleased(code);
    s_eventHappened = true;
}
} // namespace

// Stores the game before registering the callbacks, so the first one to fire already finds it.
void OpenGLAppControls::initControls(AbstractMainClass* app) {
    resetEventHappenedToken(false);
    s_mainClass = app;
    glutMouseFunc(OpenGLApp_onPointerPressedOrReleased);
    glutMotionFunc(OpenGLApp_onPointerMovingActive);
    glutPassiveMotionFunc(OpenGLApp_onPointerMovingPassive);
    glutKeyboardFunc(OpenGLApp_onKeyDown);
    glutKeyboardUpFunc(OpenGLApp_onKeyUp);
    glutSpecialFunc(OpenGLApp_onKeyDownSpecial);
    glutSpecialUpFunc(OpenGLApp_onKeyUpSpecial);
}

// The callbacks stay registered with GLUT, so clearing the pointer is what keeps them from
// reaching a game that is going away.
void OpenGLAppControls::detachControls() {
    s_mainClass = nullptr;
}

// Passing true makes the next query report input although none came.
void OpenGLAppControls::resetEventHappenedToken(bool value) {
    s_eventHappened = value;
}

bool OpenGLAppControls::hasEventHappenedSinceReset() const {
    return s_eventHappened;
}

bool OpenGLAppControls::hasPressedAltF4() {
    return s_hasPressedAltF4;
}

// GLUT defines the modifiers only while a keyboard, special key or mouse button callback runs, so
// call this from within one.
int OpenGLAppControls::getActiveModifiers() {
    return glutGetModifiers();
}

void OpenGLApp_onPointerPressedOrReleased(int button, int state, int x, int y) {
    if (s_mainClass == nullptr) {
        return;
    }
    const BasicVector<2, int> v = toVirtual(x, y);
    // The wheel arrives as buttons 3 and 4 and must be sorted out first, or it would be taken for
    // a click. Only the game is told of it.
    if (button == WHEEL_UP_BUTTON || button == WHEEL_DOWN_BUTTON) {
        // GLUT reports a notch as a press and a release; the game hears both.
        s_mainClass->onPointerWheelChanged(button == WHEEL_UP_BUTTON ? WHEEL_STEP : -WHEEL_STEP, v.x(),
                                           v.y());
    } else if (state == GLUT_DOWN) {
        Engine::instance()->onPointerPressedInternals(button, x, y);
        s_mainClass->onPointerPressed(button, v.x(), v.y());
    } else if (state == GLUT_UP) {
        Engine::instance()->onPointerReleasedInternals(button, x, y);
        s_mainClass->onPointerReleased(button, v.x(), v.y());
    }
    s_eventHappened = true;
}

// Movement, with or without a button held, does not set s_eventHappened, so it does not count as
// input for hasEventHappenedSinceReset.
void OpenGLApp_onPointerMovingActive(int x, int y) {
    if (s_mainClass == nullptr) {
        return;
    }
    const BasicVector<2, int> v = toVirtual(x, y);
    Engine::instance()->onPointerMovedInternals(true, v.x(), v.y());
    s_mainClass->onPointerMoved(true, v.x(), v.y());
}

void OpenGLApp_onPointerMovingPassive(int x, int y) {
    if (s_mainClass == nullptr) {
        return;
    }
    const BasicVector<2, int> v = toVirtual(x, y);
    Engine::instance()->onPointerMovedInternals(false, v.x(), v.y());
    s_mainClass->onPointerMoved(false, v.x(), v.y());
}

void OpenGLApp_onKeyDown(unsigned char key, int, int) {
    if (s_mainClass != nullptr) {
        keyDown(key);
    }
}

void OpenGLApp_onKeyUp(unsigned char key, int, int) {
    if (s_mainClass != nullptr) {
        keyUp(key);
    }
}

void OpenGLApp_onKeyDownSpecial(int glutKey, int, int) {
    if (s_mainClass == nullptr) {
        return;
    }
    const int code = KeyboardManager::convertFromGlut(glutKey);
    // A key without an engine code is dropped whole: nobody is told and no event is noted.
    if (code == -1) {
        return;
    }
    keyDown(code);
    // Alt is looked up in the engine's keyboard state, not in GLUT's modifiers. The game has
    // already received F4 by now.
    if (code == KeyboardManager::KEY_F4 &&
        Engine::instance()->getKeyboardMgr()->getKey(KeyboardManager::KEY_ALT)) {
        s_hasPressedAltF4 = true;
    }
}

void OpenGLApp_onKeyUpSpecial(int glutKey, int, int) {
    if (s_mainClass == nullptr) {
        return;
    }
    const int code = KeyboardManager::convertFromGlut(glutKey);
    if (code == -1) {
        return;
    }
    keyUp(code);
}
