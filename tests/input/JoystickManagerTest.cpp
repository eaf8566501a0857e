// Gamepads as the kernel reports them. There is no pad and no uinput on a test machine, so each
// pad is a named pipe in a device folder the test owns, carrying the kernel's input_event records,
// and libevdev describes it as the kernel describes the real pad: what the engine does after
// opening a node (the folder watch, the pad test, the layout, the reading) is what it does with
// /dev/input.

#include "JoystickManager.h"
#include "PadDevices.h"

#include <gtest/gtest.h>
#include <libevdev/libevdev.h>
#include <linux/input.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using J = JoystickManager;

// Members are filled by position in the profiles below: code, lowest and highest value, flat zone,
// then the value at opening. opener() copies the last four into the input_absinfo that libevdev
// keeps for the axis.
struct Axis {
    unsigned int code;
    int minimum, maximum, flat, value;
};

// What a device says of itself, as the kernel's drivers describe these pads.
struct Profile {
    std::string name;
    // Part of what tells the layouts apart: XBOX and GENERIC send the same face button codes as
    // DUALSENSE and SWITCH_PRO, yet the tests expect different buttons from them.
    int vendor;
    std::vector<unsigned int> keys;
    std::vector<Axis> axes;
    // Empty by default, as is held, so a profile may stop after its axes.
    std::vector<unsigned int> properties = {};
    // Keys held when the pad is opened.
    std::vector<unsigned int> held = {};
};

// ABS_X has to stay first, because padsThereAtStartCountAtOnceWithWhatTheyHold moves the left
// stick through axes[0].
const std::vector<Axis> XBOX_AXES = {{ABS_X, -32768, 32767, 128, 0},  {ABS_Y, -32768, 32767, 128, 0},
                                     {ABS_RX, -32768, 32767, 128, 0}, {ABS_RY, -32768, 32767, 128, 0},
                                     {ABS_Z, 0, 255, 0, 0},           {ABS_RZ, 0, 255, 0, 0},
                                     {ABS_HAT0X, -1, 1, 0, 0},        {ABS_HAT0Y, -1, 1, 0, 0}};

// xpad: face buttons by their labels, analog triggers, the cross as a hat.
const Profile XBOX{
    "Microsoft X-Box 360 pad",
    0x045e,
    {BTN_A, BTN_B, BTN_X, BTN_Y, BTN_TL, BTN_TR, BTN_SELECT, BTN_START, BTN_MODE, BTN_THUMBL, BTN_THUMBR},
    XBOX_AXES};

// hid-playstation: face buttons by position, sticks and triggers from 0 to 255, digital triggers too.
const Profile DUALSENSE{"Sony Interactive Entertainment DualSense Wireless Controller",
                        0x054c,
                        {BTN_SOUTH, BTN_EAST, BTN_NORTH, BTN_WEST, BTN_TL, BTN_TR, BTN_TL2, BTN_TR2,
                         BTN_SELECT, BTN_START, BTN_MODE, BTN_THUMBL, BTN_THUMBR},
                        {{ABS_X, 0, 255, 0, 128},
                         {ABS_Y, 0, 255, 0, 128},
                         {ABS_RX, 0, 255, 0, 128},
                         {ABS_RY, 0, 255, 0, 128},
                         {ABS_Z, 0, 255, 0, 0},
                         {ABS_RZ, 0, 255, 0, 0},
                         {ABS_HAT0X, -1, 1, 0, 0},
                         {ABS_HAT0Y, -1, 1, 0, 0}}};

// hid-nintendo: face buttons by position, digital triggers, the cross as buttons.
const Profile SWITCH_PRO{"Nintendo Switch Pro Controller",
                         0x057e,
                         {BTN_SOUTH, BTN_EAST, BTN_NORTH, BTN_WEST, BTN_TL, BTN_TR, BTN_TL2, BTN_TR2,
                          BTN_SELECT, BTN_START, BTN_DPAD_UP, BTN_DPAD_DOWN, BTN_DPAD_LEFT, BTN_DPAD_RIGHT},
                         {{ABS_X, -32767, 32767, 500, 0},
                          {ABS_Y, -32767, 32767, 500, 0},
                          {ABS_RX, -32767, 32767, 500, 0},
                          {ABS_RY, -32767, 32767, 500, 0}}};

