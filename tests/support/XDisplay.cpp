#include "support/XDisplay.h"

#include "HeadlessContext.h"

#include <GL/freeglut.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;

// The pause before the next attempt: from 10 ms, doubling, at most 250 ms.
std::chrono::milliseconds nextPause(std::chrono::milliseconds pause) {
    return std::min(pause * 2, std::chrono::milliseconds(250));
}

std::jmp_buf s_glutFailed;
char s_glutMessage[256];

// freeglut calls its error hook where it would end the process; jumping back out of the failed
// glutInit (nothing is set up yet at that point) lets the caller try again.
void onGlutError(const char* format, va_list arguments) {
    std::vsnprintf(s_glutMessage, sizeof s_glutMessage, format, arguments);
    std::longjmp(s_glutFailed, 1);
}

} // namespace

_XDisplay* openDisplay(std::chrono::milliseconds within, std::string* failure) {
    // With no display named there is nothing to wait for.
    const char* named = std::getenv("DISPLAY");
    if (named == nullptr || *named == '\0') {
        if (failure != nullptr) {
            *failure = "no X display: DISPLAY is not set";
        }
        return nullptr;
    }
    const auto deadline = Clock::now() + within;
    std::chrono::milliseconds pause(10);
    int attempts = 0;
    for (;;) {
        errno = 0;
        ++attempts;
        if (Display* display = XOpenDisplay(nullptr)) {
            return display;
        }
        const int error = errno;
        if (Clock::now() + pause > deadline) {
            if (failure != nullptr) {
                const char* name = XDisplayName(nullptr);
                *failure = "cannot open X display '" + std::string(name != nullptr ? name : "") + "' after " +
                           std::to_string(attempts) + " attempts: " + std::strerror(error);
            }
            return nullptr;
        }
        std::this_thread::sleep_for(pause);
        pause = nextPause(pause);
    }
}

void initGlut(const char* programName) {
    // Off-screen the engine opens no GLUT window, and glutInit would end the process for want of a
    // display.
    if (HeadlessContext::wanted()) {
        return;
    }
    std::vector<char> name(programName, programName + std::strlen(programName) + 1);
    char* argv[] = {name.data(), nullptr};
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    // Volatile: these change between setjmp and longjmp.
    volatile int pauseMs = 10;
    glutInitErrorFunc(onGlutError);
    if (setjmp(s_glutFailed) != 0) {
        if (Clock::now() + std::chrono::milliseconds(pauseMs) > deadline) {
            glutInitErrorFunc(nullptr);
            std::fprintf(stderr, "glutInit kept failing: %s\n", s_glutMessage);
            std::exit(1);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        pauseMs = static_cast<int>(nextPause(std::chrono::milliseconds(pauseMs)).count());
    }
    int argc = 1;
    glutInit(&argc, argv);
    // From here on freeglut's errors end the process as usual.
    glutInitErrorFunc(nullptr);
}

bool cursorShows(Display* display) {
    XFixesCursorImage* image = XFixesGetCursorImage(display);
    bool visible = false;
    for (int i = 0; image != nullptr && i < image->width * image->height; ++i) {
        visible = visible || (image->pixels[i] >> 24) != 0;
    }
    XFree(image);
    return visible;
}

} // namespace testsupport
