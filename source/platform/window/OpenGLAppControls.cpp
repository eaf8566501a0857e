#include "OpenGLAppControls.h"

#include "AbstractMainClass.h"
#include "AppSetup.h"
#include "Engine.h"
#include "HeadlessContext.h"
#include "JoystickManager.h"
#include "KeyboardManager.h"
#include "KeyboardMap.h"
#include "Screenshot.h"
#include "Session.h"

#include <GL/freeglut.h>

#include <algorithm>
#include <vector>

using CoreUtils::BasicVector;

namespace {
AbstractMainClass* s_mainClass = nullptr;
bool s_eventHappened = false;
bool s_hasPressedAltF4 = false;

constexpr int WHEEL_UP_BUTTON = 3;
constexpr int WHEEL_DOWN_BUTTON = 4;
constexpr int WHEEL_STEP = 120;

BasicVector<2, int> toVirtual(int x, int y) {
    return AppSetup::instance()->convertRealPositionToVirtualPosition(BasicVector<2, int>(x, y));
}

using SessionFile::InputEvent;

// While a recorded event is delivered, the modifiers it was recorded with stand for the window
// system's; -1 outside a replayed event.
int s_replayedModifiers = -1;

// The engine and then the game receive an event, recorded or live.
void apply(const InputEvent& event) {
    Engine* engine = Engine::instance();
    switch (event.type) {
    case InputEvent::KeyDown:
        engine->onKeyPressedInternals(event.a);
        s_mainClass->onKeyPressed(event.a);
        if (event.a == KeyboardManager::KEY_F4 &&
            engine->getKeyboardMgr()->getKey(KeyboardManager::KEY_ALT)) {
            s_hasPressedAltF4 = true;
        }
        break;
    case InputEvent::KeyUp:
        engine->onKeyReleasedInternals(event.a);
        s_mainClass->onKeyReleased(event.a);
        break;
    case InputEvent::PointerDown:
    case InputEvent::PointerUp:
    case InputEvent::Wheel:
    case InputEvent::PointerMoved: {
        const BasicVector<2, int> v = toVirtual(event.b, event.c);
        if (event.type == InputEvent::PointerDown) {
            engine->onPointerPressedInternals(event.a, event.b, event.c);
            s_mainClass->onPointerPressed(event.a, v.x(), v.y());
        } else if (event.type == InputEvent::PointerUp) {
            engine->onPointerReleasedInternals(event.a, event.b, event.c);
            s_mainClass->onPointerReleased(event.a, v.x(), v.y());
        } else if (event.type == InputEvent::Wheel) {
            s_mainClass->onPointerWheelChanged(event.a, v.x(), v.y());
        } else {
            engine->onPointerMovedInternals(event.a != 0, v.x(), v.y());
            s_mainClass->onPointerMoved(event.a != 0, v.x(), v.y());
            return;
        }
        break;
    }
    case InputEvent::PadConnected:
    case InputEvent::PadDisconnected:
    case InputEvent::PadButtonDown:
    case InputEvent::PadButtonUp: {
        const auto player = JoystickManager::PlayerId(event.a);
        const auto button = JoystickManager::Button(event.b);
        if (event.type == InputEvent::PadConnected) {
            s_mainClass->onJoystickConnected(player);
        } else if (event.type == InputEvent::PadDisconnected) {
            s_mainClass->onJoystickDisconnected(player);
        } else if (event.type == InputEvent::PadButtonDown) {
            s_mainClass->onJoystickButtonPressed(player, button);
        } else {
            s_mainClass->onJoystickButtonReleased(player, button);
        }
        break;
    }
    default:
        return;
    }
    // Motion does not end a wait for input; everything else does.
    s_eventHappened = true;
}

// A live event: kept in the recording if one is made, then delivered.
void dispatch(const InputEvent& event) {
    if (Session::isActive()) {
        Session::recordEvent(event);
    }
    apply(event);
}

void keyDown(int code) {
    dispatch({InputEvent::KeyDown, code, OpenGLAppControls::getActiveModifiers(), 0});
    // F12 keeps the window's picture in the per-user folder, whatever the game does with the key.
    if (code == KeyboardManager::KEY_F12) {
        Screenshot::requestNumbered();
    }
}

void keyUp(int code) {
    dispatch({InputEvent::KeyUp, code, OpenGLAppControls::getActiveModifiers(), 0});
}

// A character key's code follows the modifiers of the moment, and GLUT reports a release with the
// modifiers of release time: Shift+A goes down as 'A' and comes up as 'a', Ctrl+B goes down as 2 and
// comes up as 'b'. Each pressed code is kept with the modifiers it was typed with, so that its
// release can be told by the physical key that typed it.
struct PressedCharacter {
    unsigned char code;
    int modifiers;
};
std::vector<PressedCharacter> s_pressedCharacters;

// The code the released key was pressed as: the same code when it is held, else the held code the
// same physical key typed. A release that matches no press keeps its own code.
int codePressedBy(unsigned char released, int modifiers) {
    auto found = std::find_if(s_pressedCharacters.begin(), s_pressedCharacters.end(),
                              [&](const PressedCharacter& p) { return p.code == released; });
    if (found == s_pressedCharacters.end()) {
        found = std::find_if(
            s_pressedCharacters.begin(), s_pressedCharacters.end(), [&](const PressedCharacter& p) {
                return KeyboardMap::samePhysicalKey(p.code, p.modifiers, released, modifiers);
            });
    }
    if (found == s_pressedCharacters.end()) {
        return released;
    }
    const int code = found->code;
    s_pressedCharacters.erase(found);
    return code;
}
} // namespace

