#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

// A program built on the engine, started in the X server and driven as a person would: XTest input
// on its window, its window's pixels read back, its log read from standard output.
struct _XDisplay;

class AppProcess {
public:
    AppProcess(const std::string& program, const std::string& windowTitle,
               const std::string& workingDirectory);
    ~AppProcess();
    AppProcess(const AppProcess&) = delete;
    AppProcess& operator=(const AppProcess&) = delete;

    bool hasWindow() const { return m_window != 0; }

    // The next log line containing text, skipping the ones before it; none after the timeout.
    std::optional<std::string> waitForLine(const std::string& text,
                                           std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Every line read so far, the skipped ones included.
    const std::vector<std::string>& transcript() const { return m_transcript; }
    // Every line logged until the timeout passes.
    std::vector<std::string> linesFor(std::chrono::milliseconds duration);

    // Positions are window pixels from the window's top-left corner.
    void movePointer(int x, int y);
    void click(int x, int y, unsigned int button);
    void pressButton(unsigned int button, bool down);
    void key(unsigned long keysym, bool down);
    void tap(unsigned long keysym);
    void resize(int width, int height);

    // RGB (0xRRGGBB) of the window's pixels as the X server shows them, row by row.
    std::vector<unsigned long> pixels(int x, int y, int width, int height);
    unsigned long pixel(int x, int y);

    bool isRunning();
    // Waits for the process to end on its own; its exit status, or none if it did not end in time.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout);

private:
    void findWindow(const std::string& title, const std::vector<unsigned long>& others);
    void collectWindows(unsigned long parent, const std::string& title, std::vector<unsigned long>& found);
    void sync();

    pid_t m_pid = -1;
    int m_output = -1;
    std::string m_pending;
    std::vector<std::string> m_transcript;
    _XDisplay* m_display = nullptr;
    unsigned long m_window = 0;
    std::optional<int> m_exitStatus;
};
