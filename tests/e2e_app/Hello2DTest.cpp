// The hello2d example, started in the X server and driven from outside with XTest.

#include "support/AppProcess.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class Hello2D : public ExampleTest {
protected:
    void SetUp() override { startExample("hello2d"); }

    // The frame number hello2d logs with each key press.
    long frameOfKey(unsigned long keysym, const std::string& name) {
        m_app->tap(keysym);
        const auto line = m_app->waitForLine("key pressed " + name + " frame ");
        return line ? std::atol(line->substr(line->rfind(' ') + 1).c_str()) : -1;
    }
};

// The window is 544 x 306 pixels over a 1088 x 612 virtual screen: two points per pixel.
TEST_F(Hello2D, buttonsReachTheGameInVirtualPoints) {
    m_app->click(100, 50, 1);
    EXPECT_TRUE(m_app->waitForLine("pointer pressed LEFT_BUTTON at 200 100"));
    EXPECT_TRUE(m_app->waitForLine("pointer released LEFT_BUTTON at 200 100"));
    m_app->click(543, 305, 3);
    EXPECT_TRUE(m_app->waitForLine("pointer pressed RIGHT_BUTTON at 1086 610"));
    m_app->click(1, 1, 2);
    EXPECT_TRUE(m_app->waitForLine("pointer released MIDDLE_BUTTON at 2 2"));
}

// GLUT reports a wheel notch as a press and a release of button 4 or 5; the game hears one step.
TEST_F(Hello2D, eachWheelNotchReachesTheGameOnce) {
    m_app->click(10, 20, 4);
    m_app->click(10, 20, 5);
    m_app->tap(XK_z);
    std::vector<std::string> wheel;
    for (auto line = m_app->waitForLine(""); line && line->find("key pressed z") == std::string::npos;
         line = m_app->waitForLine("")) {
        wheel.push_back(*line);
    }
    const std::vector<std::string> expected{"wheel 120 at 20 40", "wheel -120 at 20 40"};
    EXPECT_EQ(wheel, expected);
}

TEST_F(Hello2D, keysReachTheGameAsEngineCodes) {
    m_app->movePointer(50, 50);
    const struct {
        unsigned long keysym;
        const char* name;
    } keys[] = {
        {XK_a, "a"},   {XK_Return, "ASCII:13"}, {XK_Left, "LEFT"},
        {XK_Up, "UP"}, {XK_Prior, "!"},         {XK_F1, "F1"},
    };
    for (const auto& k : keys) {
        m_app->tap(k.keysym);
        EXPECT_TRUE(m_app->waitForLine("key pressed " + std::string(k.name) + " frame")) << k.name;
        EXPECT_TRUE(m_app->waitForLine("key released " + std::string(k.name))) << k.name;
    }
    m_app->key(XK_Shift_L, true);
    m_app->tap(XK_b);
    m_app->key(XK_Shift_L, false);
    EXPECT_TRUE(m_app->waitForLine("key pressed B frame"));
}

// Keys the engine has no code for produce no callback at all.
TEST_F(Hello2D, keysWithoutACodeAreIgnored) {
    m_app->tap(XK_Home);
    m_app->tap(XK_Insert);
    m_app->tap(XK_c);
    const auto line = m_app->waitForLine("key ");
    ASSERT_TRUE(line);
    EXPECT_NE(line->find("key pressed c"), std::string::npos) << *line;
}

TEST_F(Hello2D, altF4EndsTheLoopButF4AloneDoesNot) {
    m_app->tap(XK_F4);
    ASSERT_TRUE(m_app->waitForLine("key released F4"));
    m_app->key(XK_Alt_L, true);
    m_app->tap(XK_x);
    m_app->key(XK_Alt_L, false);
    ASSERT_TRUE(m_app->waitForLine("key released x"));
    EXPECT_FALSE(m_app->waitForExit(300ms)) << "F4 alone or Alt with another key ended the program";

    m_app->key(XK_Alt_L, true);
    m_app->tap(XK_F4);
    m_app->key(XK_Alt_L, false);
    EXPECT_TRUE(m_app->waitForLine("hello2d: deinit"));
    EXPECT_EQ(m_app->waitForExit(5s), 0);
    // The engine's teardown follows the game's: the default font goes last.
    m_app->linesFor(100ms);
    const std::vector<std::string>& log = m_app->transcript();
    const auto deinit = std::find(log.begin(), log.end(), "hello2d: deinit");
    EXPECT_NE(std::find(deinit, log.end(), "Unloading image"), log.end());
}

