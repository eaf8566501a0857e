/*
 * Tracks which keys are down in a table indexed by engine key code, and translates between those
 * codes, GLUT's special-key numbers and text. A press goes to a hook shared by all instances and
 * then into the table; a release goes to the table alone. Shift, Ctrl and Alt are read from
 * OpenGLAppControls instead of the table.
 */
#include "KeyboardManager.h"

#include "OpenGLAppControls.h"
#include "Utils.h"

#include <cstdlib>

namespace {
void (*keyEventFunction)(int) = nullptr;

// Both ends of the table are guarded: a code outside it is a caller's bug, not a key.
void checkTableIndex(int key) {
    if (key < 0 || key >= KeyboardManager::KEY_TABLE_SIZE) {
        Utils::die();
    }
}
} // namespace

KeyboardManager::KeyboardManager() {
    initKeysAsNotPressed();
}

void KeyboardManager::initKeysAsNotPressed() {
    for (bool& key : m_keys) {
        key = false;
    }
}

void KeyboardManager::onKeyPressed(int key) {
    checkTableIndex(key);
    // The hook runs before the table changes, so a hook that calls getKey gets false on a first
    // press and true on a repeat without a release.
    if (keyEventFunction != nullptr) {
        keyEventFunction(key);
    }
    m_keys[key] = true;
}

void KeyboardManager::onKeyReleased(int key) {
    checkTableIndex(key);
    m_keys[key] = false;
}

void KeyboardManager::setKeyPressedEventFunction(void (*fn)(int)) {
    keyEventFunction = fn;
}

bool KeyboardManager::getKey(int key) {
    if (key < 0) {
        Utils::die();
    }
    // Codes 0 to 267 are table reads; 268 to 270 go on to getModifier, which dies on anything
    // else.
    if (key <= KEY_F12) {
        return m_keys[key];
    }
    return getModifier(key, false);
}

bool KeyboardManager::getModifier(int key, bool) const {
    int bit = 0;
    switch (key) {
    case KEY_SHIFT:
        bit = 1;
        break;
    case KEY_CTRL:
        bit = 2;
        break;
    case KEY_ALT:
        bit = 4;
        break;
    default:
        Utils::die();
    }
    // The active modifiers are a bit mask: with Shift and Alt held it is 1 + 4 = 5, so asking for
    // Ctrl tests 5 & 2 and gives false.
    return (OpenGLAppControls::getActiveModifiers() & bit) != 0;
}

int KeyboardManager::convertFromGlut(int glutSpecialKey) {
    // GLUT's numbers: F1-F12 are 1-12, then left 100, up 101, right 102, down 103, page up 104,
    // page down 105.
    if (glutSpecialKey >= 1 && glutSpecialKey <= 12) {
        // F4 arrives as 4 and becomes 256 - 1 + 4 = 259, which is KEY_F4.
        return KEY_F1 - 1 + glutSpecialKey;
    }
    switch (glutSpecialKey) {
    case 100:
        return KEY_LEFT;
    case 101:
        return KEY_UP;
    case 102:
        return KEY_RIGHT;
    case 103:
        return KEY_DOWN;
    case 104:
        return KEY_PAGE_UP;
    case 105:
        return KEY_PAGE_DOWN;
    default:
        return -1;
    }
}

std::string KeyboardManager::convertFromKeyToStr(int key) {
    if (key > 255) {
        return "F" + std::to_string(key - 255);
    }
    switch (key) {
    case KEY_RIGHT:
        return "RIGHT";
    case KEY_LEFT:
        return "LEFT";
    case KEY_UP:
        return "UP";
    case KEY_DOWN:
        return "DOWN";
    default:
        break;
    }
    if (key >= 32 && key <= 127) {
        return std::string(1, static_cast<char>(key));
    }
    // Control codes without a name end up here: Escape becomes "ASCII:27", which
    // convertFromStrToKey reads back as 27.
    return "ASCII:" + std::to_string(key);
}

int KeyboardManager::convertFromStrToKey(const std::string& name) {
    // The length test lets a lone "F" fall through to the single-character case, where it gives
    // 70, while "F4" gives 259.
    if (name.size() >= 2 && name[0] == 'F') {
        return 255 + std::atoi(name.c_str() + 1);
    }
    if (name.size() >= 2 && name.compare(0, 6, "ASCII:") == 0) {
        return std::atoi(name.c_str() + 6);
    }
    if (name == "RIGHT") {
        return KEY_RIGHT;
    }
    if (name == "LEFT") {
        return KEY_LEFT;
    }
    if (name == "TOP") {
        return KEY_UP;
    }
    if (name == "BOTTOM") {
        return KEY_DOWN;
    }
    if (name.size() != 1) {
        Utils::dieErrorMessageToUser("Unknown key code: " + name);
    }
    return static_cast<signed char>(name[0]);
}
