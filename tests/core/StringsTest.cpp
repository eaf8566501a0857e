/*
 * Checks the text helpers of Utils and the basename of FileUtil against fixed inputs and exact
 * results. Several tests walk a table of cases and add the input to the failure message. Helpers
 * that return a raw char array hand it to the caller, so the tests wrap it in unique_ptr<char[]>
 * or release it with delete[]. The tests share no state and can run in any order.
 */
#include "EngineError.h"
#include "FileUtil.h"
#include "Utils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;
using Pieces = std::vector<std::string>;

// Only one empty piece at the very end is dropped: "a,b,," gives a, b and one empty piece, and ","
// gives a single empty piece.
TEST(StringsTest, SplitKeepsInnerEmptyPiecesButNoTrailingOne) {
    struct Case {
        const char* text;
        Pieces expected;
    };
    const Case cases[] = {
        {"a,,b,", {"a", "", "b"}},
        {"", {}},
        {",", {""}},
        {",a", {"", "a"}},
        {"a,b,,", {"a", "b", ""}},
        {"no delimiter", {"no delimiter"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utils::splitString(c.text, ','), c.expected) << '"' << c.text << '"';
    }
}

TEST(StringsTest, JoinPutsTheSeparatorOnlyBetween) {
    EXPECT_EQ(Utils::join({"a", "b"}, ", "), "a, b");
    EXPECT_EQ(Utils::join({"a"}, ", "), "a");
    EXPECT_EQ(Utils::join({}, ", "), "");
    EXPECT_EQ(Utils::join({"", "", ""}, "-"), "--");
    // Split and join undo each other here because the text does not end in the delimiter; "x;"
    // would come back as "x".
    EXPECT_EQ(Utils::join(Utils::splitString("x;y;;z", ';'), ";"), "x;y;;z");
}

TEST(StringsTest, TrimRemovesOnlyTrailingWhitespace) {
    struct Case {
        const char* text;
        const char* expected;
    };
    // Text made only of whitespace comes back unchanged, and a vertical tab does not count as
    // whitespace to trim.
    const Case cases[] = {
        {"  word \t\n", "  word"}, {"a\r\n", "a"}, {"a b", "a b"},
        {" \t\n", " \t\n"},        {"", ""},       {"x\v", "x\v"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utils::trim(c.text), c.expected) << '"' << c.text << '"';
    }
}

TEST(StringsTest, ItoaAllocatesExactlyTheTextAndItsZero) {
    struct Case {
        int value;
        const char* text;
    };
    const Case cases[] = {
        {0, "0"}, {-45, "-45"}, {7, "7"}, {2147483647, "2147483647"}, {-2147483647 - 1, "-2147483648"}};
    for (const Case& c : cases) {
        std::unique_ptr<char[]> text(Utils::itoa(c.value));
        EXPECT_STREQ(text.get(), c.text);
    }
    EXPECT_EQ(Utils::intToString(-9000000000LL), "-9000000000");
    EXPECT_EQ(Utils::intToString(0), "0");
}

TEST(StringsTest, WideConversions) {
    const std::string bytes("a\xe9\x01z", 4);
    const std::wstring wide = Utils::stows(bytes);
    ASSERT_EQ(wide.size(), 4u);
    // The byte 0xe9 must widen to 0xe9 and not be sign-extended where char is signed.
    EXPECT_EQ(wide[1], static_cast<wchar_t>(0xe9));
    EXPECT_EQ(Utils::wstos(wide), bytes);
    EXPECT_EQ(Utils::convertStringToWString(bytes), wide);
    // Only the low byte of each character is kept: 0x0141 becomes 0x41.
    EXPECT_EQ(Utils::wstos(L"\u0141x"), "\x41x");
    // Only what is one byte in the C locale survives.
    EXPECT_EQ(Utils::convertWStringToString(L"a\u00e9b"), "ab");
    EXPECT_EQ(Utils::convertWStringToString(L"plain/ascii.png"), "plain/ascii.png");
    EXPECT_EQ(Utils::convertWStringToString(L"\u4e2d"), "");
}

TEST(StringsTest, FragmentCopy) {
    std::unique_ptr<char[]> fragment(Utils::copyFragmentOfStringIntoNewString("hello", 1, 3));
    EXPECT_STREQ(fragment.get(), "el");
    // A source shorter than the fragment leaves zeros behind it.
    std::unique_ptr<char[]> padded(Utils::copyFragmentOfStringIntoNewString("hi", 0, 5));
    EXPECT_EQ(std::memcmp(padded.get(), "hi\0\0\0\0", 6), 0);
}

TEST(StringsTest, FragmentCopyWithoutLengthRaises) {
    for (int end : {2, 1}) {
        // The capture keeps whatever the failing call prints out of the test output, and must be
        // closed in each pass before the next one opens.
        CaptureStdout();
        try {
            delete[] Utils::copyFragmentOfStringIntoNewString("hello", 2, end);
            ADD_FAILURE() << "no error for end " << end;
        } catch (const EngineError& error) {
            EXPECT_EQ(error.getMessage(), "copyFragmentOfStringIntoNewString: end <= beginning");
        }
        GetCapturedStdout();
    }
}

TEST(StringsTest, PathPieces) {
    struct Case {
        const char* path;
        const char* dirname;
        const char* basename;
    };
    // dirname cuts at the last forward slash only and returns the whole path when there is none,
    // while basename also cuts at a backslash.
    const Case cases[] = {
        {"a/b/c.png", "a/b", "c.png"},     {"c.png", "c.png", "c.png"}, {"/root", "", "root"},
        {"a\\b.png", "a\\b.png", "b.png"}, {"a\\b/c", "a\\b", "c"},     {"dir/", "dir", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utils::dirname(c.path), c.dirname) << c.path;
        EXPECT_EQ(FileUtil::basename(c.path), c.basename) << c.path;
    }
    EXPECT_EQ(Utils::replaceSlashesByBackslashes("a/b//c"), "a\\b\\\\c");
}
