#include "ResolutionChanger.h"

// A page cannot change the screen's mode; the canvas follows the page instead.
namespace ResolutionChanger {
bool changeResolution(int, int) {
    return false;
}
} // namespace ResolutionChanger
