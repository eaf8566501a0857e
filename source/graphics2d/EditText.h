#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "BasicVector.h"

/// A one-line text input drawn with the default font: a cursor, a length limit, optional stars
/// for passwords, input restricted to digits or to a set of characters, and a blinking caret.
class EditText {
public:
    /// Milliseconds, as Utils::getMillisecond counts them; the caret blinks by this clock.
    using MillisecondClock = std::function<int64_t()>;

    static constexpr unsigned char KEY_BACKSPACE = 8;
    static constexpr unsigned char KEY_DELETE = 127;
    static constexpr unsigned char KEY_CURSOR_TO_START = 11;
    static constexpr int64_t CARET_BLINK_MS = 500;
    /// The caret's bar glyph stands this many points left of the insertion point.
    static constexpr int CARET_OFFSET = 3;

    /// maxLength -1 is unlimited. digitsOnly wins over allowedCharacters; an empty set allows every
    /// drawable character.
    EditText(bool decorated, int maxLength, const CoreUtils::BasicVector<2, int>& position, bool isPassword,
             bool digitsOnly, const std::string& allowedCharacters, MillisecondClock clock = nullptr);

    /// Keys of the keyboard layer: backspace, delete, left and right arrows, 11 for the start of
    /// the text; any other drawable character is typed. Ignored while the field is inactive.
    void injectKeyEvent(unsigned char key);
    /// Inserts at the cursor unless the text is already at its length limit.
    void insertChar(char c);
    /// Appends the whole string, or nothing at all when it would pass the length limit.
    void insertStringAtEnd(const char* s);
    void eraseText();
    /// size is the font size of Scene2D::drawText. Call every frame: the caret blinks on frames
    /// that draw.
    void draw(float size);

    const std::string& getText() const { return m_text; }
    int getCursor() const { return m_cursor; }
    char getDecorationLeft() const { return m_decorationLeft; }
    char getDecorationRight() const { return m_decorationRight; }

    bool isActive() const { return m_isActive; }
    /// An inactive field shows its text, takes no keys and shows no caret.
    void setActive(bool active) { m_isActive = active; }
    const CoreUtils::BasicVector<4, unsigned char>& getColour() const { return m_colour; }
    void setColour(const CoreUtils::BasicVector<4, unsigned char>& colour) { m_colour = colour; }
    const CoreUtils::BasicVector<2, int>& getPosition() const { return m_position; }
    void setPosition(const CoreUtils::BasicVector<2, int>& position) { m_position = position; }

private:
    void typeCharacter(char c);
    bool isAtLengthLimit(size_t extra) const;

    std::string m_text;
    int m_cursor = 0;
    CoreUtils::BasicVector<2, int> m_position;
    char m_decorationLeft;
    char m_decorationRight;
    bool m_isActive = true;
    int m_maxLength;
    int64_t m_lastBlinkTime = 0;
    bool m_isCaretVisible = false;
    bool m_isPassword;
    bool m_digitsOnly;
    std::string m_allowedCharacters;
    CoreUtils::BasicVector<4, unsigned char> m_colour;
    MillisecondClock m_clock;
};
