/*
 * Starts a program as a child process, sends its output to a log file, and drives and reads its
 * window over an X connection of its own. The constructor forks the child. waitForWindow then
 * stores the window and its size, and it has to succeed before pixels, clicks or keys are asked
 * for, since they all use the stored window. Waits poll through waitUntil. The end of the child is
 * noticed in isRunning, which collects it and keeps the exit status that waitForExit returns.
 */
#include "GameProcess.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// A window can vanish between finding it and reading it (a game that just ended); such a request
// then simply fails instead of ending the test program.
int ignoreXErrors(Display*, XErrorEvent*) {
    return 0;
}

} // namespace

GameProcess::GameProcess(const std::string& program, const std::string& workingDirectory,
                         const std::vector<std::string>& environment) {
    m_logPath = workingDirectory + "/stdout.log";
    // The handler belongs to the whole process, not to one display, so it stays in force after
    // this object is gone.
    XSetErrorHandler(ignoreXErrors);
    m_display = XOpenDisplay(nullptr);
    m_pid = fork();
    // The child's branch must end in execl or _exit. Running on would leave a second copy of the
    // test program, and _exit skips the exit handlers and stream buffers inherited from the
    // parent.
    if (m_pid == 0) {
        if (chdir(workingDirectory.c_str()) != 0) {
            _exit(127);
        }
        const int out = open(m_logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Both streams share one file offset, so errors and normal output follow each other in the
        // log instead of overwriting one another.
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
        for (const std::string& setting : environment) {
            // Only the first '=' separates: "A=b=c" sets A to "b=c", and "A=" sets A to an empty
            // value.
            const size_t eq = setting.find('=');
            if (eq == std::string::npos) {
                unsetenv(setting.c_str());
            } else {
                setenv(setting.substr(0, eq).c_str(), setting.substr(eq + 1).c_str(), 1);
            }
        }
        // A relative program path is looked up from workingDirectory, because chdir came first.
        // execl returns only when it fails, and the child then ends with status 127.
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
}

GameProcess::~GameProcess() {
    // isRunning collects a child that has already ended, so the signal goes only to a process not
    // yet waited for.
    if (isRunning()) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    if (m_display && m_window) {
        // The next game must not find this one's window still on the screen.
        waitUntil(
            [&] {
                XWindowAttributes attributes;
                return !XGetWindowAttributes(m_display, m_window, &attributes);
            },
            std::chrono::seconds(3));
    }
    if (m_display) {
        XCloseDisplay(m_display);
    }
}

namespace {

// Searches depth first for an exact title and returns 0 when there is none. Going below the top
// level also finds a window that a window manager has put inside a frame.
Window findByTitle(Display* display, Window parent, const std::string& title) {
    Window root = 0, parentOut = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, parent, &root, &parentOut, &children, &count)) {
        return 0;
    }
    Window found = 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) && name) {
            if (title == name) {
                found = children[i];
            }
            XFree(name);
        }
        if (!found) {
            found = findByTitle(display, children[i], title);
        }
    }
    if (children) {
        XFree(children);
    }
    return found;
}

} // namespace

bool GameProcess::waitForWindow(const std::string& title, std::chrono::milliseconds timeout) {
    if (!m_display) {
        return false;
    }
    return waitUntil(
        [&] {
            // Each poll searches again and overwrites m_window, even with 0 or a window not yet
            // viewable. The size is stored only on success and does not follow later resizing.
            m_window = findByTitle(m_display, DefaultRootWindow(m_display), title);
            XWindowAttributes attributes;
            if (!m_window || !XGetWindowAttributes(m_display, m_window, &attributes) ||
                attributes.map_state != IsViewable) {
                return false;
            }
            m_width = attributes.width;
            m_height = attributes.height;
            return true;
        },
        timeout);
}

std::vector<GameProcess::Rgb> GameProcess::pixels(int x, int y, int width, int height) {
    std::vector<Rgb> out;
    XImage* image = XGetImage(m_display, m_window, x, y, width, height, AllPlanes, ZPixmap);
    if (!image) {
        return out;
    }
    out.reserve(static_cast<size_t>(width) * height);
    for (int j = 0; j < height; ++j) {
        for (int i = 0; i < width; ++i) {
            const unsigned long p = XGetPixel(image, i, j);
            // The shifts expect eight bits per channel with red on top: 0x102030 gives 16, 32 and
            // 48.
            out.push_back({static_cast<int>((p & image->red_mask) >> 16),
                           static_cast<int>((p & image->green_mask) >> 8),
                           static_cast<int>(p & image->blue_mask)});
        }
    }
    XDestroyImage(image);
    return out;
}

GameProcess::Rgb GameProcess::pixel(int x, int y) {
    const auto one = pixels(x, y, 1, 1);
    // No real channel is negative, so a failed read cannot be taken for black.
    return one.empty() ? Rgb{-1, -1, -1} : one[0];
}

void GameProcess::click(int x, int y, unsigned int button) {
    int rootX = 0, rootY = 0;
    Window child = 0;
    XTranslateCoordinates(m_display, m_window, DefaultRootWindow(m_display), x, y, &rootX, &rootY, &child);
    // The pointer has to move first, because button events land wherever it stands. XTest counts
    // from the screen's corner, hence the translated coordinates.
    XTestFakeMotionEvent(m_display, DefaultScreen(m_display), rootX, rootY, CurrentTime);
    XTestFakeButtonEvent(m_display, button, True, CurrentTime);
    XTestFakeButtonEvent(m_display, button, False, CurrentTime);
    XSync(m_display, False);
}

void GameProcess::pressAltF4() {
    const KeyCode alt = XKeysymToKeycode(m_display, XK_Alt_L);
    const KeyCode f4 = XKeysymToKeycode(m_display, XK_F4);
    // Faked keys go to the window with the focus, so it is set first. Alt is released last, which
    // keeps it held for the whole F4 press and leaves no key down afterwards.
    XSetInputFocus(m_display, m_window, RevertToParent, CurrentTime);
    XTestFakeKeyEvent(m_display, alt, True, CurrentTime);
    XTestFakeKeyEvent(m_display, f4, True, CurrentTime);
    XTestFakeKeyEvent(m_display, f4, False, CurrentTime);
    XTestFakeKeyEvent(m_display, alt, False, CurrentTime);
    XSync(m_display, False);
}

bool GameProcess::waitUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        if (predicate()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // One more check after the deadline catches a condition that came true during the last sleep,
    // and gives a zero timeout one try.
    return predicate();
}

bool GameProcess::isRunning() {
    // A collected child must not be waited for again, and a pid of -1 would make waitpid accept
    // any child.
    if (m_exitStatus || m_pid <= 0) {
        return false;
    }
    int status = 0;
    if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
        // An end by signal becomes 128 plus its number, as in a shell: SIGKILL, 9, gives 137.
        m_exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return false;
    }
    return true;
}

std::optional<int> GameProcess::waitForExit(std::chrono::milliseconds timeout) {
    // The result of the wait is not needed: m_exitStatus is filled by isRunning and is still empty
    // after a timeout.
    waitUntil([&] { return !isRunning(); }, timeout);
    return m_exitStatus;
}

std::string GameProcess::log() const {
    std::ifstream in(m_logPath);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
