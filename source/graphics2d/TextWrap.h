#pragma once

#include <functional>
#include <string>

/// Breaking text into lines that fit a width, for text the game does not lay out itself (the
/// fatal-error screen, a message of unknown length).
namespace TextWrap {

/// The text with newlines added so that no line is wider than maxWidth as widthOf measures it.
/// Lines break at spaces (the space at a break goes); a word wider than maxWidth on its own is cut
/// between characters, keeping at least one character a line. Newlines already there stay.
std::string wrap(const std::string& text, int maxWidth,
                 const std::function<int(const std::string&)>& widthOf);

} // namespace TextWrap
