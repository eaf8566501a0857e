#pragma once

/// Changes the X screen mode before the window opens.
namespace ResolutionChanger {
/// False when screen 0 lists no mode of exactly that size.
bool changeResolution(int width, int height);
} // namespace ResolutionChanger
