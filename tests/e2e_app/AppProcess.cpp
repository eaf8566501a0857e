/*
 * Starts a program as a child process with its standard output on a pipe, looks for its window by
 * title, and drives it through the X server with synthetic input and pixel reads. The constructor
 * forks and searches; input and pixel methods then act on the window it found, so hasWindow()
 * should be true before they are used. Output moves from the pipe into m_pending, where
 * waitForLine cuts it into lines and keeps them in m_transcript. isRunning collects the child's
 * exit status into m_exitStatus, and the window search, waitForExit and the destructor rely on it.
 */
#include "AppProcess.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using Clock = std::chrono::steady_clock;

namespace {
// A request on a window that has just gone away is not worth ending the test process for.
int ignoreXError(Display*, XErrorEvent*) {
    return 0;
}
} // namespace

AppProcess::AppProcess(const std::string& program, const std::string& windowTitle,
                       const std::string& workingDirectory) {
    // The handler belongs to the whole process, not to this connection, and stays set after this
    // object is destroyed.
    XSetErrorHandler(ignoreXError);
    m_display = XOpenDisplay(nullptr);
    int pipeEnds[2];
    if (m_display == nullptr || pipe(pipeEnds) != 0) {
        return;
    }
    // A program that has just been killed may still show its window: never mistake it for ours.
    std::vector<unsigned long> others;
    // Must come before the fork: taken later, the list could already hold the new program's
    // window, which findWindow would then skip.
    collectWindows(DefaultRootWindow(m_display), windowTitle, others);

    m_pid = fork();
    if (m_pid == 0) {
        // The program must not outlive a test process that ends abruptly.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        dup2(pipeEnds[1], STDOUT_FILENO);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        if (chdir(workingDirectory.c_str()) == 0) {
            char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
            execv(program.c_str(), argv);
        }
        // Reached only when chdir or execv fails. _exit skips the exit handlers and stdio buffers
        // inherited from the test process; isRunning then records 127.
        _exit(127);
    }
    // read() reports end of file only once every write end is closed, the parent's included.
    close(pipeEnds[1]);
    m_output = pipeEnds[0];
    if (m_pid > 0) {
        findWindow(windowTitle, others);
    }
}

AppProcess::~AppProcess() {
    // isRunning() collects a child that has already ended, so the signal goes only to a pid that
    // is still ours.
    if (m_pid > 0 && isRunning()) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    if (m_display != nullptr) {
        XCloseDisplay(m_display);
    }
    if (m_output >= 0) {
        close(m_output);
    }
}

void AppProcess::collectWindows(unsigned long parent, const std::string& title,
                                std::vector<unsigned long>& found) {
    Window root = 0, parentOut = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(m_display, parent, &root, &parentOut, &children, &count) == 0) {
        return;
    }
    for (unsigned int i = 0; i < count; ++i) {
        char* name = nullptr;
        if (XFetchName(m_display, children[i], &name) != 0 && name != nullptr) {
            XWindowAttributes attributes;
            if (title == name && XGetWindowAttributes(m_display, children[i], &attributes) != 0 &&
                attributes.map_state == IsViewable) {
                found.push_back(children[i]);
            }
            XFree(name);
        }
        // Descends whether or not the child matched, since a window manager may wrap a program's
        // window in a frame of its own.
        collectWindows(children[i], title, found);
    }
    if (children != nullptr) {
        XFree(children);
    }
}

