/*
 * Starts a program in a process group of its own, follows its log through a temporary file, and
 * drives its window with simulated mouse and keyboard input. WindowDriver holds the X connection,
 * finds the window, sends the input and reads pixels; AppProcess adds the child process and its
 * log. Failures in the constructors are not thrown: they leave the display, process or window
 * unset and a reason in m_lastTimeout, which describe() reports with the end of the log. Input
 * needs a window, so callers check that one was found first. On destruction the whole group is
 * ended before the X connection closes.
 */
#include "support/AppProcess.h"

#include "support/Wait.h"
#include "support/XDisplay.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <sstream>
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

// Zero or negative once the deadline has passed. Fractions of a millisecond are cut off, so the
// last one already counts as expired.
long millisecondsLeft(Clock::time_point deadline) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
}

} // namespace

// Packs the colour as 0xRRGGBB, so 0x12, 0x34 and 0x56 give 0x123456. An unreadable pixel has a
// negative red and gives all ones, which no 24-bit colour can equal.
unsigned long WindowDriver::Rgb::hex() const {
    if (r < 0) {
        return ~0ul;
    }
    return (static_cast<unsigned long>(r) << 16) | (static_cast<unsigned long>(g) << 8) |
           static_cast<unsigned long>(b);
}

std::ostream& operator<<(std::ostream& out, const WindowDriver::Rgb& c) {
    if (c.r < 0) {
        return out << "(unreadable)";
    }
    // A stream of its own takes the hex and fill settings, which would otherwise stay in force on
    // the caller's stream.
    std::ostringstream text;
    text << "0x" << std::hex << std::setw(6) << std::setfill('0') << c.hex();
    return out << text.str();
}

WindowDriver::WindowDriver() {
    // Xlib keeps one error handler for the whole process, so this one also applies to other
    // connections in the test program.
    XSetErrorHandler(ignoreXError);
    m_display = testsupport::openDisplay(std::chrono::seconds(20), &m_lastTimeout);
}

WindowDriver::~WindowDriver() {
    if (m_display != nullptr) {
        XCloseDisplay(m_display);
    }
}

AppProcess::AppProcess(const std::string& program, const std::string& windowTitle,
                       const std::string& workingDirectory, const Options& options)
    : m_title(windowTitle) {
    // A program whose window is never looked for (refused at start, or drawing off-screen) needs
    // no X server.
    if (m_display == nullptr && !windowTitle.empty()) {
        return;
    }
    // The log goes to a file rather than a pipe: a program that logs a lot never waits for the test.
    std::string pattern = (std::filesystem::temp_directory_path() / "pipspire-app-log-XXXXXX").string();
    // mkstemp writes the real name over the X's in place, so from here on pattern is the path of
    // the file just created.
    m_log = mkstemp(pattern.data());
    if (m_log < 0) {
        m_lastTimeout = "cannot create the log file " + pattern;
        return;
    }
    m_logPath = pattern;
    // Windows that already carry the title are noted before the program starts, so the search
    // cannot take one of them for the program's own.
    m_otherWindows = windowsTitled(windowTitle);

    m_pid = fork();
    if (m_pid == 0) {
        // The program must not outlive a test process that ends abruptly.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The child leads a new group whose number is its own process id, so a signal to -m_pid
        // also reaches whatever the program starts.
        setpgid(0, 0);
        // The child opens the file again and does not use m_log, because an inherited descriptor
        // would share its position with the reader in the test. Append mode puts output and errors
        // one after the other.
        const int out = open(m_logPath.c_str(), O_WRONLY | O_APPEND);
        dup2(out, STDOUT_FILENO);
        if (options.errorsInLog) {
            dup2(out, STDERR_FILENO);
        }
        for (const std::string& setting : options.environment) {
            // "NAME=value" sets a variable and a bare "NAME" removes it. The split is at the first
            // equals sign, so "A=b=c" sets A to "b=c".
            const size_t eq = setting.find('=');
            if (eq == std::string::npos) {
                unsetenv(setting.c_str());
            } else {
                setenv(setting.substr(0, eq).c_str(), setting.substr(eq + 1).c_str(), 1);
            }
        }
        if (chdir(workingDirectory.c_str()) == 0) {
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (const std::string& argument : options.arguments) {
                argv.push_back(const_cast<char*>(argument.c_str()));
            }
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
        }
        // Reached only if the directory change or execv failed, since a successful execv does not
        // return.
        std::perror(program.c_str());
        // _exit leaves out the exit handlers and buffered output copied from the test process,
        // which must not run or be written twice. Shells use 127 for a command that could not be
        // run.
        _exit(127);
    }
    if (m_pid > 0) {
        // Set here too, so the group exists before the driver ever signals it.
        setpgid(m_pid, m_pid);
        // A window that does not appear in time raises nothing here; the caller finds out through
        // hasWindow or waitForWindow.
        if (!windowTitle.empty()) {
            waitForWindow(options.windowTimeout);
        }
    } else {
        m_lastTimeout = "fork failed";
    }
}