// A plain USB pad driven as a DirectInput device: right stick on Z/RZ, triggers on brake and gas.
const Profile GENERIC{"Generic USB Gamepad",
                      0x0079,
                      {BTN_SOUTH, BTN_EAST, BTN_NORTH, BTN_WEST, BTN_TL, BTN_TR, BTN_SELECT, BTN_START},
                      {{ABS_X, 0, 255, 15, 128},
                       {ABS_Y, 0, 255, 15, 128},
                       {ABS_Z, 0, 255, 15, 128},
                       {ABS_RZ, 0, 255, 15, 128},
                       {ABS_BRAKE, 0, 255, 0, 0},
                       {ABS_GAS, 0, 255, 0, 0}}};

// Has keys but no axes and none of the gamepad buttons, so it must not take a player when its node
// appears.
const Profile KEYBOARD{"AT Translated Set 2 keyboard", 0x0001, {KEY_A, KEY_ESC, KEY_SPACE}, {}};
// The motion sensors a DualSense shows as a node of their own.
const Profile MOTION{
    "Sony Interactive Entertainment DualSense Wireless Controller Motion Sensors",
    0x054c,
    {BTN_SOUTH},
    {{ABS_X, -32768, 32767, 0, 0}, {ABS_Y, -32768, 32767, 0, 0}, {ABS_Z, -32768, 32767, 0, 0}},
    {INPUT_PROP_ACCELEROMETER}};

// The test's device folder: each node a named pipe whose writing end the test holds, as the kernel
// holds a device's.
class DeviceFolder {
public:
    // mkdtemp writes the chosen name over the X's, so it needs a writable array and not a string
    // literal. The folder is new for each fixture object, so node names can be reused from test to
    // test.
    DeviceFolder() {
        char name[] = "/tmp/pipspire-pads-XXXXXX";
        m_path = mkdtemp(name);
    }
    // Closes the writers of nodes still plugged in; endStream() has already erased the ones it
    // closed, so no descriptor is closed twice.
    ~DeviceFolder() {
        for (auto& [node, fd] : m_writers) {
            close(fd);
        }
        std::filesystem::remove_all(m_path);
    }

    const std::string& path() const { return m_path; }

    // Files the profile under the node's full path before the pipe exists, so an opener called for
    // the new node finds its description. mkfifo fails if the node is still there, so a name can
    // be plugged again only after unplug(). A failed assertion here leaves plug() but not the
    // calling test.
    void plug(const std::string& node, const Profile& profile) {
        const std::string file = m_path + "/" + node;
        m_profiles[file] = profile;
        ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
        // Read and write, so that opening never waits for the engine's end.
        m_writers[node] = ::open(file.c_str(), O_RDWR | O_NONBLOCK);
        ASSERT_GE(m_writers[node], 0);
    }
    // As the kernel does when a pad is pulled out: the stream ends and the node goes.
    void unplug(const std::string& node) {
        // With the test's end closed the pipe has no writer left. A reader first gets what is
        // still buffered and then a read of 0 bytes, which is the end of the stream.
        endStream(node);
        std::filesystem::remove(m_path + "/" + node);
    }
    // Leaves the node in the folder, so a folder watch sees nothing. Erasing the entry keeps the
    // destructor from closing the descriptor again, and a later send() to this node throws from
    // at().
    void endStream(const std::string& node) {
        close(m_writers[node]);
        m_writers.erase(node);
    }

