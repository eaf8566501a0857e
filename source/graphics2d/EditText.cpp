/*
 * Edits a one-line string by key codes and paints it with a blinking caret. injectKeyEvent() turns
 * a code into a cursor move, a deletion or, through the filters of typeCharacter(), a call of
 * insertChar(). Each edit keeps m_cursor between 0 and the text's length, which the erase and
 * insert positions rely on. draw() places the caret by that same cursor and advances the blink
 * state.
 */
#include "EditText.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "CoreUtils.h"
#include "Engine.h"
#include "KeyboardManager.h"
#include "Scene2D.h"
#include "Utils.h"

using CoreUtils::BasicVector;

namespace {

Scene2D* engineScene() {
    return Engine::instance() != nullptr ? Engine::instance()->getScene2DMgr() : nullptr;
}

// Asserts a scene, because painting has no fallback of the kind isDrawable() has.
Scene2D& drawingScene() {
    Scene2D* scene = engineScene();
    Utils::assertion(scene != nullptr);
    return *scene;
}

bool isDrawable(char c) {
    // Without a running engine there is no font to ask; every glyph sheet holds space and
    // "!" to "~", so that is what a field accepts then.
    if (const Scene2D* scene = engineScene())
        return scene->isDrawableCharacter(c);
    return c == ' ' || (c >= '!' && c <= '~');
}

} // namespace

// An empty clock falls back to Utils::getMillisecond. The decoration characters are stored for the
// getters; draw() paints neither.
EditText::EditText(bool decorated, int maxLength, const BasicVector<2, int>& position, bool isPassword,
                   bool digitsOnly, const std::string& allowedCharacters, MillisecondClock clock)
    : m_position(position), m_decorationLeft(decorated ? '/' : ' '),
      m_decorationRight(decorated ? '\\' : ' '), m_maxLength(maxLength), m_isPassword(isPassword),
      m_digitsOnly(digitsOnly), m_allowedCharacters(allowedCharacters), m_colour(CoreUtils::colorWhite),
      m_clock(clock ? std::move(clock) : MillisecondClock(Utils::getMillisecond)) {}

void EditText::injectKeyEvent(unsigned char key) {
    if (!m_isActive)
        return;
    const int length = static_cast<int>(m_text.size());
    switch (key) {
    case KEY_BACKSPACE:
        if (m_cursor > 0) {
            m_text.erase(static_cast<size_t>(m_cursor - 1), 1);
            --m_cursor;
        }
        break;
    case KEY_DELETE:
        if (m_cursor < length)
            m_text.erase(static_cast<size_t>(m_cursor), 1);
        break;
    case KeyboardManager::KEY_LEFT:
        if (m_cursor > 0)
            --m_cursor;
        break;
    case KeyboardManager::KEY_RIGHT:
        if (m_cursor < length)
            ++m_cursor;
        break;
    case KEY_CURSOR_TO_START:
        m_cursor = 0;
        break;
    default:
        typeCharacter(static_cast<char>(key));
        break;
    }
}

// Typed keys are filtered here; insertChar() and insertStringAtEnd() check the length limit but
// not the characters.
void EditText::typeCharacter(char c) {
    // The font draws a newline as a line break, which a one-line field cannot show or measure.
    if (c == '\n' || !isDrawable(c))
        return;
    if (m_digitsOnly) {
        if (c >= '0' && c <= '9')
            insertChar(c);
        return;
    }
    if (!m_allowedCharacters.empty() && m_allowedCharacters.find(c) == std::string::npos)
        return;
    insertChar(c);
}

// With m_maxLength 5 and 4 characters held, one more gives 5 > 5, false, and fits; the next gives
// 6 > 5 and is refused. Negative limits other than -1 are raised to 0 before the cast, which would
// otherwise turn them into huge sizes.
bool EditText::isAtLengthLimit(size_t extra) const {
    return m_maxLength != -1 && m_text.size() + extra > static_cast<size_t>(std::max(m_maxLength, 0));
}

void EditText::insertChar(char c) {
    if (isAtLengthLimit(1))
        return;
    m_text.insert(static_cast<size_t>(m_cursor), 1, c);
    ++m_cursor;
}

void EditText::insertStringAtEnd(const char* s) {
    Utils::assertion(s != nullptr);
    if (isAtLengthLimit(std::strlen(s)))
        return;
    m_text += s;
    m_cursor = static_cast<int>(m_text.size());
}

void EditText::eraseText() {
    m_text.clear();
    m_cursor = 0;
}

void EditText::draw(float size) {
    Scene2D& scene = drawingScene();
    if (m_isPassword) {
        // Each star starts at the pen position the previous drawText() returned.
        BasicVector<2, int> pen = m_position;
        for (size_t i = 0; i < m_text.size(); ++i)
            pen = scene.drawText(nullptr, "*", pen, size, m_colour, false, false, false, -1);
    } else {
        scene.drawText(nullptr, m_text.c_str(), m_position, size, m_colour, false, false, false, -1);
    }
    if (!m_isActive)
        return;

    const int64_t now = m_clock();
    // At most one flip per frame, however long the gap since the last one.
    if (now - m_lastBlinkTime > CARET_BLINK_MS) {
        m_lastBlinkTime = now;
        m_isCaretVisible = !m_isCaretVisible;
    }
    if (!m_isCaretVisible)
        return;
    // All stars are equally wide, so one star's width times the cursor gives the offset; plain
    // text is measured up to the cursor.
    const int textWidth = m_isPassword ? scene.getSizeText(nullptr, "*", size, -1).x() * m_cursor
                                       : scene.getSizeText(nullptr, m_text.c_str(), size, m_cursor).x();
    const BasicVector<2, int> caret(m_position.x() + textWidth - CARET_OFFSET, m_position.y());
    scene.drawText(nullptr, "|", caret, size, m_colour, false, false, false, -1);
}
