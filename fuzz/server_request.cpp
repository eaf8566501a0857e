// The server's request reader on hostile bytes, fed whole and in small pieces as a slow client
// would send them: both must read the same request. Where no HTTP request line can occur, it must
// also agree with the line reader the engine's own clients were written for. The first byte sets a
// small size cap to reach that path too.
#include "Connection.h"
#include "Server.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

ClientRequestReader readRequest(const uint8_t* data, size_t size, size_t piece, size_t cap) {
    ClientRequestReader reader(cap, false);
    for (size_t at = 0; at < size && reader.state() == ClientRequestReader::State::Reading; at += piece)
        reader.feed(reinterpret_cast<const char*>(data) + at, std::min(piece, size - at));
    reader.finishAtClose();
    return reader;
}

std::string lineReaderRequest(const uint8_t* data, size_t size) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0)
        std::abort();
    if (size > 0 && send(ends[0], data, size, 0) != static_cast<ssize_t>(size))
        std::abort();
    shutdown(ends[0], SHUT_WR);
    std::string request;
    for (std::string line = receiveLine(ends[1], false); !line.empty(); line = receiveLine(ends[1], false))
        request += line;
    close(ends[0]);
    close(ends[1]);
    return request;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Everything must fit in a socket pair's buffer, since nothing reads while it is written.
    if (size < 1 || size > 64 * 1024)
        return 0;
    const size_t cap = data[0] == 0 ? Server::MAX_REQUEST_BYTES : data[0];
    ++data;
    --size;

    const ClientRequestReader whole = readRequest(data, size, size + 1, cap);
    const ClientRequestReader pieces = readRequest(data, size, 1 + size % 7, cap);
    if (whole.state() != pieces.state() || whole.request() != pieces.request())
        std::abort();
    const std::string& request = whole.request();
    if (request.size() > size || request.size() > cap || request.find('\0') != std::string::npos)
        std::abort();

    const std::string text(reinterpret_cast<const char*>(data), size);
    if (text.find("HTTP/") == std::string::npos) {
        const std::string expected = lineReaderRequest(data, size);
        const bool tooLong = whole.state() == ClientRequestReader::State::TooLong;
        if (tooLong != (expected.size() > cap) || (!tooLong && request != expected))
            std::abort();
    }
    return 0;
}