    // Writes all events in one call. These batches are far below PIPE_BUF, so the pipe takes a
    // batch whole or refuses it, and the size check catches a refusal. The test's descriptor is
    // open for reading too, so a write raises no SIGPIPE even when the engine has closed its end.
    void send(const std::string& node, const std::vector<input_event>& events) {
        const ssize_t size = static_cast<ssize_t>(events.size() * sizeof(input_event));
        ASSERT_EQ(write(m_writers.at(node), events.data(), static_cast<size_t>(size)), size);
    }
    // One report: the events and the SYN_REPORT that closes it.
    void report(const std::string& node, std::vector<input_event> events) {
        // The vector is taken by value, so the closing event goes into a copy and the caller's
        // list stays as it was.
        events.push_back(event(EV_SYN, SYN_REPORT, 0));
        send(node, events);
    }

    static input_event event(unsigned short type, unsigned short code, int value) {
        // Clears the time stamp too, so all test events carry time zero.
        input_event e{};
        e.type = type;
        e.code = code;
        e.value = value;
        return e;
    }

    // Opens the pipe as the engine opens a device, and describes it through libevdev.
    PadDevices::Opener opener() {
        // Captures this, so the folder must outlive every PadDevices that holds the opener. The
        // profile is looked up at each call, which lets a manager open pads plugged in after it
        // was made. An unknown path or a node that is already gone gives nullopt.
        return [this](const std::string& path) -> std::optional<PadDevices::Device> {
            const auto found = m_profiles.find(path);
            if (found == m_profiles.end()) {
                return std::nullopt;
            }
            const Profile& profile = found->second;
            // Without O_NONBLOCK a read of an empty pipe whose writer is still open would wait for
            // data; with it the read fails at once with EAGAIN.
            const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) {
                return std::nullopt;
            }
            // The description is built by hand because libevdev_set_fd() would question the
            // descriptor with evdev ioctls, which a pipe does not answer.
            libevdev* description = libevdev_new();
            libevdev_set_name(description, profile.name.c_str());
            libevdev_set_id_vendor(description, profile.vendor);
            for (unsigned int key : profile.keys) {
                libevdev_enable_event_code(description, EV_KEY, key, nullptr);
            }
            // Has to follow the loop above: libevdev refuses to set the value of a code that is
            // not enabled yet.
            for (unsigned int key : profile.held) {
                libevdev_set_event_value(description, EV_KEY, key, 1);
            }
            // For EV_ABS libevdev needs the axis data along with the code. It copies the struct,
            // so a local one will do, and info.value becomes the position the pad is opened with.
            for (const Axis& axis : profile.axes) {
                input_absinfo info{};
                info.minimum = axis.minimum;
                info.maximum = axis.maximum;
                info.flat = axis.flat;
                info.value = axis.value;
                libevdev_enable_event_code(description, EV_ABS, axis.code, &info);
            }
            for (unsigned int property : profile.properties) {
                libevdev_enable_property(description, property);
            }
            // Description and descriptor go to the caller together; the opener keeps neither.
            return PadDevices::Device{description, fd};
        };
    }

    // Each call makes a separate manager that opens the folder's nodes for itself. Pads plugged in
    // beforehand are connected once it is built, before any poll().
    std::unique_ptr<JoystickManager> manager() {
        return std::make_unique<JoystickManager>(std::make_unique<PadDevices>(m_path, opener()));
    }

private:
    std::string m_path;
    // Keyed by full path, as the opener is given it, while m_writers is keyed by the bare node
    // name the tests use.
    std::map<std::string, Profile> m_profiles;
    std::map<std::string, int> m_writers;
};

// The value is the kernel's: 1 for a press, 0 for a release, 2 for autorepeat.
input_event key(unsigned short code, int value) {
    return DeviceFolder::event(EV_KEY, code, value);
}
input_event abs(unsigned short code, int value) {
    return DeviceFolder::event(EV_ABS, code, value);
}

