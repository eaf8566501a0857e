#include "TextWrap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace {

// Ten points a character, spaces included: widths are easy to read off the cases.
int tenPerCharacter(const std::string& line) {
    return static_cast<int>(line.size()) * 10;
}

TEST(TextWrap, BreaksAtSpacesCutsOverlongWordsAndKeepsNewlines) {
    struct Case {
        const char* text;
        int maxWidth;
        const char* expected;
    };
    const Case cases[] = {
        {"fits on one line", 160, "fits on one line"},
        {"fits on one line", 1000, "fits on one line"},
        {"one two three", 70, "one two\nthree"},
        {"one two three", 69, "one\ntwo\nthree"},
        // The space at a break goes, with a trailing one that would not fit.
        {"abc def ", 70, "abc def"},
        {"first\nsecond line here", 110, "first\nsecond line\nhere"},
        {"a\n\nb\n", 100, "a\n\nb\n"},
        // A word too wide for a line of its own is cut where it overflows.
        {"see /a/very/long/path now", 60, "see\n/a/ver\ny/long\n/path\nnow"},
        // Narrower than one character: one a line, never an endless loop.
        {"abc", 5, "a\nb\nc"},
        {"", 50, ""},
    };
    for (const Case& c : cases) {
        const std::string wrapped = TextWrap::wrap(c.text, c.maxWidth, tenPerCharacter);
        EXPECT_EQ(wrapped, c.expected) << '"' << c.text << "\" in " << c.maxWidth;
        std::istringstream lines(wrapped);
        for (std::string line; std::getline(lines, line);) {
            EXPECT_TRUE(tenPerCharacter(line) <= c.maxWidth || line.size() == 1) << '"' << line << '"';
        }
    }
}

// Nothing of the text is lost or reordered: only spaces become newlines, and cut words are split.
TEST(TextWrap, KeepsEveryCharacterInOrder) {
    const std::string text =
        "FATAL ERROR - Could not continue, please provide the message below to the developer(s) for "
        "diagnosis: \nCould not open ./data/x.png (looked for in the working directory /tmp/somewhere)";
    for (int width : {40, 200, 530, 1048}) {
        std::string wrapped = TextWrap::wrap(text, width, tenPerCharacter);
        std::string original = text;
        const auto isGap = [](char c) { return c == ' ' || c == '\n'; };
        wrapped.erase(std::remove_if(wrapped.begin(), wrapped.end(), isGap), wrapped.end());
        original.erase(std::remove_if(original.begin(), original.end(), isGap), original.end());
        EXPECT_EQ(wrapped, original) << width;
    }
}

} // namespace
