#pragma once

#include <string>

/// Pictures of the window as it shows them: taken just before a frame goes to the screen, so they
/// hold the whole frame, letterbox bars included, and never a half-drawn one.
namespace Screenshot {

/// Saves the frame being drawn now as a PNG file when it goes to the screen.
void request(const std::string& path);
/// The same into the per-user folder, as screenshot-0001.png, screenshot-0002.png and so on.
void requestNumbered();
/// Called by the window glue before every buffer swap: writes what was asked for.
void beforeSwap();
/// Reads the frame about to be shown and writes it at once; false when it cannot be written.
bool saveNow(const std::string& path);

} // namespace Screenshot