// Turns the events of a poll into one string, so that a single comparison checks their kind,
// player and order. A pad opened with B held gives "connected 1; pressed 1 B; ", and no events
// give an empty string.
std::string describe(const std::vector<J::Event>& events) {
    std::string text;
    for (const J::Event& e : events) {
        // Indexed by e.type, so the order must match the values of J::Event's types.
        const char* type[] = {"connected", "disconnected", "pressed", "released"};
        // Players count from 0 in the engine and from 1 in the text.
        text += std::string(type[e.type]) + " " + std::to_string(e.player + 1);
        if (e.type == J::Event::BUTTON_PRESSED || e.type == J::Event::BUTTON_RELEASED) {
            text += " " + J::convertFromButtonToStr(e.button);
        }
        text += "; ";
    }
    return text;
}

// Managers made in a test body are destroyed before this fixture, so the opener's pointer to
// m_folder stays valid for as long as they use it.
class Gamepads : public testing::Test {
protected:
    DeviceFolder m_folder;
};

// The kernel gives BTN_X and BTN_NORTH one number, 0x133, and BTN_Y and BTN_WEST another, 0x134.
// So 0x133 must come out as X from XBOX and GENERIC but as Y from DUALSENSE and SWITCH_PRO, and
// the code alone cannot decide the button.
TEST_F(Gamepads, faceButtonsFollowTheirPlaceWhicheverWayTheDriverNamesThem) {
    const struct {
        const Profile& pad;
        unsigned short code;
        J::Button button;
    } cases[] = {
        {XBOX, BTN_A, J::BUTTON_A},
        {XBOX, BTN_B, J::BUTTON_B},
        {XBOX, BTN_X, J::BUTTON_X},
        {XBOX, BTN_Y, J::BUTTON_Y},
        {DUALSENSE, BTN_SOUTH, J::BUTTON_A},
        {DUALSENSE, BTN_EAST, J::BUTTON_B},
        {DUALSENSE, BTN_WEST, J::BUTTON_X},
        {DUALSENSE, BTN_NORTH, J::BUTTON_Y},
        {SWITCH_PRO, BTN_WEST, J::BUTTON_X},
        {SWITCH_PRO, BTN_NORTH, J::BUTTON_Y},
        {GENERIC, BTN_NORTH, J::BUTTON_X},
        {XBOX, BTN_TL, J::BUTTON_LEFT_SHOULDER},
        {XBOX, BTN_TR, J::BUTTON_RIGHT_SHOULDER},
        {XBOX, BTN_SELECT, J::BUTTON_BACK},
        {XBOX, BTN_START, J::BUTTON_START},
        {SWITCH_PRO, BTN_DPAD_LEFT, J::BUTTON_DPAD_LEFT},
        {SWITCH_PRO, BTN_DPAD_DOWN, J::BUTTON_DPAD_DOWN},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string node = "event" + std::to_string(n++);
        m_folder.plug(node, c.pad);
        auto pads = m_folder.manager();
        // This poll also takes the connection event out of the queue, so the next one returns the
        // press alone.
        ASSERT_EQ(describe(pads->poll()), "connected 1; ") << c.pad.name;
        m_folder.report(node, {key(c.code, 1)});
        EXPECT_EQ(describe(pads->poll()), "pressed 1 " + J::convertFromButtonToStr(c.button) + "; ")
            << c.pad.name << " code " << c.code;
        EXPECT_TRUE(pads->isPressed(J::PLAYER_1, c.button));
        m_folder.report(node, {key(c.code, 0)});
        EXPECT_EQ(describe(pads->poll()), "released 1 " + J::convertFromButtonToStr(c.button) + "; ");
        EXPECT_FALSE(pads->isPressed(J::PLAYER_1, c.button));
        // The node must go before the next round, or the next manager would find two pads and the
        // one under test might not be player 1.
        m_folder.unplug(node);
    }
}

