#pragma once

#include <string>

// Draws every picture of the game under outputDir (data/...).
namespace Pictures {

// The ring picture's dice sit this far from its centre: the selector's distance from the ring's
// centre when the game draws both (612 + 420 virtual points, and one picture pixel per point).
inline constexpr int RING_DIE_RADIUS = 1032;
inline constexpr int RING_PICTURE_SIZE = 2320;
inline constexpr int RING_DIE_SIZE = 220;
inline constexpr int DIE_PICTURE_SIZE = 200;

void drawAll(const std::string& outputDir);

} // namespace Pictures
