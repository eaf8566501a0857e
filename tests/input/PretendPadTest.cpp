// The test kit's pretend pad, read by the engine exactly as a game's engine reads it: the folder
// handed to JoystickManager or named in PIPSPIRE_PAD_FOLDER, the nodes opened by the engine's own
// opener. And the log line that says how many pads the engine found, and why none.

#include "PretendPad.h"
#include "JoystickManager.h"
#include "PadDevices.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using J = JoystickManager;
using PipspireTestKit::PretendPad;

namespace {

// The census line of a log, without the lines of the pads connected before it.
std::string gamepadsLine(const std::string& log) {
    const size_t at = log.find("Gamepads: ");
    return at == std::string::npos ? log : log.substr(at, log.find('\n', at) + 1 - at);
}

class PadFolder : public testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/pipspire-pretend-XXXXXX";
        m_path = mkdtemp(name);
    }
    void TearDown() override { fs::remove_all(m_path); }

    // The manager and the one log line it printed when it looked.
    std::unique_ptr<J> managerLogging(std::string& log, std::unique_ptr<PadDevices> devices = nullptr) {
        testing::internal::CaptureStdout();
        auto manager = devices ? std::make_unique<J>(std::move(devices)) : std::make_unique<J>(m_path);
        log = gamepadsLine(testing::internal::GetCapturedStdout());
        return manager;
    }

    std::string m_path;
};

std::string describe(const std::vector<J::Event>& events) {
    const char* names[] = {"connected", "disconnected", "pressed", "released"};
    std::string out;
    for (const J::Event& e : events) {
        out +=
            std::string(out.empty() ? "" : ", ") + "P" + std::to_string(e.player + 1) + " " + names[e.type];
        if (e.type == J::Event::BUTTON_PRESSED || e.type == J::Event::BUTTON_RELEASED) {
            out += " " + J::convertFromButtonToStr(e.button);
        }
    }
    return out;
}

TEST_F(PadFolder, aPretendPadIsReadAsARealPadFromPlugToUnplug) {
    PretendPad first(m_path, "Test pad");
    std::string log;
    const auto pads = managerLogging(log);
    EXPECT_EQ(log, "Gamepads: 1 found in " + m_path + "\n");
    EXPECT_EQ(describe(pads->poll()), "P1 connected");
    EXPECT_EQ(pads->getName(J::PLAYER_1), "Test pad");

    for (J::Button button :
         {J::BUTTON_A, J::BUTTON_B, J::BUTTON_X, J::BUTTON_Y, J::BUTTON_START, J::BUTTON_BACK,
          J::BUTTON_LEFT_SHOULDER, J::BUTTON_RIGHT_SHOULDER, J::BUTTON_DPAD_UP, J::BUTTON_DPAD_DOWN,
          J::BUTTON_DPAD_LEFT, J::BUTTON_DPAD_RIGHT}) {
        first.press(button);
        EXPECT_EQ(describe(pads->poll()), "P1 pressed " + J::convertFromButtonToStr(button));
        EXPECT_TRUE(pads->isPressed(J::PLAYER_1, button));
        first.release(button);
        EXPECT_EQ(describe(pads->poll()), "P1 released " + J::convertFromButtonToStr(button));
    }

    // No dead zone: the value given comes back; beyond the range it is clamped.
    struct Move {
        J::Stick stick;
        float value, read;
    } moves[] = {{J::STICK_LEFT_X, 0.5f, 0.5f},    {J::STICK_LEFT_Y, -1.0f, -1.0f},
                 {J::STICK_RIGHT_X, 0.25f, 0.25f}, {J::STICK_RIGHT_Y, 2.0f, 1.0f},
                 {J::TRIGGER_LEFT, 0.75f, 0.75f},  {J::TRIGGER_RIGHT, -1.0f, 0.0f}};
    for (const Move& m : moves) {
        first.setStick(m.stick, m.value);
    }
    EXPECT_EQ(describe(pads->poll()), "");
    for (const Move& m : moves) {
        EXPECT_FLOAT_EQ(pads->getIntensityStick(J::PLAYER_1, m.stick), m.read) << m.stick;
    }

    // A second pad plugged in while running takes the next player; pulling the first out releases
    // what it held.
    PretendPad second(m_path, "Second pad");
    first.press(J::BUTTON_A);
    EXPECT_EQ(describe(pads->poll()), "P2 connected, P1 pressed A");
    EXPECT_EQ(pads->getName(J::PLAYER_2), "Second pad");
    first.unplug();
    EXPECT_FALSE(first.isPlugged());
    EXPECT_EQ(describe(pads->poll()), "P1 released A, P1 disconnected");
    EXPECT_FALSE(pads->isConnected(J::PLAYER_1));
    EXPECT_EQ(pads->getIntensityStick(J::PLAYER_1, J::STICK_LEFT_X), 0.0f);
    EXPECT_FALSE(fs::exists(first.node()));
    EXPECT_TRUE(pads->isConnected(J::PLAYER_2));
    EXPECT_THROW(first.press(J::BUTTON_A), std::runtime_error);
    EXPECT_THROW(second.press(J::Button(12)), std::runtime_error);
}

