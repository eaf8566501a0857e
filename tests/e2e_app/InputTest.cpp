// The input example, started in the X server and driven with XTest: what the engine's keyboard and
// mouse managers report, as the example logs it, for real key presses, wheel notches and motion;
// and what its gamepad manager reports of a pretend pad.

#include "AppProcess.h"
#include "PretendPad.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <utility>

namespace {

using namespace std::chrono_literals;

class Input : public testing::Test {
protected:
    void SetUp() override {
        const char* binary = std::getenv("PIPSPIRE_BINARY_DIR");
        const char* source = std::getenv("PIPSPIRE_SOURCE_DIR");
        ASSERT_TRUE(binary != nullptr && source != nullptr);
        m_app =
            std::make_unique<AppProcess>(std::string(binary) + "/examples/example_input", "input", source);
        ASSERT_TRUE(m_app->hasWindow());
        ASSERT_TRUE(m_app->waitForLine("input: init"));
    }

    // The lines logged up to the one that contains the marker, which is left out.
    std::vector<std::string> linesBefore(const std::string& marker) {
        std::vector<std::string> lines;
        for (auto line = m_app->waitForLine(""); line && line->find(marker) == std::string::npos;
             line = m_app->waitForLine("")) {
            lines.push_back(*line);
        }
        return lines;
    }

    std::unique_ptr<AppProcess> m_app;
};

// The window maps one pixel to one point.
TEST_F(Input, thePointerKeepsThePositionBeforeItsLatestMove) {
    m_app->movePointer(10, 20);
    ASSERT_TRUE(m_app->waitForLine("pointer moved to 10 20 "));
    for (const auto& [x, y, before] : {std::tuple{30, 45, "10 20"}, std::tuple{31, 45, "30 45"}}) {
        m_app->movePointer(x, y);
        const std::string position = std::to_string(x) + " " + std::to_string(y);
        EXPECT_EQ(m_app->waitForLine("pointer moved to " + position),
                  "pointer moved to " + position + " from " + before);
    }
}

TEST_F(Input, eachWheelNotchIsOneStep) {
    m_app->movePointer(50, 50);
    m_app->click(50, 50, 4);
    m_app->click(50, 50, 4);
    m_app->click(50, 50, 5);
    m_app->tap(XK_z);
    std::vector<std::string> wheel;
    for (const std::string& line : linesBefore("key pressed z")) {
        if (line.rfind("wheel", 0) == 0) {
            wheel.push_back(line);
        }
    }
    const std::vector<std::string> expected{"wheel 120 total 120", "wheel 120 total 240",
                                            "wheel -120 total 120"};
    EXPECT_EQ(wheel, expected);
}

// GLUT reports a release with the modifiers of release time: the letter typed as A comes up as a.
// The key is released as the code it was pressed as, so a key that is up is never held.
TEST_F(Input, aKeyComesUpAsTheCodeItWentDownAs) {
    const struct {
        const char* what;
        std::vector<std::pair<unsigned long, bool>> keys;
        std::vector<std::string> log;
    } cases[] = {
        {"Shift let go before the letter",
         {{XK_Shift_L, true}, {XK_a, true}, {XK_Shift_L, false}, {XK_a, false}},
         {"key pressed A held A", "key released A held none"}},
        {"Ctrl let go before the letter",
         {{XK_Control_L, true}, {XK_b, true}, {XK_Control_L, false}, {XK_b, false}},
         {"key pressed ASCII:2 held ASCII:2", "key released ASCII:2 held none"}},
        {"Shift pressed while the letter is down",
         {{XK_c, true}, {XK_Shift_L, true}, {XK_c, false}, {XK_Shift_L, false}},
         {"key pressed c held c", "key released c held none"}},
        {"Shift let go before a digit",
         {{XK_Shift_L, true}, {XK_1, true}, {XK_Shift_L, false}, {XK_1, false}},
         {"key pressed ! held !", "key released ! held none"}},
        {"Caps Lock turned off before the letter",
         {{XK_Caps_Lock, true},
          {XK_Caps_Lock, false},
          {XK_d, true},
          {XK_Caps_Lock, true},
          {XK_Caps_Lock, false},
          {XK_d, false}},
         {"key pressed D held D", "key released D held none"}},
        {"two letters typed with Shift, let go after it",
         {{XK_Shift_L, true}, {XK_e, true}, {XK_f, true}, {XK_Shift_L, false}, {XK_e, false}, {XK_f, false}},
         {"key pressed E held E", "key pressed F held E,F", "key released E held F",
          "key released F held none"}},
        {"the same key again without modifiers",
         {{XK_a, true}, {XK_a, false}},
         {"key pressed a held a", "key released a held none"}},
    };
    m_app->movePointer(50, 50);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& [keysym, down] : c.keys) {
            m_app->key(keysym, down);
        }
        for (const std::string& expected : c.log) {
            EXPECT_EQ(m_app->waitForLine("key "), expected);
        }
    }
}

// A pad read as the kernel's pads are, from a folder of the test's own: the same lines as a pad the
// browser lists gives the example in a page.
TEST(InputWithAPad, aPadArrivesByTheEngineNamesAndLetsGoWhenTakenAway) {
    char name[] = "/tmp/pipspire-input-pads-XXXXXX";
    const std::string folder = mkdtemp(name);
    const char* binary = std::getenv("PIPSPIRE_BINARY_DIR");
    const char* source = std::getenv("PIPSPIRE_SOURCE_DIR");
    ASSERT_TRUE(binary != nullptr && source != nullptr);
    AppProcess::Options options;
    options.environment = {PipspireTestKit::padFolderVariable(folder)};
    AppProcess app(std::string(binary) + "/examples/example_input", "input", source, options);
    ASSERT_TRUE(app.waitForLine("input: init")) << app.describe();
    {
        PipspireTestKit::PretendPad pad(folder, "Test pad");
        EXPECT_EQ(app.waitForLine("input: pad "), "input: pad 0 connected Test pad");
        const std::pair<std::function<void()>, std::string> steps[] = {
            {[&] { pad.press(JoystickManager::BUTTON_B); }, "button B down"},
            {[&] { pad.release(JoystickManager::BUTTON_B); }, "button B up"},
            {[&] { pad.setStick(JoystickManager::STICK_LEFT_Y, -0.5f); }, "stick LEFT_Y -0.50"},
            {[&] { pad.setStick(JoystickManager::TRIGGER_RIGHT, 0.75f); }, "stick RIGHT_TRIGGER 0.75"},
            {[&] { pad.press(JoystickManager::BUTTON_A); }, "button A down"},
        };
        for (const auto& [step, line] : steps) {
            step();
            EXPECT_EQ(app.waitForLine("input: pad "), "input: pad 0 " + line) << app.describe();
        }
        pad.unplug();
        EXPECT_EQ(app.waitForLine("input: pad "), "input: pad 0 button A up") << app.describe();
        EXPECT_EQ(app.waitForLine("input: pad "), "input: pad 0 disconnected") << app.describe();
    }
    app.tap(XK_Escape);
    EXPECT_EQ(app.waitForExit(20s), 0) << app.describe();
    std::filesystem::remove_all(folder);
}

} // namespace
