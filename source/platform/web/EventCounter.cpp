#include <cerrno>

// The browser has no event counters; the engine's uses of one (the HTTP server, the desktop's
// fetch threads) refuse on the web before they would need it, and this answers anything else.
extern "C" int eventfd(unsigned int, int) {
    errno = ENOSYS;
    return -1;
}