// Reaches only the program itself, not the rest of its group.
void AppProcess::signal(int number) {
    if (m_pid > 0) {
        kill(m_pid, number);
    }
}

// Ends the program in steps: SIGTERM to the group, up to three seconds to finish, then SIGKILL. It
// runs before the WindowDriver destructor, so the display is still open for the last look at the
// window.
AppProcess::~AppProcess() {
    if (m_pid > 0 && isRunning()) {
        // A script gets the chance to clean up after itself (a private X server leaves a lock file).
        kill(-m_pid, SIGTERM);
        if (!waitForExit(std::chrono::seconds(3))) {
            kill(-m_pid, SIGKILL);
            // Waits without a limit, which is short after SIGKILL, and collects the child so that
            // no zombie is left.
            waitpid(m_pid, nullptr, 0);
        }
    }
    if (m_pid > 0) {
        // Whatever the program started and left behind goes too.
        kill(-m_pid, SIGKILL);
    }
    if (m_display != nullptr && m_window != 0) {
        // The next program must not find this one's window still on the screen.
        testsupport::waitUntil(
            [&] {
                XWindowAttributes attributes;
                // The call returns 0 once the window no longer exists. The X error this causes
                // goes to the handler installed by WindowDriver, where Xlib's own would end the
                // test process.
                return XGetWindowAttributes(m_display, m_window, &attributes) == 0;
            },
            std::chrono::seconds(3));
    }
    if (m_log >= 0) {
        close(m_log);
        unlink(m_logPath.c_str());
    }
}

// Walks the window tree depth first and collects the viewable windows with exactly this title. It
// has to go below the root's children, because a window manager may wrap a program's window in a
// frame of its own.
void WindowDriver::collectWindows(unsigned long parent, const std::string& title,
                                  std::vector<unsigned long>& found) {
    Window root = 0, parentOut = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    // A window can vanish between being listed and being asked about; its branch is then skipped.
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
        collectWindows(children[i], title, found);
    }
    if (children != nullptr) {
        XFree(children);
    }
}

std::vector<unsigned long> WindowDriver::windowsTitled(const std::string& title) {
    std::vector<unsigned long> windows;
    if (m_display != nullptr) {
        collectWindows(DefaultRootWindow(m_display), title, windows);
    }
    return windows;
}

testing::AssertionResult WindowDriver::findWindow(const std::string& title, std::chrono::milliseconds timeout,
                                                  const std::vector<unsigned long>& others,
                                                  const std::function<bool()>& stopWaiting) {
    if (m_display == nullptr) {
        return testing::AssertionFailure() << m_lastTimeout;
    }
    size_t seen = 0;
    bool stopped = false;
    const auto found = waitUntil(
        [&] {
            const std::vector<unsigned long> windows = windowsTitled(title);
            seen = windows.size();
            for (unsigned long window : windows) {
                XWindowAttributes attributes;
                if (std::find(others.begin(), others.end(), window) == others.end() &&
                    XGetWindowAttributes(m_display, window, &attributes) != 0) {
                    m_window = window;
                    m_width = attributes.width;
                    m_height = attributes.height;
                    return true;
                }
            }
            // Asked only after the search, so a window that is already there is still taken.
            // Returning true ends the wait early, and the flag tells this apart from a window
            // found.
            stopped = stopWaiting && stopWaiting();
            return stopped;
        },
        timeout,
        [&] {
            return std::to_string(seen) + " viewable windows titled \"" + title + "\", " +
                   std::to_string(others.size()) + " of them there before";
        });
    // The wait itself reports success when it was stopped, so that result has to be turned into a
    // failure here.
    if (stopped) {
        m_lastTimeout = "stopped waiting for the window \"" + title + "\"";
        return testing::AssertionFailure() << m_lastTimeout;
    }
    return found;
}

// Can be called again after a wait that ran out. A window once found is kept and answers at once,
// and the search ends early if the program does.
testing::AssertionResult AppProcess::waitForWindow(std::chrono::milliseconds timeout) {
    if (m_window == 0 && m_display != nullptr && m_pid > 0) {
        findWindow(m_title, timeout, m_otherWindows, [this] { return !isRunning(); });
    }
    if (m_window != 0) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "no window \"" << m_title << "\"\n" << describe();
}

bool AppProcess::readMoreLog() {
    if (m_log < 0) {
        return false;
    }
    char buffer[4096];
    // At the end of a regular file read returns 0 without blocking, and a later call picks up what
    // has been appended since. End of file and errors both come back as false.
    const ssize_t got = read(m_log, buffer, sizeof buffer);
    if (got <= 0) {
        return false;
    }
    m_pending.append(buffer, static_cast<size_t>(got));
    return true;
}

