#include "KeyboardMap.h"

#include <GL/freeglut.h>
#include <GL/glx.h>
#include <X11/XKBlib.h>
#include <X11/Xutil.h>

#include <vector>

namespace {

// The X key states behind GLUT's modifier bits: its Shift bit stands for Shift or Caps Lock, and it
// does not report Num Lock or the third-level shift, so every one of them is a possibility.
std::vector<unsigned int> possibleKeyStates(int glutModifiers, unsigned int group) {
    unsigned int fixed = XkbBuildCoreState(0, group);
    if (glutModifiers & GLUT_ACTIVE_CTRL) {
        fixed |= ControlMask;
    }
    if (glutModifiers & GLUT_ACTIVE_ALT) {
        fixed |= Mod1Mask;
    }
    std::vector<unsigned int> shifts{0};
    if (glutModifiers & GLUT_ACTIVE_SHIFT) {
        shifts = {ShiftMask, LockMask, ShiftMask | LockMask};
    }
    std::vector<unsigned int> states;
    for (unsigned int unreported :
         {0u, unsigned(Mod2Mask), unsigned(Mod5Mask), unsigned(Mod2Mask | Mod5Mask)}) {
        for (unsigned int shift : shifts) {
            states.push_back(fixed | shift | unreported);
        }
    }
    return states;
}

// Whether the key types the character in one of the states, as GLUT reads a key event.
bool typesCharacter(Display* display, unsigned int keycode, const std::vector<unsigned int>& states,
                    unsigned char character) {
    XKeyEvent event{};
    event.type = KeyPress;
    event.display = display;
    event.keycode = keycode;
    for (unsigned int state : states) {
        event.state = state;
        char text[8];
        if (XLookupString(&event, text, sizeof text, nullptr, nullptr) > 0 &&
            static_cast<unsigned char>(text[0]) == character) {
            return true;
        }
    }
    return false;
}

} // namespace

namespace KeyboardMap {

// Whether one physical key typed the pressed character with the pressed modifiers and types the
// released one with the modifiers of now, according to the X server's keyboard map.
bool samePhysicalKey(unsigned char pressed, int pressedModifiers, unsigned char released,
                     int releasedModifiers) {
    Display* display = glXGetCurrentDisplay();
    if (display == nullptr) {
        return false;
    }
    XkbStateRec keyboard{};
    XkbGetState(display, XkbUseCoreKbd, &keyboard);
    const std::vector<unsigned int> pressedStates = possibleKeyStates(pressedModifiers, keyboard.group);
    const std::vector<unsigned int> releasedStates = possibleKeyStates(releasedModifiers, keyboard.group);
    int first = 0, last = 0;
    XDisplayKeycodes(display, &first, &last);
    for (int keycode = first; keycode <= last; ++keycode) {
        if (typesCharacter(display, keycode, releasedStates, released) &&
            typesCharacter(display, keycode, pressedStates, pressed)) {
            return true;
        }
    }
    return false;
}

} // namespace KeyboardMap
