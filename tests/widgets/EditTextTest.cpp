// The text field's keys, limits and filters. No engine runs here, so the field accepts what every
// glyph sheet holds (space and "!" to "~"); the drawing tests ask a real font.

#include "EditText.h"
#include "CoreUtils.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Int2 = CoreUtils::BasicVector<2, int>;

// The keys are strings of their own, joined with + in the tests. Within one literal a hex escape
// takes in every hex digit that follows, so the code of TO_START with an "a" right after it would
// become one different number.
const std::string LEFT = "\x1d";
const std::string RIGHT = "\x1c";
const std::string BACKSPACE = "\b";
const std::string DEL = "\x7f";
const std::string TO_START = "\x0b";

// The filters and limit a test row asks for. Left at its defaults it describes a field without
// limit or filter, as -1 means unlimited while 0 is a real limit that takes nothing.
struct FieldKind {
    int maxLength = -1;
    bool digitsOnly = false;
    std::string allowed;
};

// The two flags passed as false are the decoration and the password mode, which have tests of
// their own below.
EditText makeField(const FieldKind& kind) {
    return EditText(false, kind.maxLength, Int2(0, 0), false, kind.digitsOnly, kind.allowed);
}

// Feeds the keys one by one, as a keyboard would. The cast matters for bytes above 127: where char
// is signed, \xc8 would otherwise arrive as -56 instead of 200.
void type(EditText& field, const std::string& keys) {
    for (char key : keys)
        field.injectKeyEvent(static_cast<unsigned char>(key));
}

// The cursor is the number of characters before it. For "abc", LEFT, LEFT, "x" it goes 3, 2, 1,
// and the insertion makes the text "axbc" with the cursor at 2.
struct KeyCase {
    const char* name;
    FieldKind kind;
    std::string keys;
    std::string text;
    int cursor;
};

TEST(EditText, handlesKeysInOrder) {
    const FieldKind any;
    const KeyCase cases[] = {
        {"typing inserts at the cursor", any, "abc" + LEFT + LEFT + "x", "axbc", 2},
        {"backspace erases before the cursor", any, "abc" + LEFT + BACKSPACE, "ac", 1},
        {"delete erases at the cursor", any, "abc" + TO_START + DEL, "bc", 0},
        {"backspace at the start changes nothing", any, "ab" + TO_START + BACKSPACE, "ab", 0},
        {"delete at the end changes nothing", any, "ab" + DEL, "ab", 2},
        {"left stops at the start", any, "a" + LEFT + LEFT + LEFT, "a", 0},
        {"right stops at the end", any, "ab" + LEFT + RIGHT + RIGHT + RIGHT, "ab", 2},
        {"key 11 goes to the start", any, "bc" + TO_START + "a", "abc", 1},
        {"a fourth letter past a limit of 3 is refused", {3, false, ""}, "abcd", "abc", 3},
        {"after a backspace the limit has room again", {3, false, ""}, "abcd" + BACKSPACE + "e", "abe", 3},
        {"the limit applies to insertion mid-text", {3, false, ""}, "abc" + LEFT + "x", "abc", 2},
        {"a limit of 0 takes nothing", {0, false, ""}, "a", "", 0},
        {"digits only ignores a letter and takes 7", {-1, true, ""}, "a7", "7", 1},
        {"allowed x, y, z ignores a and takes y", {-1, false, "xyz"}, "ay", "y", 1},
        {"digits only wins over the allowed set", {-1, true, "xyz12"}, "y735", "735", 3},
        {"editing keys work in a digits-only field", {-1, true, ""}, "12" + LEFT + BACKSPACE + DEL, "", 0},
        {"editing keys work with an allowed set", {-1, false, "xyz"}, "xy" + LEFT + "z", "xzy", 2},
        {"space is typed", any, "a b", "a b", 3},
        {"tab, enter, escape and newline are not drawable", any, "a\t\r\x1b\n", "a", 1},
        {"bytes above 127 are not drawable", any, "a\xc8\xff", "a", 1},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new field for each row, so no row depends on what an earlier one typed.
        EditText field = makeField(c.kind);
        type(field, c.keys);
        EXPECT_EQ(field.getText(), c.text);
        EXPECT_EQ(field.getCursor(), c.cursor);
    }
}

