#pragma once

#include <string>

/// Which keys are held, and the engine's key codes: character bytes 0-255, arrows 28-31, page keys
/// 33-34, F1-F12 at 256-267 and the modifiers Shift 268, Ctrl 269, Alt 270.
class KeyboardManager {
public:
    static constexpr int KEY_ESCAPE = 27;
    static constexpr int KEY_RIGHT = 28;
    static constexpr int KEY_LEFT = 29;
    static constexpr int KEY_UP = 30;
    static constexpr int KEY_DOWN = 31;
    static constexpr int KEY_PAGE_UP = 33;
    static constexpr int KEY_PAGE_DOWN = 34;
    static constexpr int KEY_F1 = 256;
    static constexpr int KEY_F4 = 259;
    static constexpr int KEY_F12 = 267;
    static constexpr int KEY_SHIFT = 268;
    static constexpr int KEY_CTRL = 269;
    static constexpr int KEY_ALT = 270;
    static constexpr int KEY_TABLE_SIZE = 275;

    KeyboardManager();

    void initKeysAsNotPressed();
    /// The hook, when set, sees the key before the table records it.
    void onKeyPressed(int key);
    void onKeyReleased(int key);
    static void setKeyPressedEventFunction(void (*fn)(int));

    /// Codes up to F12 come from the table; the modifiers are asked of the window system, which
    /// only answers while one of its input callbacks runs.
    bool getKey(int key);
    bool getModifier(int key, bool) const;

    /// GLUT special-key number to engine code, -1 for keys the engine has no code for.
    static int convertFromGlut(int glutSpecialKey);
    static std::string convertFromKeyToStr(int key);
    static int convertFromStrToKey(const std::string& name);

private:
    bool m_keys[KEY_TABLE_SIZE];
};
