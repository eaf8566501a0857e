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
/// The samples a pixel of the engine's window: GLUT's multisampled window has 4.
inline constexpr int WINDOW_SAMPLES = 4;

/// Opens the context and its framebuffer of that size, bound for drawing, with that many samples a
/// pixel (0 for a window that asks for no multisampling). Raises EngineError with the reason when
/// EGL cannot give an OpenGL context. Opened again, it is a new picture of that size and samples in
/// the same context, as a new window would be.
void open(const CoreUtils::BasicVector<2, int>& size, int samples = WINDOW_SAMPLES);
bool isOpen();
CoreUtils::BasicVector<2, int> size();
/// A new size, as a window resize gives; the picture is cleared.
void resize(const CoreUtils::BasicVector<2, int>& size);
/// The multisampled framebuffer the engine draws into, which stands for the window's.
unsigned int framebuffer();
/// Resolves the samples into a plain picture and binds it for reading (glReadPixels,
/// glCopyTexImage2D); endReading binds the drawn framebuffer for reading again.
void beginReading();
/// The same for a rectangle of the picture only (x, y from the bottom-left, as glReadPixels takes
/// them), its depth and stencil too or its colours only: the rest of the plain picture is left as
/// it was.
void beginReading(int x, int y, int width, int height, bool depth);
void endReading();

} // namespace HeadlessContext