// Searches every 20 ms for up to 10 seconds and gives up early if the program ends; m_window then
// stays 0.
void AppProcess::findWindow(const std::string& title, const std::vector<unsigned long>& others) {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline && isRunning()) {
        std::vector<unsigned long> windows;
        collectWindows(DefaultRootWindow(m_display), title, windows);
        for (unsigned long window : windows) {
            if (std::find(others.begin(), others.end(), window) == others.end()) {
                m_window = window;
                return;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Lines are used up as they are checked. With "a\nready\nb\n" pending and text "ready", "a" goes
// to the transcript, "ready" is returned and "b" waits for the next call.
std::optional<std::string> AppProcess::waitForLine(const std::string& text,
                                                   std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        size_t end;
        while ((end = m_pending.find('\n')) != std::string::npos) {
            std::string line = m_pending.substr(0, end);
            m_pending.erase(0, end + 1);
            m_transcript.push_back(line);
            if (line.find(text) != std::string::npos) {
                return line;
            }
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // Tested after the buffered lines, so a match already in m_pending is found even with a
        // zero timeout.
        if (left.count() <= 0 || m_output < 0) {
            return std::nullopt;
        }
        pollfd ready{m_output, POLLIN, 0};
        if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
            return std::nullopt;
        }
        char buffer[4096];
        const ssize_t got = read(m_output, buffer, sizeof buffer);
        if (got <= 0) {
            close(m_output);
            // End of file or a read error: the next pass sees -1 and returns none. A last line
            // without a newline stays in m_pending.
            m_output = -1;
        } else {
            // A read may stop in the middle of a line; the rest is joined to it here by a later
            // read.
            m_pending.append(buffer, static_cast<size_t>(got));
        }
    }
}

std::vector<std::string> AppProcess::linesFor(std::chrono::milliseconds duration) {
    std::vector<std::string> lines;
    const auto deadline = Clock::now() + duration;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            break;
        }
        // Empty text is found in any line, so this takes the next one, whatever it says.
        if (auto line = waitForLine("", left)) {
            lines.push_back(*line);
        }
    }
    return lines;
}

void AppProcess::sync() {
    // Sends the queued requests and waits until the server has handled them; the program may still
    // not have reacted.
    XSync(m_display, False);
}

void AppProcess::movePointer(int x, int y) {
    int rootX = 0, rootY = 0;
    Window child = 0;
    // XTest moves the pointer in root window coordinates, so the window's current position is
    // looked up for each move.
    XTranslateCoordinates(m_display, m_window, DefaultRootWindow(m_display), x, y, &rootX, &rootY, &child);
    XTestFakeMotionEvent(m_display, -1, rootX, rootY, CurrentTime);
    sync();
}

void AppProcess::pressButton(unsigned int button, bool down) {
    XTestFakeButtonEvent(m_display, button, down ? True : False, CurrentTime);
    sync();
}

void AppProcess::click(int x, int y, unsigned int button) {
    // Button events carry no position, so the pointer has to be in place first.
    movePointer(x, y);
    pressButton(button, true);
    pressButton(button, false);
}

void AppProcess::key(unsigned long keysym, bool down) {
    // Without a window manager the keyboard follows the pointer; give the window the focus outright.
    XSetInputFocus(m_display, m_window, RevertToPointerRoot, CurrentTime);
    XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, keysym), down ? True : False, CurrentTime);
    sync();
}

void AppProcess::tap(unsigned long keysym) {
    key(keysym, true);
    key(keysym, false);
}

void AppProcess::resize(int width, int height) {
    XResizeWindow(m_display, m_window, static_cast<unsigned int>(width), static_cast<unsigned int>(height));
    sync();
}

std::vector<unsigned long> AppProcess::pixels(int x, int y, int width, int height) {
    std::vector<unsigned long> values;
    XImage* image = XGetImage(m_display, m_window, x, y, static_cast<unsigned int>(width),
                              static_cast<unsigned int>(height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        return values;
    }
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            // Pixel (column, row) lands at index row * width + column: with width 4, column 1 of
            // row 2 is value 9.
            values.push_back(XGetPixel(image, column, row) & 0xFFFFFFul);
        }
    }
    XDestroyImage(image);
    return values;
}

unsigned long AppProcess::pixel(int x, int y) {
    const std::vector<unsigned long> values = pixels(x, y, 1, 1);
    // No real pixel equals ~0ul, because pixels() keeps only the low 24 bits.
    return values.empty() ? ~0ul : values[0];
}

bool AppProcess::isRunning() {
    if (m_pid <= 0 || m_exitStatus) {
        return false;
    }
    int status = 0;
    if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
        // waitpid hands over the status just once, so it is kept. An exit code stays as it is;
        // death by SIGKILL (9) becomes 137.
        m_exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return false;
    }
    return true;
}

std::optional<int> AppProcess::waitForExit(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    // isRunning() comes first so that even a zero timeout checks the process once and can fill
    // m_exitStatus.
    while (isRunning() && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return m_exitStatus;
}