// A stick is measured from the middle of its range and a trigger from its minimum. For XBOX ABS_RX
// at 16384 the middle is -0.5 and the half range 32767.5, giving 0.50002; taking off the dead zone
// of 128 / 32767.5 = 0.00391 and dividing by 0.99609 leaves about 0.49806. The trigger at 51 of
// 255 gives 0.2.
TEST_F(Gamepads, sticksAndTriggersAreScaledByTheRangeAndDeadZoneEachPadGives) {
    const struct {
        const Profile& pad;
        unsigned short code;
        int value;
        J::Stick stick;
        float expected;
    } cases[] = {
        {XBOX, ABS_X, 32767, J::STICK_LEFT_X, 1.0f},
        {XBOX, ABS_X, -32768, J::STICK_LEFT_X, -1.0f},
        // Inside the pad's flat zone of 128 the stick is at rest.
        {XBOX, ABS_Y, 100, J::STICK_LEFT_Y, 0.0f},
        {XBOX, ABS_Y, -100, J::STICK_LEFT_Y, 0.0f},
        // Half way out, less the dead zone, which the position grows from again.
        {XBOX, ABS_RX, 16384, J::STICK_RIGHT_X,
         float((16384.5 / 32767.5 - 128 / 32767.5) / (1 - 128 / 32767.5))},
        {XBOX, ABS_RY, 32767, J::STICK_RIGHT_Y, 1.0f},
        {XBOX, ABS_Z, 255, J::TRIGGER_LEFT, 1.0f},
        {XBOX, ABS_RZ, 51, J::TRIGGER_RIGHT, 0.2f},
        {DUALSENSE, ABS_X, 0, J::STICK_LEFT_X, -1.0f},
        {DUALSENSE, ABS_Y, 255, J::STICK_LEFT_Y, 1.0f},
        {DUALSENSE, ABS_RZ, 255, J::TRIGGER_RIGHT, 1.0f},
        {SWITCH_PRO, ABS_RY, -32767, J::STICK_RIGHT_Y, -1.0f},
        {GENERIC, ABS_Z, 255, J::STICK_RIGHT_X, 1.0f},
        {GENERIC, ABS_RZ, 0, J::STICK_RIGHT_Y, -1.0f},
        {GENERIC, ABS_BRAKE, 255, J::TRIGGER_LEFT, 1.0f},
        {GENERIC, ABS_GAS, 255, J::TRIGGER_RIGHT, 1.0f},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string node = "event" + std::to_string(n++);
        m_folder.plug(node, c.pad);
        auto pads = m_folder.manager();
        // Sent before the first poll, which the pad can receive because the manager opened it when
        // it was built.
        m_folder.report(node, {abs(c.code, c.value)});
        pads->poll();
        EXPECT_NEAR(pads->getIntensityStick(J::PLAYER_1, c.stick), c.expected, 1e-5)
            << c.pad.name << " axis " << c.code << " at " << c.value;
        m_folder.unplug(node);
    }
}

// Player 1 has no trigger axis, so BTN_TL2 moves the trigger straight to 1. Player 2 sends the
// same button with its axis at 102, and the result must be 102 / 255 = 0.4, not the button's 1.
TEST_F(Gamepads, digitalTriggersAreAllOrNothingAndAnalogOnesWinWhenAPadHasBoth) {
    m_folder.plug("event0", SWITCH_PRO);
    m_folder.plug("event1", DUALSENSE);
    auto pads = m_folder.manager();
    pads->poll();
    m_folder.report("event0", {key(BTN_TL2, 1)});
    // The DualSense reports its trigger twice: the button at the first touch, the axis after.
    m_folder.report("event1", {key(BTN_TL2, 1), abs(ABS_Z, 102)});
    // Triggers are read through getIntensityStick() and have no button event, even when the pad
    // sends them as keys.
    EXPECT_EQ(describe(pads->poll()), "");
    EXPECT_EQ(pads->getIntensityStick(J::PLAYER_1, J::TRIGGER_LEFT), 1.0f);
    EXPECT_NEAR(pads->getIntensityStick(J::PLAYER_2, J::TRIGGER_LEFT), 0.4f, 1e-6);
    m_folder.report("event0", {key(BTN_TL2, 0)});
    pads->poll();
    EXPECT_EQ(pads->getIntensityStick(J::PLAYER_1, J::TRIGGER_LEFT), 0.0f);
}

