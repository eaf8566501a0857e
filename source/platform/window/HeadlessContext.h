#pragma once

#include "BasicVector.h"

/// The window drawn off-screen: an OpenGL context opened through EGL with no X server (Mesa's
/// surfaceless platform, or the first EGL device), drawing into a framebuffer of the window's size
/// with the window's 4 samples a pixel. The same GL and the same pixels as a window, for replays and
/// tests on machines with no display. Nothing of GLUT is used in this mode.
namespace HeadlessContext {

/// Whether the engine draws off-screen: asked with --headless or PIPSPIRE_HEADLESS=1 (any value but
/// 0), or DISPLAY is not set.
bool wanted();
/// Opens the context and its framebuffer of that size, bound for drawing. Raises EngineError with
/// the reason when EGL cannot give an OpenGL context.
void open(const CoreUtils::BasicVector<2, int>& size);
bool isOpen();
CoreUtils::BasicVector<2, int> size();
/// A new size, as a window resize gives; the picture is cleared.
void resize(const CoreUtils::BasicVector<2, int>& size);
/// The multisampled framebuffer the engine draws into, which stands for the window's.
unsigned int framebuffer();
/// Resolves the samples into a plain picture and binds it for reading (glReadPixels,
/// glCopyTexImage2D); endReading binds the drawn framebuffer for reading again.
void beginReading();
void endReading();

} // namespace HeadlessContext