// What the engine logs after the game's deinit: the teardown, every resource given back.
std::vector<std::string> teardownOf(AppProcess& app) {
    app.linesFor(100ms);
    const std::vector<std::string>& log = app.transcript();
    const auto deinit = std::find(log.begin(), log.end(), "hello2d: deinit");
    return deinit == log.end() ? std::vector<std::string>{} : std::vector<std::string>(deinit + 1, log.end());
}

// Escape reaches the game as code 27, and the game quits from its own code: the process ends with
// status 0 after the same teardown as Alt+F4's.
TEST_F(Hello2D, escapeQuitsFromTheGamesCodeAsAltF4Does) {
    m_app->tap(XK_Escape);
    EXPECT_TRUE(m_app->waitForLine("key pressed ASCII:27 frame"));
    EXPECT_TRUE(m_app->waitForLine("hello2d: deinit"));
    EXPECT_EQ(m_app->waitForExit(10s), 0) << m_app->describe();
    const std::vector<std::string> byEscape = teardownOf(*m_app);
    EXPECT_NE(std::find(byEscape.begin(), byEscape.end(), "Unloading image"), byEscape.end());
    m_app.reset();

    startExample("hello2d");
    m_app->pressAltF4();
    EXPECT_TRUE(m_app->waitForLine("hello2d: deinit"));
    EXPECT_EQ(m_app->waitForExit(10s), 0) << m_app->describe();
    EXPECT_EQ(byEscape, teardownOf(*m_app));
}

TEST_F(Hello2D, startsTheEngineBeforeTheGame) {
    const std::vector<std::string>& log = m_app->transcript();
    const std::vector<std::string> expected{"Init Engine...", "  Loading image: data/default_font.png"};
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 2), expected);
    const auto done = std::find(log.begin(), log.end(), "Init Engine done.");
    const auto init = std::find(log.begin(), log.end(), "hello2d: init");
    EXPECT_LT(done, init);
}

long frameOf(const std::optional<std::string>& line) {
    return line ? std::atol(line->substr(line->rfind(' ') + 1).c_str()) : -1;
}

TEST_F(Hello2D, waitingForInputIgnoresPointerMotion) {
    const auto moveAround = [this] {
        for (int i = 0; i < 20; ++i) {
            m_app->movePointer(10 + i * 10, 40);
            std::this_thread::sleep_for(10ms);
        }
    };
    m_app->tap(XK_c);
    const long before = frameOf(m_app->waitForLine("key released c frame "));
    // Frames keep coming while the game does not wait, however slowly on a busy machine.
    long later = before;
    EXPECT_TRUE(m_app->waitUntil(
        [&] {
            moveAround();
            later = frameOfKey(XK_c, "c");
            return later > before;
        },
        20s, [&] { return "frame " + std::to_string(later) + " after frame " + std::to_string(before); }));

    // Press and release may reach different event passes, so each can end one wait: after the
    // last of them the game is at most one frame further, and motion must not move it on.
    m_app->tap(XK_w);
    const long lastEvent = frameOf(m_app->waitForLine("key released w frame "));
    moveAround();
    const long afterMotion = frameOfKey(XK_c, "c");
    EXPECT_GE(afterMotion, lastEvent);
    EXPECT_LE(afterMotion, lastEvent + 1) << "motion produced frames while waiting";

    // A key that lands in the pass just before a wait begins is not counted, so of two more keys at
    // least one ends a wait.
    frameOfKey(XK_d, "d");
    EXPECT_GT(frameOfKey(XK_f, "f"), afterMotion) << "keys did not end the wait";
}