// All three reports wait for one poll, which must keep each step in order and not just the final
// state. The hat jumps from -1 to 1 without passing 0, so left has to be released before right is
// pressed. Up is still held at the end because no report brings ABS_HAT0Y back to 0.
TEST_F(Gamepads, theHatPressesAndReleasesTheCrossButtons) {
    m_folder.plug("event3", XBOX);
    auto pads = m_folder.manager();
    pads->poll();
    m_folder.report("event3", {abs(ABS_HAT0X, -1)});
    m_folder.report("event3", {abs(ABS_HAT0X, 1), abs(ABS_HAT0Y, -1)});
    m_folder.report("event3", {abs(ABS_HAT0X, 0)});
    EXPECT_EQ(describe(pads->poll()),
              "pressed 1 DPAD_LEFT; released 1 DPAD_LEFT; pressed 1 DPAD_RIGHT; pressed "
              "1 DPAD_UP; released 1 DPAD_RIGHT; ");
    EXPECT_TRUE(pads->isPressed(J::PLAYER_1, J::BUTTON_DPAD_UP));
    EXPECT_FALSE(pads->isPressed(J::PLAYER_1, J::BUTTON_DPAD_RIGHT));
}

TEST_F(Gamepads, padsPluggedInAndOutWhileRunningTakeAndFreePlayers) {
    // Neither node is a gamepad. MOTION comes close, with BTN_SOUTH and stick axes, but its
    // accelerometer property marks it as a sensor.
    m_folder.plug("event1", KEYBOARD);
    m_folder.plug("event2", MOTION);
    auto pads = m_folder.manager();
    EXPECT_EQ(describe(pads->poll()), "");
    EXPECT_FALSE(pads->isConnected(J::PLAYER_1));

    m_folder.plug("event7", XBOX);
    m_folder.plug("event12", DUALSENSE);
    // event7 becomes player 1 and event12 player 2. That is the order of plugging and of the
    // numbers, but not of the names as text, where event12 comes first.
    EXPECT_EQ(describe(pads->poll()), "connected 1; connected 2; ");
    EXPECT_EQ(pads->getName(J::PLAYER_2), DUALSENSE.name);

    // A pad pulled out with a button held lets go of it first.
    m_folder.report("event7", {key(BTN_A, 1), abs(ABS_X, 32767)});
    // Takes the press out of the queue, so the poll after unplug() shows just the release made for
    // the lost pad.
    pads->poll();
    m_folder.unplug("event7");
    EXPECT_EQ(describe(pads->poll()), "released 1 A; disconnected 1; ");
    EXPECT_FALSE(pads->isConnected(J::PLAYER_1));
    EXPECT_FALSE(pads->isPressed(J::PLAYER_1, J::BUTTON_A));
    // The last report left the stick at full right, so 0 here shows that the state is cleared
    // along with the player.
    EXPECT_EQ(pads->getIntensityStick(J::PLAYER_1, J::STICK_LEFT_X), 0.0f);
    EXPECT_EQ(pads->getName(J::PLAYER_1), "");

    // The next pad takes the free player; the other keeps its own.
    m_folder.plug("event8", SWITCH_PRO);
    EXPECT_EQ(describe(pads->poll()), "connected 1; ");
    EXPECT_EQ(pads->getName(J::PLAYER_1), SWITCH_PRO.name);
    m_folder.report("event12", {key(BTN_SOUTH, 1)});
    EXPECT_EQ(describe(pads->poll()), "pressed 2 A; ");

    // A stream that ends is a pad gone even while its node is still there.
    m_folder.endStream("event12");
    // No event for the node reaches the folder watch, so the end of the read stream is what frees
    // player 2.
    EXPECT_EQ(describe(pads->poll()), "released 2 A; disconnected 2; ");
    EXPECT_TRUE(pads->isConnected(J::PLAYER_1));
    EXPECT_FALSE(pads->isConnected(J::PLAYER_2));
}