// The engine's own manager, as a game's engine makes it, reads the folder PIPSPIRE_PAD_FOLDER names.
TEST_F(PadFolder, theEngineReadsTheFolderTheEnvironmentNames) {
    PretendPad pad(m_path, "From the environment");
    ASSERT_EQ(setenv("PIPSPIRE_PAD_FOLDER", m_path.c_str(), 1), 0);
    std::string log;
    testing::internal::CaptureStdout();
    J pads;
    log = testing::internal::GetCapturedStdout();
    unsetenv("PIPSPIRE_PAD_FOLDER");
    EXPECT_NE(log.find("Gamepad connected: From the environment (player 1)\n"), std::string::npos) << log;
    log = gamepadsLine(log);
    EXPECT_EQ(log, "Gamepads: 1 found in " + m_path + "\n");
    EXPECT_EQ(describe(pads.poll()), "P1 connected");
    EXPECT_EQ(pads.getName(J::PLAYER_1), "From the environment");
    EXPECT_EQ(PipspireTestKit::padFolderVariable(m_path), "PIPSPIRE_PAD_FOLDER=" + m_path);
}

// A pipe in the folder that is no pretend pad (no header, a wrong one, one cut short) is no pad,
// and the engine reads on.
TEST_F(PadFolder, aPipeWithoutAWholeHeaderIsNoPad) {
    const char* streams[] = {"", "not a pad at all\n", "PIPSPIRE PRETEND PAD 1\nno end of name",
                             "PIPSPIRE PRETEND PAD 2\nA later format\n"};
    std::vector<int> writers;
    int number = 10;
    for (const char* stream : streams) {
        const std::string node = m_path + "/event" + std::to_string(number++);
        ASSERT_EQ(mkfifo(node.c_str(), 0600), 0);
        writers.push_back(::open(node.c_str(), O_RDWR | O_NONBLOCK));
        ASSERT_EQ(write(writers.back(), stream, std::strlen(stream)),
                  static_cast<ssize_t>(std::strlen(stream)));
    }
    std::string log;
    const auto pads = managerLogging(log);
    EXPECT_EQ(log, "Gamepads: none found among the 4 event devices in " + m_path + "\n");
    EXPECT_EQ(describe(pads->poll()), "");
    PretendPad real(m_path);
    EXPECT_EQ(describe(pads->poll()), "P1 connected");
    EXPECT_EQ(pads->getName(J::PLAYER_1), "Pipspire pretend pad");
    for (int fd : writers) {
        close(fd);
    }
}

// Why no pad was found, said once when the manager first looks.
TEST_F(PadFolder, theLogSaysHowManyPadsWereFoundAndWhyNone) {
    std::string log;
    managerLogging(log, std::make_unique<PadDevices>(m_path + "/missing"));
    EXPECT_EQ(log, "Gamepads: none found: " + m_path + "/missing does not exist\n");

    std::ofstream(m_path + "/file") << "not a folder";
    managerLogging(log, std::make_unique<PadDevices>(m_path + "/file"));
    EXPECT_EQ(log, "Gamepads: none found: " + m_path + "/file cannot be read (Not a directory)\n");

    managerLogging(log);
    EXPECT_EQ(log, "Gamepads: none found: " + m_path + " holds no event devices\n");

    // Nodes the user may not open (the tests run as a user who may open anything, so the opener
    // answers as the kernel does for another user), beside one that opens and is no pad.
    for (const char* node : {"/event0", "/event1", "/event2"}) {
        std::ofstream(m_path + node) << "";
    }
    const PadDevices::Opener refusing = [](const std::string& path) -> std::optional<PadDevices::Device> {
        errno = path.back() == '2' ? ENODEV : EACCES;
        return std::nullopt;
    };
    managerLogging(log, std::make_unique<PadDevices>(m_path, refusing));
    EXPECT_EQ(log,
              "Gamepads: none found: no permission to open 2 of the 3 event devices in " + m_path + "\n");
    managerLogging(log);
    EXPECT_EQ(log, "Gamepads: none found among the 3 event devices in " + m_path + "\n");

    PretendPad one(m_path), two(m_path);
    managerLogging(log);
    EXPECT_EQ(log, "Gamepads: 2 found in " + m_path + "\n");
}

} // namespace
