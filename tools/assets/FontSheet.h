#pragma once

#include <string>

// The glyph sheet of the engine's default bitmap font: "!" to "~" in one row, white with
// anti-aliased alpha.
namespace FontSheet {

inline constexpr int SHEET_HEIGHT = 32;

void draw(const std::string& path);

} // namespace FontSheet
