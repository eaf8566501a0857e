#include "KeyboardMap.h"

#include <cctype>

// A page is not told the keyboard's map. Shift is the change the browser shows in a character
// (Shift+A goes down as 'A' and comes up as 'a' when Shift is let go first), so a letter is taken
// for the same key in either case.
namespace KeyboardMap {

bool samePhysicalKey(unsigned char pressed, int, unsigned char released, int) {
    return std::isalpha(pressed) && std::tolower(pressed) == std::tolower(released);
}

} // namespace KeyboardMap