// Every line read is used up, whether it matches or not, so the next call goes on after the line
// returned here. If the log holds "a", "x: init" and "b", waiting for "init" returns the second
// line and leaves "b" for later.
std::optional<std::string> AppProcess::waitForLine(const std::string& text,
                                                   std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        size_t end;
        // Only complete lines are taken; a line still being written stays in m_pending until its
        // newline arrives.
        while ((end = m_pending.find('\n')) != std::string::npos) {
            std::string line = m_pending.substr(0, end);
            m_pending.erase(0, end + 1);
            m_transcript.push_back(line);
            if (line.find(text) != std::string::npos) {
                return line;
            }
        }
        if (readMoreLog()) {
            continue;
        }
        // Nothing new: an ended program writes nothing more, but what it wrote last still counts.
        const bool ended = !isRunning();
        if (ended && readMoreLog()) {
            continue;
        }
        // The deadline is looked at only when nothing more can be read, so even a timeout of zero
        // searches everything already logged.
        if (ended || millisecondsLeft(deadline) <= 0) {
            m_lastTimeout = "no log line with \"" + text + "\" within " + std::to_string(timeout.count()) +
                            " ms" + (ended ? " (the program ended)" : "") + "; last line read: \"" +
                            (m_transcript.empty() ? "" : m_transcript.back()) + "\"";
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::vector<std::string> AppProcess::linesFor(std::chrono::milliseconds duration) {
    std::vector<std::string> lines;
    const auto deadline = Clock::now() + duration;
    const std::string lastTimeout = m_lastTimeout;
    for (long left = duration.count(); left > 0; left = millisecondsLeft(deadline)) {
        // The empty text matches every line. Each wait gets only the time still left, so the calls
        // together last about as long as asked, or less if the program ends.
        if (auto line = waitForLine("", std::chrono::milliseconds(left))) {
            lines.push_back(*line);
        } else if (!isRunning()) {
            break;
        }
    }
    // Running out of lines is what this asks for, not a wait that failed.
    m_lastTimeout = lastTimeout;
    return lines;
}

std::string AppProcess::log() const {
    // Opens the file afresh and reads it from the start, so the position that waitForLine reads
    // from does not move.
    std::ifstream in(m_logPath);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WindowDriver::sync() {
    // Waits until the X server has handled the requests sent so far. The program may still have to
    // react to the events, so callers wait for the effect separately.
    XSync(m_display, False);
}

void WindowDriver::movePointer(int x, int y) {
    int rootX = 0, rootY = 0;
    Window child = 0;
    // The test gives positions within the window, while XTest moves the pointer in screen
    // coordinates.
    XTranslateCoordinates(m_display, m_window, DefaultRootWindow(m_display), x, y, &rootX, &rootY, &child);
    XTestFakeMotionEvent(m_display, -1, rootX, rootY, CurrentTime);
    sync();
}

void WindowDriver::pressButton(unsigned int button, bool down) {
    XTestFakeButtonEvent(m_display, button, down ? True : False, CurrentTime);
    sync();
}

void WindowDriver::click(int x, int y, unsigned int button) {
    movePointer(x, y);
    pressButton(button, true);
    pressButton(button, false);
}

void WindowDriver::key(unsigned long keysym, bool down) {
    // Without a window manager the keyboard follows the pointer; give the window the focus outright.
    XSetInputFocus(m_display, m_window, RevertToPointerRoot, CurrentTime);
    // XTest presses physical keys, so the symbol is turned into a keycode first. No modifier is
    // added: a symbol that needs Shift requires a Shift press of its own.
    XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, keysym), down ? True : False, CurrentTime);
    sync();
}

void WindowDriver::tap(unsigned long keysym) {
    key(keysym, true);
    key(keysym, false);
}

void WindowDriver::pressAltF4() {
    key(XK_Alt_L, true);
    // F4 goes down and up while Alt is held, and Alt is released last so that it does not affect
    // later keys.
    tap(XK_F4);
    key(XK_Alt_L, false);
}

// Sends the message a window manager sends when its close button is clicked. The program receives
// it as a request and decides itself whether to end.
void WindowDriver::closeAsWindowManager() {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = m_window;
    event.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(m_display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(m_display, m_window, False, NoEventMask, &event);
    sync();
}

void WindowDriver::resize(int width, int height) {
    XResizeWindow(m_display, m_window, static_cast<unsigned int>(width), static_cast<unsigned int>(height));
    sync();
    // The size asked for is stored without being read back from the server.
    m_width = width;
    m_height = height;
}

// Returns the area row by row, so the pixel at a column and row is at row * width + column: with a
// width of 3, column 2 of row 1 is at index 5. The result is empty if there is no window, the size
// is not positive or the image cannot be read.
std::vector<WindowDriver::Rgb> WindowDriver::pixels(int x, int y, int width, int height) {
    std::vector<Rgb> values;
    if (m_display == nullptr || m_window == 0 || width <= 0 || height <= 0) {
        return values;
    }
    XImage* image = XGetImage(m_display, m_window, x, y, static_cast<unsigned int>(width),
                              static_cast<unsigned int>(height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        return values;
    }
    values.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            const unsigned long p = XGetPixel(image, column, row);
            // Takes the pixel as 0xRRGGBB, eight bits for each colour.
            values.push_back({static_cast<int>((p >> 16) & 0xff), static_cast<int>((p >> 8) & 0xff),
                              static_cast<int>(p & 0xff)});
        }
    }
    XDestroyImage(image);
    return values;
}

WindowDriver::Rgb WindowDriver::pixel(int x, int y) {
    const std::vector<Rgb> values = pixels(x, y, 1, 1);
    return values.empty() ? Rgb{} : values[0];
}

testing::AssertionResult WindowDriver::waitUntil(const std::function<bool()>& condition,
                                                 std::chrono::milliseconds timeout,
                                                 const std::function<std::string()>& lastSeen) {
    testing::AssertionResult result = testsupport::waitUntil(condition, timeout, lastSeen);
    // Keeps the reason for describe(). A later wait that succeeds does not clear it, so it may
    // belong to an earlier step.
    if (!result) {
        m_lastTimeout = result.message();
    }
    return result;
}

testing::AssertionResult WindowDriver::waitForPixel(int x, int y, const std::function<bool(Rgb)>& check,
                                                    std::chrono::milliseconds timeout) {
    // Shared by both lambdas, so a failure names the last colour read. The check is also called
    // when no pixel could be read, and then gets a default Rgb.
    Rgb seen;
    return waitUntil(
        [&] {
            seen = pixel(x, y);
            return check(seen);
        },
        timeout,
        [&] {
            std::ostringstream text;
            text << "pixel (" << x << ", " << y << ") is " << seen;
            return text.str();
        });
}

bool AppProcess::isRunning() {
    if (m_pid <= 0 || m_exitStatus) {
        return false;
    }
    int status = 0;
    // Asks without blocking. A child's status can be collected only once, so it is kept in
    // m_exitStatus, and later calls answer from there.
    if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
        // A program ended by a signal gets 128 plus its number, as in shells: SIGTERM, 15, gives
        // 143.
        m_exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return false;
    }
    return true;
}

