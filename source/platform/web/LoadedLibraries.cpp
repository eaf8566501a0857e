#include "LoadedLibraries.h"

// Everything is linked into the one WebAssembly module: there is no library to list or to keep.
namespace LoadedLibraries {

std::vector<std::string> list() {
    return {};
}

void keepLoadedUntilExit() {}

} // namespace LoadedLibraries
