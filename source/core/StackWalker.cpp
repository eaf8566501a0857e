#include "StackWalker.h"

#include <cstdio>
#include <cstdlib>
#include <execinfo.h>

void printTrace() {
    constexpr int MAX_FRAMES = 100;
    void* addresses[MAX_FRAMES];
    const int count = backtrace(addresses, MAX_FRAMES);
    char** symbols = backtrace_symbols(addresses, count);
    std::printf("Call stack from %s:%d:\n", __FILE__, __LINE__);
    // Frame 0 is this routine itself.
    for (int i = 1; i < count; ++i) {
        std::printf("    %s\n", symbols ? symbols[i] : "?");
    }
    std::free(symbols);
    std::fflush(stdout);
}