TEST(EditText, startsEmptyActiveAndWhite) {
    const EditText decorated(true, -1, Int2(12, 34), false, false, "");
    EXPECT_EQ(decorated.getText(), "");
    EXPECT_EQ(decorated.getCursor(), 0);
    EXPECT_TRUE(decorated.isActive());
    EXPECT_EQ(decorated.getColour(), CoreUtils::colorWhite);
    EXPECT_EQ(decorated.getPosition(), Int2(12, 34));
    EXPECT_EQ(decorated.getDecorationLeft(), '/');
    EXPECT_EQ(decorated.getDecorationRight(), '\\');

    // Without decoration the getters still give a character, a space, rather than zero.
    const EditText plain(false, -1, Int2(0, 0), false, false, "");
    EXPECT_EQ(plain.getDecorationLeft(), ' ');
    EXPECT_EQ(plain.getDecorationRight(), ' ');
}

TEST(EditText, inactiveFieldIgnoresEveryKeyUntilActivated) {
    EditText field(false, -1, Int2(0, 0), false, false, "");
    type(field, "ab");
    field.setActive(false);
    // Every kind of key is tried: typing, moving and both ways of erasing. The cursor has to stay
    // as well, since a move that got through would not show in the text.
    type(field, "c" + LEFT + BACKSPACE + TO_START + DEL);
    EXPECT_EQ(field.getText(), "ab");
    EXPECT_EQ(field.getCursor(), 2);

    field.setActive(true);
    // Continues from the cursor kept at 2: the backspace takes the "b" and "z" goes in its place.
    type(field, BACKSPACE + "z");
    EXPECT_EQ(field.getText(), "az");
}

TEST(EditText, passwordFieldKeepsTheRealCharacters) {
    EditText field(false, 8, Int2(0, 0), true, false, "");
    // LEFT moves the cursor from 6 to 5, between "e" and "t", so the backspace takes the "e" and
    // leaves the cursor at 4. The stars are a matter of drawing and never reach getText.
    type(field, "s3cret" + LEFT + BACKSPACE);
    EXPECT_EQ(field.getText(), "s3crt");
    EXPECT_EQ(field.getCursor(), 4);
}

TEST(EditText, insertStringAtEndAppendsWholeOrNothing) {
    struct Case {
        const char* name;
        int maxLength;
        const char* appended;
        std::string text;
        int cursor;
    };
    // The field already holds two characters: with a limit of 5, three more fit (2 + 3 = 5) and
    // four do not (2 + 4 = 6). In that case not even the part that would fit is added.
    const Case cases[] = {
        {"unlimited", -1, "defgh", "abdefgh", 7},
        {"fills the limit exactly", 5, "def", "abdef", 5},
        {"one past the limit changes nothing", 5, "defg", "ab", 0},
        {"empty string moves the cursor to the end", 5, "", "ab", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditText field(false, c.maxLength, Int2(0, 0), false, false, "");
        // The cursor starts at 0, so its final place tells an accepted string, which moves it to
        // the end, from a refused one, which leaves it alone.
        type(field, "ab" + TO_START);
        field.insertStringAtEnd(c.appended);
        EXPECT_EQ(field.getText(), c.text);
        EXPECT_EQ(field.getCursor(), c.cursor);
    }
}

TEST(EditText, insertCharAndEraseText) {
    EditText field(false, 2, Int2(0, 0), false, true, "");
    // The field takes digits only and at most two characters. "x" gets in past the filter, "y"
    // goes before it at the start, and "z" finds the field full.
    field.insertChar('x');
    type(field, TO_START);
    field.insertChar('y');
    field.insertChar('z');
    EXPECT_EQ(field.getText(), "yx") << "insertChar skips the filters but not the limit";
    EXPECT_EQ(field.getCursor(), 1);

    field.eraseText();
    EXPECT_EQ(field.getText(), "");
    EXPECT_EQ(field.getCursor(), 0);
    // Both digits fit, which shows that erasing gave back the room under the limit of 2.
    type(field, "42");
    EXPECT_EQ(field.getText(), "42");
}

} // namespace