TEST_F(Gamepads, padsThereAtStartCountAtOnceWithWhatTheyHold) {
    Profile holding = XBOX;
    holding.held = {BTN_B};
    // axes[0] is ABS_X in XBOX_AXES; its minimum must read as -1.
    holding.axes[0].value = -32768;
    m_folder.plug("event4", holding);
    m_folder.plug("event5", XBOX);
    auto pads = m_folder.manager();
    // These checks come before the first poll on purpose: the state is already filled when the
    // manager is built, while the events for it wait in the queue.
    EXPECT_TRUE(pads->isConnected(J::PLAYER_1));
    EXPECT_TRUE(pads->isConnected(J::PLAYER_2));
    EXPECT_TRUE(pads->isPressed(J::PLAYER_1, J::BUTTON_B));
    EXPECT_EQ(pads->getIntensityStick(J::PLAYER_1, J::STICK_LEFT_X), -1.0f);
    // The held button is reported as a press right after its own pad's connection and before the
    // next pad's. The second poll is empty because the first one drained the queue.
    EXPECT_EQ(describe(pads->poll()), "connected 1; pressed 1 B; connected 2; ");
    EXPECT_EQ(describe(pads->poll()), "");
}

// There are four players, so the last of five pads gets no connection event, and its button must
// not reach another player either.
TEST_F(Gamepads, aFifthPadIsNotUsed) {
    for (int i = 0; i < 5; ++i) {
        m_folder.plug("event" + std::to_string(i), XBOX);
    }
    auto pads = m_folder.manager();
    EXPECT_EQ(describe(pads->poll()), "connected 1; connected 2; connected 3; connected 4; ");
    m_folder.report("event4", {key(BTN_A, 1)});
    EXPECT_EQ(describe(pads->poll()), "");
    for (J::PlayerId player : {J::PLAYER_1, J::PLAYER_2, J::PLAYER_3, J::PLAYER_4}) {
        EXPECT_FALSE(pads->isPressed(player, J::BUTTON_A));
    }
}

// SYN_DROPPED means the kernel lost events, so what was held before can no longer be relied on. A
// must be released and the stick centred though no event says so, and the pad must work again from
// the next report.
TEST_F(Gamepads, afterDroppedEventsThePadStartsAgainFromRest) {
    m_folder.plug("event0", XBOX);
    auto pads = m_folder.manager();
    // Puts a button and a stick out of rest, so that the drop has both to reset.
    m_folder.report("event0", {key(BTN_A, 1), abs(ABS_X, 32767)});
    pads->poll();
    // The rest of the report after SYN_DROPPED is stale and never applied.
    m_folder.send("event0", {DeviceFolder::event(EV_SYN, SYN_DROPPED, 0), key(BTN_B, 1),
                             DeviceFolder::event(EV_SYN, SYN_REPORT, 0)});
    EXPECT_EQ(describe(pads->poll()), "released 1 A; ");
    EXPECT_FALSE(pads->isPressed(J::PLAYER_1, J::BUTTON_B));
    EXPECT_EQ(pads->getIntensityStick(J::PLAYER_1, J::STICK_LEFT_X), 0.0f);
    m_folder.report("event0", {key(BTN_B, 1)});
    EXPECT_EQ(describe(pads->poll()), "pressed 1 B; ");
}

