#include "StackWalker.h"

#include <emscripten.h>

#include <cstdio>
#include <vector>

// A browser has no backtrace(); the JavaScript engine's own stack names the WebAssembly frames.
void printTrace() {
    const int size = emscripten_get_callstack(EM_LOG_C_STACK | EM_LOG_NO_PATHS, nullptr, 0);
    std::vector<char> text(static_cast<std::size_t>(size > 0 ? size : 1), '\0');
    emscripten_get_callstack(EM_LOG_C_STACK | EM_LOG_NO_PATHS, text.data(), size);
    std::printf("Call stack from %s:%d:\n%s\n", __FILE__, __LINE__, text.data());
    std::fflush(stdout);
}