TEST_F(Hello2D, aClickEndsAWaitForInput) {
    m_app->tap(XK_w);
    ASSERT_TRUE(m_app->waitForLine("key released w frame ")) << m_app->describe();
    // As with keys, a click that lands in the pass just before a wait begins is not counted: of two
    // clicks and a key, one of the later ones is heard a frame after the one before it.
    const auto clickFrame = [this] {
        m_app->click(30, 30, 1);
        const long frame = frameOf(m_app->waitForLine("pointer pressed LEFT_BUTTON at 60 60 frame "));
        m_app->waitForLine("pointer released LEFT_BUTTON");
        return frame;
    };
    const long first = clickFrame();
    const long second = clickFrame();
    const long key = frameOfKey(XK_d, "d");
    ASSERT_GE(first, 0) << m_app->describe();
    EXPECT_TRUE(second > first || key > second)
        << "clicks at frames " << first << " and " << second << ", then a key at frame " << key;
}

// The loop sleeps frames up to a 60th of a second: a quick game never runs faster, whatever it
// draws. The frame numbers come from two key presses; the time from before the first key went
// out to after the second was heard is longer than the time between them.
TEST_F(Hello2D, framesAreCappedAtSixtyASecond) {
    const auto start = std::chrono::steady_clock::now();
    const long first = frameOfKey(XK_a, "a");
    std::this_thread::sleep_for(1500ms);
    const long second = frameOfKey(XK_b, "b");
    const auto elapsedMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count();
    ASSERT_GE(first, 0);
    ASSERT_GT(second, first) << "no frames in between";
    // Every frame lasts at least 16 ms.
    EXPECT_LE(second - first, elapsedMs / 16 + 1) << elapsedMs << " ms";
}

constexpr unsigned long BACKGROUND = 0x1e1e1e;
constexpr unsigned long BORDER = 0x2828a0;
constexpr unsigned long BLACK = 0x000000;
constexpr unsigned long WHITE = 0xffffff;

// Colours read back may differ from the drawn ones by a rounding step per channel.
testing::AssertionResult looksLike(unsigned long actual, unsigned long expected) {
    for (int shift : {0, 8, 16}) {
        const int a = static_cast<int>((actual >> shift) & 0xff);
        const int e = static_cast<int>((expected >> shift) & 0xff);
        if (std::abs(a - e) > 3) {
            return testing::AssertionFailure() << std::hex << "0x" << actual << " is not 0x" << expected;
        }
    }
    return testing::AssertionSuccess();
}

// The window shows the latest input a few frames later, and frames are slow on a busy machine.
auto isColour(unsigned long expected) {
    return [expected](AppProcess::Rgb c) { return looksLike(c, expected); };
}

TEST_F(Hello2D, theSpriteFollowsThePointer) {
    m_app->movePointer(100, 100);
    ASSERT_TRUE(m_app->waitUntil(
        [&] {
            return !looksLike(m_app->pixel(100, 100), BACKGROUND) &&
                   looksLike(m_app->pixel(272, 153), BACKGROUND);
        },
        10s,
        [&] {
            std::ostringstream seen;
            seen << m_app->pixel(100, 100) << " under the pointer, " << m_app->pixel(272, 153)
                 << " at the centre";
            return seen.str();
        }))
        << "the sprite did not move under the pointer";
    EXPECT_TRUE(looksLike(m_app->pixel(272, 153), BACKGROUND)) << "the sprite stayed where it started";
    EXPECT_FALSE(looksLike(m_app->pixel(100, 100), BACKGROUND)) << "no sprite under the pointer";
    EXPECT_FALSE(looksLike(m_app->pixel(60, 100), BACKGROUND))
        << "the 100-pixel sprite is centred on the pointer";
    EXPECT_TRUE(looksLike(m_app->pixel(40, 100), BACKGROUND));
    EXPECT_TRUE(looksLike(m_app->pixel(100, 160), BACKGROUND));
}

