#pragma once

/// Where a replay draws: frames whose picture is looked at (a screenshot asked for) go to the
/// window as always; the others go to a framebuffer of one pixel, so the game's drawing code runs
/// whole (its clock readings, its per-frame work) while the renderer has next to nothing to fill,
/// and nothing is presented.
namespace ReplayDrawing {

/// Sends the drawing that follows to the window (true) or to the one-pixel sink (false).
void drawIntoWindow(bool window);
/// Whether drawing goes to the window now: true unless a replay sent it to the sink.
bool isDrawingIntoWindow();

} // namespace ReplayDrawing
