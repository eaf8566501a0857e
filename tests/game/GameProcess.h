#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

struct _XDisplay;

// The real pipspire program started in the X server and driven as a player would: XTest clicks
// and keys on its window, the window's pixels read back, its log read from standard output.
class GameProcess {
public:
    struct Rgb {
        int r, g, b;
    };

    // Starts the program in workingDirectory with extra environment settings ("NAME=value"; a
    // bare "NAME" removes the variable).
    GameProcess(const std::string& program, const std::string& workingDirectory,
                const std::vector<std::string>& environment);
    ~GameProcess();
    GameProcess(const GameProcess&) = delete;
    GameProcess& operator=(const GameProcess&) = delete;

    // Waits for a top-level window with this title; false if none appeared in time.
    bool waitForWindow(const std::string& title, std::chrono::milliseconds timeout);
    int windowWidth() const { return m_width; }
    int windowHeight() const { return m_height; }

    // Window pixels, from the window's top-left corner.
    Rgb pixel(int x, int y);
    std::vector<Rgb> pixels(int x, int y, int width, int height);

    void click(int x, int y, unsigned int button);
    void pressAltF4();

    // Polls until the predicate holds; false when the timeout passes first.
    static bool waitUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout);

    bool isRunning();
    std::optional<int> waitForExit(std::chrono::milliseconds timeout);
    std::string log() const;

private:
    pid_t m_pid = -1;
    std::string m_logPath;
    _XDisplay* m_display = nullptr;
    unsigned long m_window = 0;
    int m_width = 0, m_height = 0;
    std::optional<int> m_exitStatus;
};