TEST_F(Hello2D, resizingMovesTheVirtualScreenBehindBars) {
    ASSERT_TRUE(m_app->waitForPixel(5, 150, isColour(BACKGROUND)));
    // Twice as wide: the 544-pixel-wide virtual screen is centred with 272-pixel bars.
    m_app->resize(1088, 306);
    ASSERT_TRUE(m_app->waitForLine("window resized"));
    ASSERT_TRUE(m_app->waitForPixel(1087, 150, isColour(BORDER)));
    // The sprite follows the pointer: keep it clear of the pixels looked at below.
    m_app->movePointer(700, 30);
    ASSERT_TRUE(m_app->waitForPixel(700, 30, [](auto c) { return !looksLike(c, BACKGROUND); }));
    for (int x : {1, 100, 271, 816, 1087}) {
        EXPECT_TRUE(looksLike(m_app->pixel(x, 150), BORDER)) << "bar at x " << x;
    }
    for (int x : {272, 400, 815}) {
        EXPECT_TRUE(looksLike(m_app->pixel(x, 200), BACKGROUND)) << "virtual screen at x " << x;
    }
    m_app->click(272, 1, 1);
    EXPECT_TRUE(m_app->waitForLine("pointer pressed LEFT_BUTTON at 0 2"));
    m_app->click(100, 10, 1);
    EXPECT_TRUE(m_app->waitForLine("pointer pressed LEFT_BUTTON at -344 20"));
}

TEST_F(Hello2D, anEngineErrorStopsThePlayButNotTheProcess) {
    m_app->tap(XK_e);
    EXPECT_TRUE(m_app->waitForLine("ERROR: hello2d was asked to fail"));
    EXPECT_TRUE(m_app->waitForLine("Caught EngineError"));
    const auto after = m_app->linesFor(500ms);
    EXPECT_TRUE(m_app->isRunning());
    for (const std::string& line : after) {
        EXPECT_EQ(line.find("hello2d: deinit"), std::string::npos);
    }
    m_app->tap(XK_c);
    EXPECT_FALSE(m_app->waitForLine("key pressed c", 300ms)) << "the game still hears input";
    m_app->tap(XK_e);
    EXPECT_FALSE(m_app->waitForExit(300ms)) << "a second error in the error screen ended the process";

    // White text on black from virtual (20, 40), which is window pixel (10, 20).
    ASSERT_TRUE(m_app->waitForPixel(400, 250, [](auto c) { return c == BLACK; }));
    const auto text = m_app->pixels(1, 1, 300, 40);
    ASSERT_FALSE(text.empty());
    const auto white = std::count(text.begin(), text.end(), WHITE);
    const auto black = std::count(text.begin(), text.end(), BLACK);
    EXPECT_GT(white, 100);
    EXPECT_GT(black, 100);
    EXPECT_GT(white + black, static_cast<long>(text.size()) * 6 / 10) << "the text is not white on black";
    for (unsigned long value : m_app->pixels(1, 1, 8, 40)) {
        ASSERT_NE(value, WHITE) << "text left of x 10";
    }
    EXPECT_EQ(m_app->pixel(400, 250), BLACK);
}