void OpenGLAppControls::initControls(AbstractMainClass* app) {
    resetEventHappenedToken(false);
    s_mainClass = app;
    // A replay takes its input from the recording alone; live input comes back after it, if at all.
    if (Session::isReplaying()) {
        Session::setEventSink([](const InputEvent& event) {
            if (s_mainClass == nullptr) {
                return;
            }
            s_replayedModifiers =
                event.type == InputEvent::KeyDown || event.type == InputEvent::KeyUp ? event.b : 0;
            apply(event);
            s_replayedModifiers = -1;
        });
        return;
    }
    // Off-screen there is no window to hear from.
    if (HeadlessContext::isOpen()) {
        return;
    }
    glutMouseFunc(OpenGLApp_onPointerPressedOrReleased);
    glutMotionFunc(OpenGLApp_onPointerMovingActive);
    glutPassiveMotionFunc(OpenGLApp_onPointerMovingPassive);
    glutKeyboardFunc(OpenGLApp_onKeyDown);
    glutKeyboardUpFunc(OpenGLApp_onKeyUp);
    glutSpecialFunc(OpenGLApp_onKeyDownSpecial);
    glutSpecialUpFunc(OpenGLApp_onKeyUpSpecial);
}

void OpenGLAppControls::detachControls() {
    s_mainClass = nullptr;
}

void OpenGLAppControls::resetEventHappenedToken(bool value) {
    s_eventHappened = value;
}

bool OpenGLAppControls::hasEventHappenedSinceReset() const {
    return s_eventHappened;
}

bool OpenGLAppControls::hasPressedAltF4() {
    return s_hasPressedAltF4;
}

void OpenGLAppControls::pollGamepads() {
    JoystickManager* pads = Engine::instance()->getJoystickMgr();
    if (s_mainClass == nullptr || pads == nullptr) {
        return;
    }
    using PadEvent = JoystickManager::Event;
    // A replay takes its pads from the recording alone, where they were polled.
    if (Session::isReplaying()) {
        while (const auto event = Session::takePadEvent()) {
            if (event->a < 0 || event->a >= JoystickManager::PLAYER_COUNT || event->b < 0 ||
                event->b >= JoystickManager::BUTTON_COUNT) {
                continue;
            }
            const auto type = PadEvent::Type(event->type - InputEvent::PadConnected);
            pads->applyRecorded(
                {type, JoystickManager::PlayerId(event->a), JoystickManager::Button(event->b)});
            apply(*event);
        }
        return;
    }
    for (const PadEvent& event : pads->poll()) {
        dispatch({InputEvent::Type(InputEvent::PadConnected + event.type), event.player, event.button, 0});
    }
}

int OpenGLAppControls::getActiveModifiers() {
    if (s_replayedModifiers >= 0) {
        return s_replayedModifiers;
    }
    return glutGetModifiers();
}

void OpenGLApp_onPointerPressedOrReleased(int button, int state, int x, int y) {
    if (s_mainClass == nullptr) {
        return;
    }
    if (button == WHEEL_UP_BUTTON || button == WHEEL_DOWN_BUTTON) {
        // GLUT reports a notch as a press and a release of its button: one step, heard at the press.
        if (state == GLUT_DOWN) {
            dispatch({InputEvent::Wheel, button == WHEEL_UP_BUTTON ? WHEEL_STEP : -WHEEL_STEP, x, y});
        } else {
            s_eventHappened = true;
        }
    } else if (state == GLUT_DOWN) {
        dispatch({InputEvent::PointerDown, button, x, y});
    } else if (state == GLUT_UP) {
        dispatch({InputEvent::PointerUp, button, x, y});
    } else {
        s_eventHappened = true;
    }
}

void OpenGLApp_onPointerMovingActive(int x, int y) {
    if (s_mainClass != nullptr) {
        dispatch({InputEvent::PointerMoved, 1, x, y});
    }
}

void OpenGLApp_onPointerMovingPassive(int x, int y) {
    if (s_mainClass != nullptr) {
        dispatch({InputEvent::PointerMoved, 0, x, y});
    }
}

void OpenGLApp_onKeyDown(unsigned char key, int, int) {
    if (s_mainClass == nullptr) {
        return;
    }
    // A key held down repeats its press; the first one's modifiers are the ones it was typed with.
    if (std::none_of(s_pressedCharacters.begin(), s_pressedCharacters.end(),
                     [&](const PressedCharacter& p) { return p.code == key; })) {
        s_pressedCharacters.push_back({key, glutGetModifiers()});
    }
    keyDown(key);
}

void OpenGLApp_onKeyUp(unsigned char key, int, int) {
    if (s_mainClass != nullptr) {
        keyUp(codePressedBy(key, glutGetModifiers()));
    }
}

void OpenGLApp_onKeyDownSpecial(int glutKey, int, int) {
    if (s_mainClass == nullptr) {
        return;
    }
    const int code = KeyboardManager::convertFromGlut(glutKey);
    if (code == -1) {
        return;
    }
    keyDown(code);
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
