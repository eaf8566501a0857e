/*
 * Keeps a map of open gamepads in step with a device folder and turns their raw events into a
 * queue of changes. The constructor sets up an inotify watch and scans once; from then on poll
 * drives everything, first handling folder changes, then reading each open pad, then handing over
 * the queue. PadLayout translates events, and apply compares the result with the state kept in Pad
 * so that only differences are queued. Nodes that opened but are no gamepads are remembered, so
 * later scans skip them until they are removed.
 */
#include "PadDevices.h"

#include "JoystickManager.h"
#include "PretendPadDevice.h"

#include <libevdev/libevdev.h>
#include <linux/input.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool isEventNode(const std::string& name) {
    return name.rfind("event", 0) == 0;
}

} // namespace

struct PadDevices::Pad {
    int id;
    PadDevices::Device device;
    PadLayout layout;
    std::string name;
    // Held buttons as bits by JoystickManager::Button, sticks by JoystickManager::Stick.
    uint32_t buttons = 0;
    float sticks[JoystickManager::STICK_COUNT] = {};
    // The kernel dropped events: the rest of that report is stale.
    bool dropping = false;

    Pad(int id, const PadDevices::Device& device)
        : id(id), device(device), layout(device.description), name(libevdev_get_name(device.description)) {}
    // The descriptor is -1 when read has already closed it after the device went away; closing the
    // old number again could hit an unrelated file.
    ~Pad() {
        libevdev_free(device.description);
        if (device.fd >= 0) {
            close(device.fd);
        }
    }
    Pad(const Pad&) = delete;
    Pad& operator=(const Pad&) = delete;
};

PadDevices::PadDevices(const std::string& folder, Opener opener)
    : m_folder(folder), m_opener(std::move(opener)) {
    // Watched before the first look, so a pad plugged in between is not missed.
    m_watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // Without a watch the pads found by the first scan still work; readFolderChanges then returns
    // at once and no later pad is noticed.
    if (m_watch >= 0 &&
        inotify_add_watch(m_watch, m_folder.c_str(),
                          IN_CREATE | IN_ATTRIB | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM) < 0) {
        close(m_watch);
        m_watch = -1;
    }
    scan();
}

PadDevices::~PadDevices() {
    m_pads.clear();
    if (m_watch >= 0) {
        close(m_watch);
    }
}

std::optional<PadDevices::Device> PadDevices::openEventDevice(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat status {};
    libevdev* description = nullptr;
    // A pipe answers none of the device queries libevdev makes, so its description comes from the
    // header at the start of its stream.
    if (fstat(fd, &status) == 0 && S_ISFIFO(status.st_mode)) {
        description = PretendPadDevice::describe(fd);
    } else if (libevdev_new_from_fd(fd, &description) != 0) {
        description = nullptr;
    }
    if (description == nullptr) {
        close(fd);
        // Set after close, which may change errno itself. ENODEV also keeps open from counting the
        // node as denied.
        errno = ENODEV;
        return std::nullopt;
    }
    return Device{description, fd};
}

std::vector<PadDevices::Change> PadDevices::poll() {
    readFolderChanges();
    for (auto it = m_pads.begin(); it != m_pads.end();) {
        // Taken first because disconnect erases the current entry; erasing from a map leaves its
        // other iterators valid.
        auto next = std::next(it);
        read(*it->second);
        if (it->second->device.fd < 0) {
            disconnect(it);
        }
        it = next;
    }
    // Leaves the queue empty for the next call. The first call also returns what the constructor's
    // scan found.
    return std::exchange(m_changes, {});
}

void PadDevices::readFolderChanges() {
    if (m_watch < 0) {
        return;
    }
    // Several events in one batch lead to a single scan, after the watch has been drained.
    bool look = false;
    // Room for one event with the longest file name; with less, read would fail instead of
    // returning that event.
    alignas(inotify_event) char buffer[sizeof(inotify_event) + NAME_MAX + 1];
    for (;;) {
        const ssize_t got = ::read(m_watch, buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // Records vary in length: a fixed header followed by len bytes of padded name. The
            // step is taken here so that the continue below cannot skip it.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            const std::string node = event->len > 0 ? event->name : "";
            // Changes were lost: the folder as it is now tells what was added.
            if (event->mask & IN_Q_OVERFLOW) {
                look = true;
            }
            if (!isEventNode(node)) {
                continue;
            }
            if (event->mask & (IN_DELETE | IN_MOVED_FROM)) {
                // The kernel may give the same node name to another device later, which then has
                // to be examined afresh.
                m_notPads.erase(node);
                const auto pad = m_pads.find(node);
                if (pad != m_pads.end()) {
                    disconnect(pad);
                }
            } else {
                // A node appears before the device manager lets users read it: its change of
                // permissions is the second chance.
                look = true;
            }
        }
    }
    if (look) {
        scan();
    }
}

