#include "StackWalker.h"

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <execinfo.h>

namespace {

// Index of the first frame after this routine's own. Normally 1, but an intercepted backtrace
// (sanitizer builds) adds a frame of its own in front, so the frame is found by its symbol.
int firstCallerFrame(void* const* addresses, int count) {
    for (int i = 0; i < count && i < 4; ++i) {
        Dl_info info{};
        if (dladdr(addresses[i], &info) && info.dli_saddr == reinterpret_cast<void*>(&printTrace)) {
            return i + 1;
        }
    }
    return 1;
}

} // namespace

void printTrace() {
    constexpr int MAX_FRAMES = 100;
    void* addresses[MAX_FRAMES];
    const int count = backtrace(addresses, MAX_FRAMES);
    char** symbols = backtrace_symbols(addresses, count);
    std::printf("Call stack from %s:%d:\n", __FILE__, __LINE__);
    for (int i = firstCallerFrame(addresses, count); i < count; ++i) {
        std::printf("    %s\n", symbols ? symbols[i] : "?");
    }
    std::free(symbols);
    std::fflush(stdout);
}
