#pragma once

#include "PadLayout.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

struct libevdev;

// The gamepads among the kernel's event devices: the nodes of a folder (/dev/input) opened and
// watched for pads plugged in and out, each pad's events read without blocking and turned into
// the engine's buttons and sticks. Only what changed is reported.
class PadDevices {
public:
    // One opened event device: libevdev's description of what it reports, and the descriptor
    // its events are read from, both owned from then on.
    struct Device {
        libevdev* description = nullptr;
        int fd = -1;
    };
    // Opens the node at path; none when it cannot be opened or is no event device, with errno
    // saying why (EACCES: no permission).
    using Opener = std::function<std::optional<Device>(const std::string& path)>;

    struct Change {
        enum Kind { CONNECTED, DISCONNECTED, BUTTON, STICK };
        Kind kind;
        // The same number from a pad's connection to its disconnection, never reused.
        int pad;
        // A JoystickManager::Button or JoystickManager::Stick.
        int control = -1;
        // 1 pressed, 0 released; the stick's new position.
        float value = 0.0f;
        // The name the device gives itself, on connection.
        std::string name = {};
    };

    static constexpr const char* DEFAULT_FOLDER = "/dev/input";

    // What the latest look at the folder found, for saying why no pad was found.
    struct Census {
        // errno of opening the folder: ENOENT when it does not exist, EACCES without permission.
        int folderError = 0;
        // Nodes named event*, and those the user may not open.
        int eventNodes = 0;
        int denied = 0;
    };

    // Opens the pads in the folder now; a folder that does not exist holds no pad.
    explicit PadDevices(const std::string& folder = DEFAULT_FOLDER, Opener opener = openEventDevice);
    ~PadDevices();
    PadDevices(const PadDevices&) = delete;
    PadDevices& operator=(const PadDevices&) = delete;

    // Pads plugged in or out since the last call, and what every pad reported, in order. A pad
    // that is taken away first releases the buttons it held.
    std::vector<Change> poll();

    // The kernel's event device at path through libevdev, opened for reading without blocking; a
    // named pipe there is a pretend pad (PretendPadDevice).
    static std::optional<Device> openEventDevice(const std::string& path);

    const std::string& folder() const { return m_folder; }
    const Census& census() const { return m_census; }

private:
    struct Pad;

    void readFolderChanges();
    void scan();
    void open(const std::string& node);
    void read(Pad& pad);
    void resynchronise(Pad& pad);
    void apply(Pad& pad, const std::vector<PadLayout::Control>& controls);
    void disconnect(std::map<std::string, std::unique_ptr<Pad>>::iterator pad);

    std::string m_folder;
    Opener m_opener;
    int m_watch = -1;
    int m_nextPad = 0;
    // Open pads by node name, and the nodes that opened and are no pads.
    std::map<std::string, std::unique_ptr<Pad>> m_pads;
    std::set<std::string> m_notPads;
    std::vector<Change> m_changes;
    Census m_census;
};
