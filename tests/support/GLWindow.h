#pragma once

// GLEW must come before every other GL header.
#include <GL/glew.h>

#include <GL/freeglut.h>

#include "CoreUtils.h"

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

class AppSetup;

// One real GLUT window per test program, opened on first use, with GLEW and vertex buffers ready.
// By default it is 256 x 256 with the blending and alpha test the engine's own window starts with.
// With no X display, or PIPSPIRE_HEADLESS=1, the window is drawn off-screen instead, through the
// engine's EGL context: the same GL, the same pixels, no X server.
namespace GLWindow {

inline int const SIZE = 256;

// Whether the windows of this test program are drawn off-screen.
bool offScreen();

void open(int size = SIZE, bool engineBlending = true);
// The side of the window opened.
int size();
// Reads one window pixel as RGBA from the back buffer; y counts from the bottom row, as GL does.
std::array<int, 4> pixel(int x, int y);
// The whole back buffer as RGBA rows, bottom row first.
std::vector<unsigned char> readPixels();
// glReadPixels of unsigned bytes from the picture the window (the fixture's or the engine's) shows,
// wherever it is drawn; rows tightly packed.
void read(int x, int y, int width, int height, GLenum format, void* pixels);
// The off-screen picture as a window presents it to the X server: each pixel the mean of its
// samples (read draws each pixel's first sample, as glReadPixels of a window does). RGBA rows,
// bottom row first.
std::vector<unsigned char> presentedOffScreen(int width, int height);
// The engine's source tree, where the shipped shaders live.
std::filesystem::path sourceDir();

// The engine's own window instead, for tests of what draws through it. It works from the engine's
// source tree, as a game works from its own folder: the default font and the shaders are found
// there. With a virtual screen size, the window shows a virtual screen of that size.
struct EngineWindowCloser {
    void operator()(AppSetup* setup) const;
};
using EngineWindow = std::unique_ptr<AppSetup, EngineWindowCloser>;
EngineWindow openEngineWindow(const char* title, CoreUtils::BasicVector<2, int> size,
                              std::optional<CoreUtils::BasicVector<2, int>> virtualSize = std::nullopt);

} // namespace GLWindow

// For a test of what only a real window in an X server has (input sent through the X server, the
// window manager's resizes, full screen, the cursor): off-screen it is skipped with the reason.
#define SKIP_WITHOUT_X_SERVER(why)                                                                           \
    if (GLWindow::offScreen())                                                                               \
    GTEST_SKIP() << "needs a real window in an X server: " << (why)
