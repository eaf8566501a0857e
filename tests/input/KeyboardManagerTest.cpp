/*
 * Checks how KeyboardManager turns key codes into names and back, maps GLUT's special keys to
 * codes and keeps its table of held keys. The conversions are static and run from tables of cases,
 * while the held-key tests each make their own manager. The key-press hook is shared by the whole
 * class, so the test that sets it must take it off before its manager goes.
 */
#include "KeyboardManager.h"
#include "EngineError.h"

#include <gtest/gtest.h>

namespace {

// Codes 32 to 127 are named by the character itself, the arrows and function keys by words, and
// the rest by number. F keys count from 255, so 259 is F4.
TEST(KeyboardManager, namesEveryCodeRange) {
    const struct {
        int code;
        const char* name;
    } cases[] = {
        {256, "F1"},        {259, "F4"},        {267, "F12"},     {270, "F15"},     {28, "RIGHT"},
        {29, "LEFT"},       {30, "UP"},         {31, "DOWN"},     {32, " "},        {33, "!"},
        {65, "A"},          {127, "\x7f"},      {0, "ASCII:0"},   {13, "ASCII:13"}, {27, "ASCII:27"},
        {128, "ASCII:128"}, {200, "ASCII:200"}, {-5, "ASCII:-5"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KeyboardManager::convertFromKeyToStr(c.code), c.name) << "code " << c.code;
    }
}

// "Fx" has no digits to read and gives 255 + 0, while a lone "F" is the letter, 70. "\xC3" is 195
// as a byte but -61 as a signed char.
TEST(KeyboardManager, readsNames) {
    const struct {
        const char* name;
        int code;
    } cases[] = {
        {"F4", 259},        {"F12", 267},  {"Fx", 255},   {"F", 70},     {"ASCII:13", 13},
        {"ASCII:200", 200}, {"ASCII:", 0}, {"RIGHT", 28}, {"LEFT", 29},  {"TOP", 30},
        {"BOTTOM", 31},     {"!", 33},     {"a", 97},     {"\xC3", -61},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KeyboardManager::convertFromStrToKey(c.name), c.code) << "name " << c.name;
    }
}

TEST(KeyboardManager, unknownNamesRaiseTheUnknownKeyError) {
    // Case matters, and "ASCII" without its colon is no prefix.
    for (const char* name : {"UP", "DOWN", "", "right", "ASCII", "Escape"}) {
        try {
            KeyboardManager::convertFromStrToKey(name);
            ADD_FAILURE() << "no error for \"" << name << "\"";
        } catch (const EngineError& error) {
            EXPECT_EQ(error.getMessage(), std::string("Unknown key code: ") + name);
        }
    }
}

// Names are what settings store, so every code must come back from its name; only the vertical
// arrows are written UP and DOWN but read as TOP and BOTTOM.
TEST(KeyboardManager, everyCodeButTheVerticalArrowsSurvivesItsName) {
    for (int code = 0; code <= KeyboardManager::KEY_ALT; ++code) {
        const std::string name = KeyboardManager::convertFromKeyToStr(code);
        if (code == KeyboardManager::KEY_UP || code == KeyboardManager::KEY_DOWN) {
            EXPECT_THROW(KeyboardManager::convertFromStrToKey(name), EngineError) << name;
        } else {
            EXPECT_EQ(KeyboardManager::convertFromStrToKey(name), code) << name;
        }
    }
}

// GLUT numbers F1 to F12 from 1, so F12 becomes 255 + 12 = 267. Its arrows and page keys run from
// 100 to 105.
TEST(KeyboardManager, convertsGlutSpecialKeys) {
    for (int f = 1; f <= 12; ++f) {
        EXPECT_EQ(KeyboardManager::convertFromGlut(f), 255 + f);
    }
    const struct {
        int glut;
        int code;
    } cases[] = {
        {100, 29},
        {101, 30},
        {102, 28},
        {103, 31},
        {104, 33},
        {105, 34},
        // Home, End, Insert, the modifier keys and out-of-range numbers have no code.
        {106, -1},
        {107, -1},
        {108, -1},
        {112, -1},
        {114, -1},
        {0, -1},
        {13, -1},
        {-1, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KeyboardManager::convertFromGlut(c.glut), c.code) << "GLUT key " << c.glut;
    }
}

// Page Up has code 33, which is also '!', so both use one table entry and releasing either frees
// the other.
TEST(KeyboardManager, tracksHeldKeysAndSharesPageUpWithExclamationMark) {
    KeyboardManager keyboard;
    for (int code = 0; code <= KeyboardManager::KEY_F12; ++code) {
        ASSERT_FALSE(keyboard.getKey(code)) << code;
    }
    keyboard.onKeyPressed(KeyboardManager::KEY_PAGE_UP);
    keyboard.onKeyPressed(KeyboardManager::KEY_F12);
    EXPECT_TRUE(keyboard.getKey('!'));
    EXPECT_TRUE(keyboard.getKey(KeyboardManager::KEY_F12));
    EXPECT_FALSE(keyboard.getKey(KeyboardManager::KEY_PAGE_DOWN));
    keyboard.onKeyReleased('!');
    EXPECT_FALSE(keyboard.getKey(KeyboardManager::KEY_PAGE_UP));
    keyboard.initKeysAsNotPressed();
    EXPECT_FALSE(keyboard.getKey(KeyboardManager::KEY_F12));
}

KeyboardManager* s_hooked = nullptr;
std::vector<std::pair<int, bool>> s_hookCalls;
// Notes whether the table already showed the key as held when the hook ran.
void recordKey(int key) {
    s_hookCalls.emplace_back(key, s_hooked->getKey(key));
}

// The second press comes without a release between, so the hook runs again and now finds the key
// held. Releases do not call it.
TEST(KeyboardManager, hookSeesEachPressBeforeTheTableDoes) {
    KeyboardManager keyboard;
    s_hooked = &keyboard;
    s_hookCalls.clear();
    KeyboardManager::setKeyPressedEventFunction(recordKey);
    keyboard.onKeyPressed('x');
    keyboard.onKeyPressed('x');
    keyboard.onKeyReleased('x');
    KeyboardManager::setKeyPressedEventFunction(nullptr);
    keyboard.onKeyPressed('y');
    const std::vector<std::pair<int, bool>> expected{{'x', false}, {'x', true}};
    EXPECT_EQ(s_hookCalls, expected);
    // A press is recorded in the table with no hook set, too.
    EXPECT_TRUE(keyboard.getKey('y'));
}

// EXPECT_EXIT runs each call in a child process, so the exit with code 1 does not end the test
// run. KEY_TABLE_SIZE is the first code past the end.
TEST(KeyboardManagerDeathTest, codesOutsideTheTableEndTheProcess) {
    KeyboardManager keyboard;
    EXPECT_EXIT(keyboard.getKey(271), testing::ExitedWithCode(1), "");
    EXPECT_EXIT(keyboard.getKey(-1), testing::ExitedWithCode(1), "");
    EXPECT_EXIT(keyboard.onKeyPressed(KeyboardManager::KEY_TABLE_SIZE), testing::ExitedWithCode(1), "");
    EXPECT_EXIT(keyboard.onKeyReleased(-1), testing::ExitedWithCode(1), "");
}

} // namespace
