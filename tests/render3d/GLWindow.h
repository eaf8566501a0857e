#pragma once

// GLEW must come before every other GL header.
#include <GL/glew.h>

#include <GL/freeglut.h>

#include <array>
#include <filesystem>

// One real GLUT window per test process, opened on first use, with the state the engine's own
// window starts with. Size 256 x 256.
namespace GLWindow {

inline int const SIZE = 256;

void open();
// Reads one window pixel as RGBA; y counts from the bottom row, as GL does.
std::array<int, 4> pixel(int x, int y);
// The engine's source tree, where the shipped shaders live.
std::filesystem::path sourceDir();

} // namespace GLWindow
