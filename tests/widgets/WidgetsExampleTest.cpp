// The widgets example, started in the X server, typed into with XTest and read back from its
// window: 1088 x 612 pixels over a virtual screen of the same size, so one point is one pixel.

#include "support/AppProcess.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>

namespace {

using namespace std::chrono_literals;

// Where the example puts its fields: text from x 420, rows at y 160, 260 and 360.
const int FIELD_X = 420;
const int NAME_Y = 160;
const int PASSWORD_Y = 260;
const int DIGITS_Y = 360;
const int REGION_WIDTH = 300;
const int REGION_HEIGHT = 36;
const unsigned long BACKGROUND = 0x1E1E1E;

class WidgetsExample : public ExampleTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startExample("widgets"));
        // The window is black until the first frame has been drawn.
        ASSERT_TRUE(m_app->waitForPixel(194, 106, [](auto c) { return c == BACKGROUND; }))
            << "no frame drawn";
    }

    void tapShifted(unsigned long keysym) {
        m_app->key(XK_Shift_L, true);
        m_app->tap(keysym);
        m_app->key(XK_Shift_L, false);
    }

    bool expectLine(const std::string& line) {
        const bool seen = m_app->waitForLine(line).has_value();
        EXPECT_TRUE(seen) << "no log line: " << line;
        return seen;
    }

    // The pixels of a field's text, from 4 points left of it.
    std::vector<AppProcess::Rgb> field(int y) {
        return m_app->pixels(FIELD_X - 4, y - 2, REGION_WIDTH, REGION_HEIGHT);
    }

    // Whether the frame on screen shows this row focused: its box is yellow, blended with the
    // background by the multisampled line. A key's log line comes a frame or more before a picture
    // that shows the key, so a wait on the picture alone could be met by an older frame.
    bool showsFocus(int rowY) {
        for (const AppProcess::Rgb& c : m_app->pixels(FIELD_X - 14, rowY - 10, 200, 5))
            if (c.r > 100 && c.g > 100 && c.b * 3 < c.r)
                return true;
        return false;
    }

    // Runs of columns holding anything but the background: one per glyph of these fonts.
    static int glyphRuns(const std::vector<AppProcess::Rgb>& pixels) {
        int runs = 0;
        bool inRun = false;
        for (int x = 0; x < REGION_WIDTH; ++x) {
            bool drawn = false;
            for (int y = 0; y < REGION_HEIGHT && !drawn; ++y)
                drawn = pixels[static_cast<size_t>(y) * REGION_WIDTH + x] != BACKGROUND;
            runs += drawn && !inRun ? 1 : 0;
            inRun = drawn;
        }
        return runs;
    }
};

TEST_F(WidgetsExample, typedTextStarsAndDigitsAppearInTheirFields) {
    for (int i = 0; i < 4; ++i)
        tapShifted(XK_asterisk);
    ASSERT_TRUE(expectLine("field Name: \"****\" cursor 4"));
    ASSERT_TRUE(m_app->waitUntil([&] { return glyphRuns(field(NAME_Y)) >= 4; }, 10s));
    EXPECT_EQ(glyphRuns(field(PASSWORD_Y)), 0) << "an empty, inactive field draws nothing";
    m_app->tap(XK_Tab);
    for (unsigned long key : {XK_w, XK_x, XK_y, XK_z})
        m_app->tap(key);
    ASSERT_TRUE(expectLine("field Password: 4 characters cursor 4"));
    m_app->tap(XK_Tab);
    for (unsigned long key : {XK_7, XK_q, XK_4})
        m_app->tap(key);
    ASSERT_TRUE(expectLine("field Digits: \"74\" cursor 2"));

    // Both inactive now: four typed stars and a four-letter password look exactly alike, once a
    // frame drawn after the keys shows them.
    int nameRuns = 0;
    ASSERT_TRUE(m_app->waitUntil(
        [&] {
            nameRuns = glyphRuns(field(NAME_Y));
            return showsFocus(DIGITS_Y) && nameRuns == 4 && glyphRuns(field(PASSWORD_Y)) == 4;
        },
        10s, [&] { return "runs in the name field: " + std::to_string(nameRuns); }));
    EXPECT_EQ(field(PASSWORD_Y), field(NAME_Y));

    m_app->tap(XK_Tab);
    ASSERT_TRUE(expectLine("focus Name"));
    // The inactive digits field keeps its two digits, whatever frame is read.
    int digitRuns = 0;
    EXPECT_TRUE(m_app->waitUntil([&] { return (digitRuns = glyphRuns(field(DIGITS_Y))) == 2; }, 10s,
                                 [&] { return std::to_string(digitRuns) + " runs"; }))
        << "the letter q was refused";
}

