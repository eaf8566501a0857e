#pragma once

// GLEW must come before every other GL header.
#include <GL/glew.h>

#include <GL/freeglut.h>

#include <string>
#include <vector>

// One real GLUT window per test process for the mesh tests, with vertex buffers enabled, and
// small PNG pictures written by the test itself.
namespace MeshGLWindow {

inline const int SIZE = 128;

void open();
// The whole back buffer as RGBA rows, bottom row first.
std::vector<unsigned char> readPixels();
// Writes a size x size PNG whose pixels are all rgba into the working directory; returns its name.
std::string writePicture(const std::string& name, int size, const unsigned char rgba[4]);

} // namespace MeshGLWindow
