#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <sys/types.h>
#include <vector>

#include <gtest/gtest.h>

struct _XDisplay;

// A window in the X server found by its title and driven as a person would: XTest input on it,
// its pixels read back. Every wait is a deadline: when it runs out, the result tells what was
// seen last, and so does describe() afterwards.
class WindowDriver {
public:
    // A window pixel as the X server shows it. Compares with 0xRRGGBB values as well.
    struct Rgb {
        int r = -1, g = -1, b = -1;
        unsigned long hex() const;
        operator unsigned long() const { return hex(); }
        bool operator==(const Rgb&) const = default;
        friend std::ostream& operator<<(std::ostream& out, const Rgb& c);
    };

    // Connects to the X server (with retries); the window is looked for by findWindow.
    WindowDriver();
    virtual ~WindowDriver();
    WindowDriver(const WindowDriver&) = delete;
    WindowDriver& operator=(const WindowDriver&) = delete;

    // The windows with this title on the screen now, to be passed over when looking for a new one.
    std::vector<unsigned long> windowsTitled(const std::string& title);
    // Waits for a viewable window with this title that is not among others; stopWaiting ends the
    // wait early (a program that ended will show nothing).
    testing::AssertionResult findWindow(const std::string& title, std::chrono::milliseconds timeout,
                                        const std::vector<unsigned long>& others = {},
                                        const std::function<bool()>& stopWaiting = {});
    bool hasWindow() const { return m_window != 0; }
    // The window's size when it was found or last resized.
    int windowWidth() const { return m_width; }
    int windowHeight() const { return m_height; }

    // Positions are window pixels from the window's top-left corner.
    void movePointer(int x, int y);
    void click(int x, int y, unsigned int button);
    void pressButton(unsigned int button, bool down);
    void key(unsigned long keysym, bool down);
    void tap(unsigned long keysym);
    void pressAltF4();
    // What a window manager sends when the window's close button is pressed: a WM_PROTOCOLS
    // message asking for WM_DELETE_WINDOW.
    void closeAsWindowManager();
    void resize(int width, int height);

    // The window's pixels, row by row; empty (or -1 channels) when they cannot be read.
    std::vector<Rgb> pixels(int x, int y, int width, int height);
    Rgb pixel(int x, int y);

    // Polls until the condition holds; when the time runs out, the failure holds what lastSeen
    // says, and describe() keeps it.
    testing::AssertionResult waitUntil(const std::function<bool()>& condition,
                                       std::chrono::milliseconds timeout,
                                       const std::function<std::string()>& lastSeen = {});
    // Waits until the pixel passes the check; a failure names the colour last read there.
    testing::AssertionResult waitForPixel(int x, int y, const std::function<bool(Rgb)>& check,
                                          std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // For a failure message: what the last wait that ran out saw.
    virtual std::string describe();

protected:
    void collectWindows(unsigned long parent, const std::string& title, std::vector<unsigned long>& found);
    void sync();

    _XDisplay* m_display = nullptr;
    unsigned long m_window = 0;
    int m_width = 0, m_height = 0;
    std::string m_lastTimeout;
};

// A program built on the engine, started in the X server and driven through its window, its log
// read as it is written.
class AppProcess : public WindowDriver {
public:
    struct Options {
        // "NAME=value" sets a variable for the program; a bare "NAME" removes it.
        std::vector<std::string> environment;
        // Command-line arguments after the program's name.
        std::vector<std::string> arguments;
        // Standard error goes to the log too; otherwise it stays the test's.
        bool errorsInLog = false;
        // How long the constructor waits for the window.
        std::chrono::milliseconds windowTimeout = std::chrono::seconds(30);
    };

    // Starts the program in workingDirectory and waits for a viewable window with this title that
    // was not on the screen before (a program killed just now may still show its own). With an
    // empty title no window is looked for. The program and whatever it starts form a process group
    // of their own, ended together with the driver.
    AppProcess(const std::string& program, const std::string& windowTitle,
               const std::string& workingDirectory, const Options& options);
    AppProcess(const std::string& program, const std::string& windowTitle,
               const std::string& workingDirectory)
        : AppProcess(program, windowTitle, workingDirectory, Options()) {}
    ~AppProcess() override;

    // Waits for the window again, for a program that was slow to show it.
    testing::AssertionResult waitForWindow(std::chrono::milliseconds timeout);

    // The next log line containing text, skipping the ones before it; none after the timeout.
    std::optional<std::string> waitForLine(const std::string& text,
                                           std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Every line read so far, the skipped ones included.
    const std::vector<std::string>& transcript() const { return m_transcript; }
    // Every line logged until the time passes.
    std::vector<std::string> linesFor(std::chrono::milliseconds duration);
    // The whole log written so far, read or not.
    std::string log() const;

    bool isRunning();
    // Sends the signal to the program alone, as a terminal or a session manager would.
    void signal(int number);
    // Waits for the process to end on its own; its exit status, or none if it did not end in time.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout);

    // How the program stands, what the last wait that ran out saw, and the end of its log.
    std::string describe() override;

private:
    bool readMoreLog();

    pid_t m_pid = -1;
    std::string m_title;
    std::vector<unsigned long> m_otherWindows;
    std::string m_logPath;
    int m_log = -1;
    std::string m_pending;
    std::vector<std::string> m_transcript;
    std::optional<int> m_exitStatus;
};

// A test with one of the engine's examples running: examples/<name>, built as example_<name> in
// the test build, run from the source tree, its window titled with its name.
class ExampleTest : public testing::Test {
protected:
    // Starts the example and waits for its window and its "<name>: init" log line.
    void startExample(const std::string& name);

    std::unique_ptr<AppProcess> m_app;
};
