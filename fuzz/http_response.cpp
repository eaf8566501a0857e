// The client's answer reader (the part of getHTTPPage after the request) on hostile bytes, fed
// through a socket pair and ended by the peer's close.
#include "Connection.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Everything must fit in the pair's buffer, since nothing reads while it is written.
    if (size > 64 * 1024)
        return 0;
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0)
        std::abort();
    if (size > 0 && send(ends[0], data, size, 0) != static_cast<ssize_t>(size))
        std::abort();
    shutdown(ends[0], SHUT_WR);
    std::unique_ptr<std::string> body(readHTTPResponseBody(ends[1], false));
    close(ends[0]);
    close(ends[1]);
    // The body is made of received bytes only, and a zero byte never gets into it.
    if (body->size() > size || body->find('\0') != std::string::npos)
        std::abort();
    return 0;
}