// Among these, only the first event may count. Value 2 is the kernel's autorepeat of a held key,
// BTN_MODE and BTN_THUMBL are real buttons of this pad that the engine does not report, and
// KEY_MAX is the highest key code, which tests the edge of any lookup by code.
TEST_F(Gamepads, repeatsAndCodesWithoutANameChangeNothing) {
    m_folder.plug("event0", XBOX);
    auto pads = m_folder.manager();
    pads->poll();
    m_folder.report("event0", {key(BTN_A, 1), key(BTN_A, 2), key(BTN_MODE, 1), key(BTN_THUMBL, 1),
                               abs(ABS_MISC, 5), DeviceFolder::event(EV_MSC, MSC_SCAN, 9), key(KEY_MAX, 1)});
    EXPECT_EQ(describe(pads->poll()), "pressed 1 A; ");
}

// A null pointer of the hook's own type, used to take the hook off.
void (*const NO_HOOK)(J::PlayerId, J::Button) = nullptr;
// The hook is a plain function and its lambda can capture nothing, so the manager and the record
// of calls are reached through these globals.
JoystickManager* s_hooked = nullptr;
std::vector<std::string> s_hookSaw;

TEST_F(Gamepads, theHookSeesAPressBeforeTheStateRecordsIt) {
    m_folder.plug("event0", XBOX);
    auto pads = m_folder.manager();
    s_hooked = pads.get();
    s_hookSaw.clear();
    // The hook is set for the class and not for one manager, so it outlasts pads unless it is
    // removed. The isPressed() call inside it shows whether the state was updated before or after
    // the hook ran.
    J::setButtonPressedEventFunction([](J::PlayerId player, J::Button button) {
        s_hookSaw.push_back(J::convertFromButtonToStr(button) +
                            (s_hooked->isPressed(player, button) ? " held" : " new"));
    });
    // Press and release arrive in one report, yet the hook must run once, for the press, and find
    // the button not yet held.
    m_folder.report("event0", {key(BTN_Y, 1), key(BTN_Y, 0)});
    pads->poll();
    J::setButtonPressedEventFunction(NO_HOOK);
    // Sent after the hook is removed, so this press must add nothing to s_hookSaw.
    m_folder.report("event0", {key(BTN_X, 1)});
    pads->poll();
    EXPECT_EQ(s_hookSaw, std::vector<std::string>{"Y new"});
}

// A folder that does not exist must give a working manager with no pads: queries return false or 0
// for the first and the last player, and poll() returns nothing.
TEST_F(Gamepads, withoutADeviceFolderThereIsNoPad) {
    JoystickManager pads(std::make_unique<PadDevices>(m_folder.path() + "/missing", m_folder.opener()));
    EXPECT_EQ(describe(pads.poll()), "");
    for (J::PlayerId player : {J::PLAYER_1, J::PLAYER_4}) {
        EXPECT_FALSE(pads.isConnected(player));
        EXPECT_FALSE(pads.isPressed(player, J::BUTTON_START));
        EXPECT_EQ(pads.getIntensityStick(player, J::TRIGGER_RIGHT), 0.0f);
    }
    // Test machines have no /dev/input at all: the engine's own manager then finds nothing.
    if (!std::filesystem::exists(PadDevices::DEFAULT_FOLDER)) {
        JoystickManager machine;
        EXPECT_FALSE(machine.isConnected(J::PLAYER_1));
        EXPECT_EQ(describe(machine.poll()), "");
    }
}

TEST(JoystickManager, namesTheButtons) {
    EXPECT_EQ(J::convertFromButtonToStr(J::BUTTON_A), "A");
    EXPECT_EQ(J::convertFromButtonToStr(J::BUTTON_RIGHT_SHOULDER), "RIGHT_SHOULDER");
    EXPECT_EQ(J::convertFromButtonToStr(J::BUTTON_DPAD_RIGHT), "DPAD_RIGHT");
    // Numbers that stand for no button give an empty name, on both sides of the range.
    EXPECT_EQ(J::convertFromButtonToStr(J::Button(12)), "");
    EXPECT_EQ(J::convertFromButtonToStr(J::Button(-1)), "");
}

} // namespace
