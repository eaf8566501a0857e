// The widgets example, started in the X server, typed into with XTest and read back from its
// window: 1088 x 612 pixels over a virtual screen of the same size, so one point is one pixel.

#include "e2e_app/AppProcess.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <thread>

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

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

class WidgetsExample : public testing::Test {
protected:
    void SetUp() override {
        m_app = std::make_unique<AppProcess>(env("PIPSPIRE_BINARY_DIR") + "/examples/example_widgets",
                                             "widgets", env("PIPSPIRE_SOURCE_DIR"));
        ASSERT_TRUE(m_app->hasWindow()) << describe();
        ASSERT_TRUE(m_app->waitForLine("widgets: init"));
        // The window is black until the first frame has been drawn.
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (m_app->pixel(194, 106) != BACKGROUND && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
        ASSERT_EQ(m_app->pixel(194, 106), BACKGROUND) << "no frame drawn";
    }

    // What the program said and how it ended, for a failure message.
    std::string describe() {
        std::string text = "log:";
        for (const std::string& line : m_app->linesFor(100ms))
            text += "\n  " + line;
        const auto status = m_app->waitForExit(0ms);
        return text + (status ? "\nexit status " + std::to_string(*status) : "\nstill running");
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
    std::vector<unsigned long> field(int y) {
        return m_app->pixels(FIELD_X - 4, y - 2, REGION_WIDTH, REGION_HEIGHT);
    }

    // Runs of columns holding anything but the background: one per glyph of these fonts.
    static int glyphRuns(const std::vector<unsigned long>& pixels) {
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

    std::unique_ptr<AppProcess> m_app;
};

TEST_F(WidgetsExample, typedTextStarsAndDigitsAppearInTheirFields) {
    for (int i = 0; i < 4; ++i)
        tapShifted(XK_asterisk);
    ASSERT_TRUE(expectLine("field Name: \"****\" cursor 4"));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(glyphRuns(field(PASSWORD_Y)), 0) << "an empty, inactive field draws nothing";
    m_app->tap(XK_Tab);
    for (unsigned long key : {XK_w, XK_x, XK_y, XK_z})
        m_app->tap(key);
    ASSERT_TRUE(expectLine("field Password: 4 characters cursor 4"));
    m_app->tap(XK_Tab);
    for (unsigned long key : {XK_7, XK_q, XK_4})
        m_app->tap(key);
    ASSERT_TRUE(expectLine("field Digits: \"74\" cursor 2"));
    std::this_thread::sleep_for(100ms);

    // Both inactive now: four typed stars and a four-letter password look exactly alike.
    const std::vector<unsigned long> name = field(NAME_Y);
    EXPECT_EQ(glyphRuns(name), 4);
    EXPECT_EQ(field(PASSWORD_Y), name);

    m_app->tap(XK_Tab);
    ASSERT_TRUE(expectLine("focus Name"));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(glyphRuns(field(DIGITS_Y)), 2) << "the letter q was refused";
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
    // Keys are handled after a frame is shown: the next frame is the first to show their effect.
    std::this_thread::sleep_for(100ms);

    // The caret changes phase every 500 ms: 1.3 s of frames see it both ways.
    std::set<int> nameRuns;
    std::set<std::vector<unsigned long>> passwordLooks;
    for (int i = 0; i < 13; ++i) {
        nameRuns.insert(glyphRuns(field(NAME_Y)));
        passwordLooks.insert(field(PASSWORD_Y));
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(nameRuns, (std::set<int>{2, 3})) << "two letters, and a caret half of the time";
    ASSERT_EQ(passwordLooks.size(), 1u) << "an inactive field shows no caret";
    EXPECT_EQ(glyphRuns(*passwordLooks.begin()), 2);
}

TEST_F(WidgetsExample, enterShowsTheMessageBoxForThreeSeconds) {
    // Inside and outside the full box's top-left corner, (194, 106).
    const auto inside = [this] { return m_app->pixel(194, 106); };
    const auto outside = [this] { return m_app->pixel(193, 106); };
    m_app->click(FIELD_X + 10, DIGITS_Y + 10, 1);
    ASSERT_TRUE(expectLine("focus Digits"));
    m_app->click(FIELD_X + 10, NAME_Y + 10, 1);
    ASSERT_TRUE(expectLine("focus Name"));
    for (unsigned long key : {XK_a, XK_n, XK_n})
        m_app->tap(key);
    m_app->tap(XK_Return);
    ASSERT_TRUE(expectLine("message: Welcome, ann"));
    std::this_thread::sleep_for(100ms);

    // Translucent black over the background: 30 * 105 / 255 in each channel.
    EXPECT_EQ(inside(), 0x0C0C0Cu);
    EXPECT_EQ(outside(), BACKGROUND);
    const auto start = std::chrono::steady_clock::now();
    while (inside() != BACKGROUND && std::chrono::steady_clock::now() - start < 5s)
        std::this_thread::sleep_for(100ms);
    const auto shownFor = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(inside(), BACKGROUND) << "the box went away by itself";
    // Three whole seconds counted from the one Enter fell in: between two and three, with slack
    // for a busy machine.
    EXPECT_GT(shownFor, 1500ms);
    EXPECT_LT(shownFor, 4000ms);
}

} // namespace
