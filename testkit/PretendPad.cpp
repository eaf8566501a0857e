/*
 * Plays a gamepad through a named pipe in a folder, which carries the byte reports the engine
 * reads. The constructor makes the pipe, queues the header and only then gives the node its public
 * name. Presses, releases and stick moves all go through send, which throws when the report cannot
 * be written whole. The open descriptor marks the pad as plugged, and unplug resets it.
 */
#include "PretendPad.h"

#include "PretendPadDevice.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace PipspireTestKit {

namespace {

std::runtime_error failure(const std::string& what) {
    return std::runtime_error("pretend pad: " + what + ": " + std::strerror(errno));
}

} // namespace

PretendPad::PretendPad(const std::string& folder, const std::string& name) {
    fs::create_directories(folder);
    // Made and filled with the header under a hidden name, then linked as event<N>: the engine
    // never sees the node without its header.
    static std::atomic<int> made{0};
    // The process id and the counter keep hidden names apart between processes and between pads of
    // one process.
    const std::string hidden =
        (fs::path(folder) / (".pretend-pad-" + std::to_string(getpid()) + "-" + std::to_string(made++)))
            .string();
    if (mkfifo(hidden.c_str(), 0600) != 0) {
        throw failure("cannot make " + hidden);
    }
    // Read and write: opening never waits for a reader, and writes wait in the pipe until one.
    m_fd = ::open(hidden.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) {
        const std::runtime_error error = failure("cannot open " + hidden);
        unlink(hidden.c_str());
        throw error;
    }
    send(PretendPadDevice::header(name));
    // link fails with EEXIST rather than replace a node, so two pads never share one: with event0
    // and event1 taken, this pad becomes event2.
    for (int number = 0; m_node.empty(); ++number) {
        const std::string node = (fs::path(folder) / ("event" + std::to_string(number))).string();
        if (link(hidden.c_str(), node.c_str()) == 0) {
            m_node = node;
        } else if (errno != EEXIST) {
            // Built before the clean-up, because unlink and close may change errno. The destructor
            // does not run when the constructor throws.
            const std::runtime_error error = failure("cannot link " + node);
            unlink(hidden.c_str());
            close(m_fd);
            m_fd = -1;
            throw error;
        }
    }
    unlink(hidden.c_str());
}

PretendPad::~PretendPad() {
    unplug();
}

void PretendPad::press(JoystickManager::Button button) {
    send(PretendPadDevice::buttonReport(button, true));
}

void PretendPad::release(JoystickManager::Button button) {
    send(PretendPadDevice::buttonReport(button, false));
}

void PretendPad::setStick(JoystickManager::Stick stick, float value) {
    send(PretendPadDevice::stickReport(stick, value));
}

void PretendPad::unplug() {
    if (m_fd < 0) {
        return;
    }
    // As the kernel does: the stream ends and the node goes.
    close(m_fd);
    // Makes a second call, such as the destructor's, return early instead of removing a node
    // another pad has taken since.
    m_fd = -1;
    unlink(m_node.c_str());
}

void PretendPad::send(const std::string& bytes) {
    if (m_fd < 0) {
        throw std::runtime_error("pretend pad: " + m_node + " is unplugged");
    }
    if (bytes.empty()) {
        throw std::runtime_error("pretend pad: no such button or stick");
    }
    // The pipe is non-blocking, so a full one fails here at once instead of hanging the test.
    const ssize_t written = write(m_fd, bytes.data(), bytes.size());
    if (written != static_cast<ssize_t>(bytes.size())) {
        throw failure("cannot send to " + m_node + " (is the engine reading it?)");
    }
}

std::string padFolderVariable(const std::string& folder) {
    return "PIPSPIRE_PAD_FOLDER=" + folder;
}

} // namespace PipspireTestKit