// A missing picture in a game started from a folder with a long name: the error says where it was
// looked for, and the error screen wraps the text, the long folder cut where it overflows, so that
// nothing reaches the right margin (virtual x 1068 on, window pixel 534). Its lines are 18 points
// high (9 pixels) from window pixel 20; the sentence takes one, the message at least three.
TEST(Hello2DErrorScreen, aLongErrorNamesTheWorkingDirectoryAndIsWrappedToTheWindow) {
    const fs::path source = std::getenv("PIPSPIRE_SOURCE_DIR");
    char pattern[] = "/tmp/pipspire-hello2d-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path root = pattern;
    const fs::path folder = root / ("a_game_folder_with_a_name_long_enough_to_be_wider_than_the_window_"
                                    "_on_its_own_at_the_size_the_error_screen_draws_its_text_in");
    fs::create_directories(folder);
    fs::create_directory_symlink(source / "data", folder / "data");
    fs::create_directory_symlink(source / "shaders", folder / "shaders");
    {
        AppProcess app(std::string(std::getenv("PIPSPIRE_BINARY_DIR")) + "/examples/example_hello2d",
                       "hello2d", folder.string());
        ASSERT_TRUE(app.hasWindow()) << app.describe();
        app.tap(XK_f);
        // Logged inside the sprite's loading, so indented, after "ERROR:".
        EXPECT_TRUE(app.waitForLine(
            "Could not open ./data/no_such_picture.png (looked for in the working directory " +
            folder.string() + ")"))
            << app.describe();
        ASSERT_TRUE(app.waitForLine("Caught EngineError"));
        // The window's outer pixel row and column lie off the screen, where the X server reads nothing.
        std::vector<AppProcess::Rgb> screen;
        const auto inkPerLine = [&] {
            std::vector<long> lines(5, 0);
            for (int y = 20; y < 20 + 9 * 5; ++y) {
                for (int x = 1; x < 543; ++x) {
                    lines[static_cast<size_t>((y - 20) / 9)] +=
                        looksLike(screen[static_cast<size_t>((y - 1) * 542 + x - 1)], WHITE) ? 1 : 0;
                }
            }
            return lines;
        };
        ASSERT_TRUE(app.waitUntil(
            [&] {
                screen = app.pixels(1, 1, 542, 304);
                return screen.size() == 542u * 304u && inkPerLine()[3] > 20;
            },
            10s))
            << "no fourth line of text";
        const std::vector<long> lines = inkPerLine();
        for (size_t line = 0; line < 4; ++line) {
            EXPECT_GT(lines[line], 20) << "line " << line + 1 << " is empty";
        }
        long inMargin = 0;
        for (int y = 1; y < 305; ++y) {
            for (int x = 534; x < 543; ++x) {
                inMargin += looksLike(screen[static_cast<size_t>((y - 1) * 542 + x - 1)], WHITE) ? 1 : 0;
            }
        }
        EXPECT_EQ(inMargin, 0) << "text in the right margin";
    }
    fs::remove_all(root);
}

// PIPSPIRE_LOG chooses how much the log says; unset, it is the whole log as always. Errors come
// through at every level.
TEST(Hello2DLog, pipspireLogChoosesHowMuchTheLogSays) {
    struct Case {
        const char* value; // nullptr: unset
        bool startLines, fileLines, extensionList, badValueWarning;
    };
    const Case cases[] = {
        {nullptr, true, true, true, false},  {"debug", true, true, true, false},
        {"info", true, false, false, false}, {"warning", false, false, false, false},
        {"chatty", true, true, true, true},
    };
    const auto fromEnvironment = [](const char* variable) {
        const char* value = std::getenv(variable);
        return std::string(value != nullptr ? value : "");
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "unset");
        AppProcess::Options options;
        options.environment = {c.value ? std::string("PIPSPIRE_LOG=") + c.value : "PIPSPIRE_LOG"};
        AppProcess app(fromEnvironment("PIPSPIRE_BINARY_DIR") + "/examples/example_hello2d", "hello2d",
                       fromEnvironment("PIPSPIRE_SOURCE_DIR"), options);
        ASSERT_TRUE(app.hasWindow()) << app.describe();
        app.tap(XK_e);
        ASSERT_TRUE(app.waitForLine("ERROR: hello2d was asked to fail")) << app.describe();
        const std::string log = app.log();
        const auto has = [&](const std::string& text) { return log.find(text) != std::string::npos; };
        EXPECT_EQ(has("Init Engine...\n"), c.startLines);
        EXPECT_EQ(has("hello2d: init\n"), c.startLines);
        EXPECT_EQ(has("  Loading image: data/default_font.png\n"), c.fileLines);
        EXPECT_EQ(has("Loading bitmap: data/dice_twist/6_red.png"), c.fileLines);
        EXPECT_EQ(has("Supported extensions: GL_"), c.extensionList);
        EXPECT_EQ(has("WARNING: PIPSPIRE_LOG=chatty is not warning, info or debug; ignored\n"),
                  c.badValueWarning);
        if (c.value != nullptr && std::string(c.value) == "warning") {
            EXPECT_EQ(log, "ERROR: hello2d was asked to fail\n");
        }
    }
}

} // namespace