TEST_F(WidgetsExample, caretBlinksOnlyInTheActiveField) {
    for (unsigned long key : {XK_a, XK_b})
        m_app->tap(key);
    ASSERT_TRUE(expectLine("field Name: \"ab\" cursor 2"));
    m_app->tap(XK_Tab);
    for (unsigned long key : {XK_c, XK_d})
        m_app->tap(key);
    ASSERT_TRUE(expectLine("field Password: 2 characters cursor 2"));
    m_app->tap(XK_Tab);
    m_app->tap(XK_Tab);
    ASSERT_TRUE(expectLine("focus Name"));
    // Keys are handled after a frame is shown: wait for a frame that shows the password field
    // inactive, with its two stars and no caret.
    ASSERT_TRUE(
        m_app->waitUntil([&] { return showsFocus(NAME_Y) && glyphRuns(field(PASSWORD_Y)) == 2; }, 10s));
    const auto password = field(PASSWORD_Y);

    // The caret changes phase every 500 ms on the frames that draw it: watch until both phases
    // have shown, however slowly frames come, while the inactive field never changes.
    std::set<int> nameRuns;
    bool passwordChanged = false;
    EXPECT_TRUE(m_app->waitUntil(
        [&] {
            nameRuns.insert(glyphRuns(field(NAME_Y)));
            passwordChanged = passwordChanged || field(PASSWORD_Y) != password;
            return nameRuns.size() >= 2;
        },
        15s, [&] { return std::to_string(nameRuns.size()) + " different looks of the name field"; }));
    EXPECT_EQ(nameRuns, (std::set<int>{2, 3})) << "two letters, and a caret half of the time";
    EXPECT_FALSE(passwordChanged) << "an inactive field shows no caret";
}

TEST_F(WidgetsExample, enterShowsTheMessageBoxForThreeSeconds) {
    // The full box's top-left corner is (194, 106), rounded by 10 pixels: inside and outside its
    // top edge just past the rounding.
    const auto inside = [this] { return m_app->pixel(204, 106); };
    const auto outside = [this] { return m_app->pixel(204, 105); };
    // Translucent black over the background: 30 * 105 / 255 in each channel.
    const unsigned long BOX = 0x0C0C0C;
    m_app->click(FIELD_X + 10, DIGITS_Y + 10, 1);
    ASSERT_TRUE(expectLine("focus Digits"));
    m_app->click(FIELD_X + 10, NAME_Y + 10, 1);
    ASSERT_TRUE(expectLine("focus Name"));
    for (unsigned long key : {XK_a, XK_n, XK_n})
        m_app->tap(key);
    const auto enter = std::chrono::steady_clock::now();
    m_app->tap(XK_Return);
    ASSERT_TRUE(expectLine("message: Welcome, ann"));
    ASSERT_TRUE(m_app->waitForPixel(204, 106, [&](auto c) { return c == BOX; }));
    const auto shown = std::chrono::steady_clock::now();
    EXPECT_EQ(outside(), BACKGROUND);
    EXPECT_NE(m_app->pixel(194, 106), BOX) << "the corner is rounded";

    ASSERT_TRUE(m_app->waitForPixel(204, 106, [](auto c) { return c == BACKGROUND; }))
        << "the box went away by itself";
    const auto gone = std::chrono::steady_clock::now();
    // The box lasts for the second Enter fell in and the two after it: from two to three seconds.
    // It cannot be gone sooner than two seconds after the key; seen late, it may seem shorter
    // from when it was first seen, but never much longer than three seconds.
    EXPECT_GE(gone - enter, 2000ms);
    EXPECT_LT(gone - shown, 4500ms);
    EXPECT_EQ(inside(), BACKGROUND);
}

} // namespace