void PadDevices::scan() {
    m_census = Census();
    DIR* dir = opendir(m_folder.c_str());
    if (dir == nullptr) {
        m_census.folderError = errno;
        return;
    }
    std::vector<std::string> nodes;
    while (const dirent* entry = readdir(dir)) {
        const std::string node = entry->d_name;
        m_census.eventNodes += isEventNode(node);
        // Nodes that failed to open are in neither collection, so each new scan tries them again.
        if (isEventNode(node) && m_pads.count(node) == 0 && m_notPads.count(node) == 0) {
            nodes.push_back(node);
        }
    }
    closedir(dir);
    // Pads present together take their players in the order the kernel numbered them.
    std::sort(nodes.begin(), nodes.end(), [](const std::string& a, const std::string& b) {
        // Shorter names first gives numeric order: event2 (6 characters) comes before event10 (7),
        // which plain text order would reverse.
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    for (const std::string& node : nodes) {
        open(node);
    }
}

void PadDevices::open(const std::string& node) {
    // Cleared so that an error left by an earlier call is not counted as a refusal by this opener.
    errno = 0;
    const std::optional<Device> device = m_opener(m_folder + "/" + node);
    if (!device) {
        m_census.denied += errno == EACCES || errno == EPERM;
        return;
    }
    if (!PadLayout::isGamepad(device->description)) {
        // The opener handed over both resources and no Pad will own them, so they are released
        // here.
        libevdev_free(device->description);
        close(device->fd);
        m_notPads.insert(node);
        return;
    }
    Pad& pad = *m_pads.emplace(node, std::make_unique<Pad>(m_nextPad++, *device)).first->second;
    m_changes.push_back({Change::CONNECTED, pad.id, -1, 0.0f, pad.name});
    // A new Pad starts with everything at rest, so only controls already held or moved are queued,
    // after CONNECTED.
    apply(pad, pad.layout.current(pad.device.description));
}

void PadDevices::read(Pad& pad) {
    input_event events[64];
    for (;;) {
        const ssize_t got = ::read(pad.device.fd, events, sizeof events);
        // EAGAIN means the queue is drained; after an interrupted read the rest waits for the next
        // poll.
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) {
            return;
        }
        // The device went away (ENODEV), or the stream ended: the pad is gone.
        if (got <= 0) {
            close(pad.device.fd);
            // Tells poll to disconnect the pad; erasing it here would destroy the object this
            // method is still using.
            pad.device.fd = -1;
            return;
        }
        const size_t count = static_cast<size_t>(got) / sizeof(input_event);
        for (size_t i = 0; i < count; ++i) {
            const input_event& event = events[i];
            if (event.type == EV_SYN && event.code == SYN_DROPPED) {
                pad.dropping = true;
            } else if (event.type == EV_SYN && event.code == SYN_REPORT && pad.dropping) {
                pad.dropping = false;
                resynchronise(pad);
            } else if (!pad.dropping) {
                apply(pad, pad.layout.translate(event));
            }
        }
    }
}

void PadDevices::resynchronise(Pad& pad) {
    // A fresh description reads the device's state as it is now.
    libevdev* fresh = nullptr;
    if (libevdev_new_from_fd(pad.device.fd, &fresh) == 0) {
        // The layout from connection still applies; only the values come from the fresh
        // description. apply then queues just what changed during the gap.
        apply(pad, pad.layout.current(fresh));
        libevdev_free(fresh);
        return;
    }
    // What was missed cannot be asked for: everything back at rest.
    std::vector<PadLayout::Control> rest;
    for (int button = 0; button < JoystickManager::BUTTON_COUNT; ++button) {
        rest.push_back({true, button, 0.0f});
    }
    for (int stick = 0; stick < JoystickManager::STICK_COUNT; ++stick) {
        rest.push_back({false, stick, 0.0f});
    }
    apply(pad, rest);
}

// Compares each control with the stored state, so a repeated value queues nothing. Button 3 is bit
// 8: pressed while that bit is clear, it differs, the XOR sets it and one BUTTON change is queued.
void PadDevices::apply(Pad& pad, const std::vector<PadLayout::Control>& controls) {
    for (const PadLayout::Control& control : controls) {
        if (control.isButton) {
            const uint32_t bit = 1u << control.control;
            const bool down = control.value != 0.0f;
            if (down != ((pad.buttons & bit) != 0)) {
                pad.buttons ^= bit;
                m_changes.push_back({Change::BUTTON, pad.id, control.control, control.value});
            }
        } else if (pad.sticks[control.control] != control.value) {
            pad.sticks[control.control] = control.value;
            m_changes.push_back({Change::STICK, pad.id, control.control, control.value});
        }
    }
}

void PadDevices::disconnect(std::map<std::string, std::unique_ptr<Pad>>::iterator pad) {
    for (int button = 0; button < JoystickManager::BUTTON_COUNT; ++button) {
        // Releases go out before DISCONNECTED, so whoever follows the changes is not left with a
        // button held by a pad that is gone.
        if (pad->second->buttons & (1u << button)) {
            m_changes.push_back({Change::BUTTON, pad->second->id, button, 0.0f});
        }
    }
    m_changes.push_back({Change::DISCONNECTED, pad->second->id});
    m_pads.erase(pad);
}
