#include "LoadedLibraries.h"

#include <dlfcn.h>
#include <link.h>

namespace LoadedLibraries {

std::vector<std::string> list() {
    std::vector<std::string> paths;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            // The program itself has no name; the vDSO has one that is not a file.
            const std::string path = info->dlpi_name;
            if (!path.empty() && path.front() == '/') {
                static_cast<std::vector<std::string>*>(out)->push_back(path);
            }
            return 0;
        },
        &paths);
    return paths;
}

void keepLoadedUntilExit() {
    for (const std::string& path : list()) {
        // NOLOAD finds the library already there and NODELETE makes its unloading a no-op; the
        // reference taken is never given back on purpose.
        dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    }
}

} // namespace LoadedLibraries
