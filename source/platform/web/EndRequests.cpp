#include "EndRequests.h"

// A page has no close button or signal to hear: the player ends the game by leaving the page,
// which ends the program with it.
namespace EndRequests {

void install() {}

bool requested() {
    return false;
}

void reset() {}

} // namespace EndRequests
