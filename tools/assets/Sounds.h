#pragma once

#include <string>

// Synthesises every sound of the game under outputDir (data/sounds/...): 16-bit mono WAV.
namespace Sounds {

inline constexpr int SAMPLE_RATE = 22050;

void synthesiseAll(const std::string& outputDir);

} // namespace Sounds
