#pragma once

#include "HeadlessContext.h"

/// Where a replay draws: frames whose picture is looked at (a screenshot asked for) go to the
/// window as always; the others go to a framebuffer of one pixel, so the game's drawing code runs
/// whole (its clock readings, its per-frame work) while the renderer has next to nothing to fill,
/// and nothing is presented.
namespace ReplayDrawing {

/// Sends the drawing that follows to the window (true) or to the one-pixel sink (false).
void drawIntoWindow(bool window);
/// Whether drawing goes to the window now: true unless a replay sent it to the sink.
bool isDrawingIntoWindow();

/// Runs read (a glReadPixels or a copy of the picture) against the picture as the window shows it:
/// off-screen the picture has several samples a pixel, which GL reads only once they are resolved.
template <typename Read> void readingTheWindow(Read const& read) {
    if (HeadlessContext::isOpen() && isDrawingIntoWindow()) {
        HeadlessContext::beginReading();
        read();
        HeadlessContext::endReading();
    } else {
        read();
    }
}

} // namespace ReplayDrawing
