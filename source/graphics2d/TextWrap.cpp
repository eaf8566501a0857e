/*
 * Breaks text into lines by feeding it word by word to a Wrapper, which keeps one open line and a
 * list of finished ones. A space or newline ends a word; a newline or the end of the text also
 * ends the line.
 */
#include "TextWrap.h"

#include <vector>

namespace TextWrap {

namespace {

class Wrapper {
public:
    Wrapper(int maxWidth, const std::function<int(const std::string&)>& widthOf)
        : m_maxWidth(maxWidth), m_widthOf(widthOf) {}

    void addWord(std::string word) {
        // A flag rather than a test for empty text: a leading space yields an empty word that
        // opens the line, so the space survives.
        if (m_started) {
            // The whole line is measured, not a sum of word widths.
            const std::string longer = m_line + " " + word;
            if (m_widthOf(longer) <= m_maxWidth) {
                m_line = longer;
                return;
            }
            if (word.empty()) {
                return; // a space at the break: it goes
            }
            endLine();
        }
        // A word alone on its line that still does not fit is cut where it overflows.
        while (word.size() > 1 && m_widthOf(word) > m_maxWidth) {
            // With one unit per character and a limit of 3, "abcdefgh" becomes "abc" and "def",
            // and "gh" stays open for more words.
            size_t fits = 1;
            while (fits + 1 < word.size() && m_widthOf(word.substr(0, fits + 1)) <= m_maxWidth) {
                ++fits;
            }
            m_lines.push_back(word.substr(0, fits));
            word.erase(0, fits);
        }
        m_line = word;
        m_started = true;
    }

    void endLine() {
        m_lines.push_back(m_line);
        m_line.clear();
        m_started = false;
    }

    std::string text() const {
        std::string joined;
        for (size_t i = 0; i < m_lines.size(); ++i) {
            joined += (i > 0 ? "\n" : "") + m_lines[i];
        }
        return joined;
    }

private:
    int m_maxWidth;
    // A reference, so the caller's function must outlive the wrapper.
    const std::function<int(const std::string&)>& m_widthOf;
    std::vector<std::string> m_lines;
    std::string m_line;
    bool m_started = false;
};

} // namespace

std::string wrap(const std::string& text, int maxWidth,
                 const std::function<int(const std::string&)>& widthOf) {
    Wrapper wrapper(maxWidth, widthOf);
    size_t start = 0;
    for (;;) {
        const size_t end = text.find_first_of(" \n", start);
        wrapper.addWord(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos || text[end] == '\n') {
            wrapper.endLine();
        }
        if (end == std::string::npos) {
            break;
        }
        // After a final newline this equals the text's length, where substr still gives an empty
        // word.
        start = end + 1;
    }
    return wrapper.text();
}

} // namespace TextWrap