std::optional<int> AppProcess::waitForExit(std::chrono::milliseconds timeout) {
    testsupport::waitUntil([&] { return !isRunning(); }, timeout);
    // Empty if the program still runs when the time is up, or if it was never started.
    return m_exitStatus;
}

std::string WindowDriver::describe() {
    return m_lastTimeout.empty() ? "" : "last wait that ran out: " + m_lastTimeout;
}

std::string AppProcess::describe() {
    std::string text;
    if (m_pid <= 0) {
        text = "not started";
    } else if (isRunning()) {
        text = "still running";
    } else {
        // The status is sure to be there: isRunning returned false just above, and for a started
        // program that means it has been stored.
        text = "ended with status " + std::to_string(*m_exitStatus);
    }
    const std::string waits = WindowDriver::describe();
    if (!waits.empty()) {
        text += "\n" + waits;
    }
    // The end of the log is what tells most about a failure.
    std::istringstream lines(log());
    std::vector<std::string> tail;
    for (std::string line; std::getline(lines, line);) {
        tail.push_back(line);
    }
    const size_t from = tail.size() > 30 ? tail.size() - 30 : 0;
    text += "\nlog (" + std::to_string(tail.size()) + " lines" + (from > 0 ? ", the last 30" : "") + "):";
    for (size_t i = from; i < tail.size(); ++i) {
        text += "\n  " + tail[i];
    }
    return text;
}

void ExampleTest::startExample(const std::string& name) {
    const auto fromEnvironment = [](const char* variable) {
        const char* value = std::getenv(variable);
        // An unset variable becomes an empty string, since building a string from a null pointer
        // is not allowed.
        return std::string(value != nullptr ? value : "");
    };
    m_app = std::make_unique<AppProcess>(fromEnvironment("PIPSPIRE_BINARY_DIR") + "/examples/example_" + name,
                                         name, fromEnvironment("PIPSPIRE_SOURCE_DIR"));
    // A failed ASSERT leaves only this function, so a test has to check for a fatal failure before
    // it uses m_app further.
    ASSERT_TRUE(m_app->hasWindow()) << m_app->describe();
    ASSERT_TRUE(m_app->waitForLine(name + ": init")) << m_app->describe();
}
