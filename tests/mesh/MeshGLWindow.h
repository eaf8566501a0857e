#pragma once

#include "support/GLWindow.h"
#include "support/PngFile.h"

#include <string>

// The mesh tests' window: the shared one at 128 x 128, without the engine's blending, so each
// test sets the state it draws with.
namespace MeshGLWindow {

inline const int SIZE = 128;

inline void open() {
    GLWindow::open(SIZE, false);
}

using GLWindow::readPixels;

// Writes a size x size PNG whose pixels are all rgba into the working directory; returns its name.
inline std::string writePicture(const std::string& name, int size, const unsigned char rgba[4]) {
    writeSolidPngFile(name, size, rgba);
    return name;
}

} // namespace MeshGLWindow
