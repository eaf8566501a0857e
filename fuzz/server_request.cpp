// The server's block-wise request reader against the line reader it must agree with, on the same
// hostile bytes through two socket pairs. The first byte sets a small size cap to reach that path too.
#include "Connection.h"
#include "Server.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int filledSocket(const uint8_t* data, size_t size, int& writer) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0)
        std::abort();
    if (size > 0 && send(ends[0], data, size, 0) != static_cast<ssize_t>(size))
        std::abort();
    shutdown(ends[0], SHUT_WR);
    writer = ends[0];
    return ends[1];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 64 * 1024)
        return 0;
    const size_t cap = data[0] == 0 ? Server::MAX_REQUEST_BYTES : data[0];
    ++data;
    --size;

    int lineWriter;
    const int lineReader = filledSocket(data, size, lineWriter);
    std::string expected;
    for (std::string line = receiveLine(lineReader, false); !line.empty();
         line = receiveLine(lineReader, false))
        expected += line;
    close(lineWriter);
    close(lineReader);

    int blockWriter;
    const int blockReader = filledSocket(data, size, blockWriter);
    bool tooLong = false;
    const std::string request = readClientRequest(blockReader, false, cap, tooLong);
    close(blockWriter);
    close(blockReader);

    if (tooLong != (expected.size() > cap))
        std::abort();
    if (!tooLong && request != expected)
        std::abort();
    return 0;
}
