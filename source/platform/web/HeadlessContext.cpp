#include "HeadlessContext.h"

// The page always has its canvas: nothing is drawn off-screen in a browser.
namespace HeadlessContext {

bool wanted() {
    return false;
}

void open(const CoreUtils::BasicVector<2, int>&, int) {}

bool isOpen() {
    return false;
}

CoreUtils::BasicVector<2, int> size() {
    return CoreUtils::BasicVector<2, int>(0, 0);
}

void resize(const CoreUtils::BasicVector<2, int>&) {}

unsigned int framebuffer() {
    return 0;
}

void beginReading() {}

void endReading() {}

} // namespace HeadlessContext
