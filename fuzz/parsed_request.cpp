// The server's exact request reader (for request handlers) and the request parser on hostile
// bytes, fed whole and in small pieces: both must read the same head and body. A whole request's
// body is exactly its Content-Length bytes as sent, and a parsed request says again what its head
// said. The first byte sets a small size cap to reach that path too.
#include "Connection.h"
#include "Server.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

ClientRequestReader readRequest(const uint8_t* data, size_t size, size_t piece, size_t cap) {
    ClientRequestReader reader(cap, false, true);
    for (size_t at = 0; at < size && reader.state() == ClientRequestReader::State::Reading; at += piece)
        reader.feed(reinterpret_cast<const char*>(data) + at, std::min(piece, size - at));
    reader.finishAtClose();
    return reader;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const size_t cap = data[0] == 0 ? Server::MAX_REQUEST_BYTES : data[0];
    ++data;
    --size;
    const std::string text(reinterpret_cast<const char*>(data), size);

    const ClientRequestReader whole = readRequest(data, size, size + 1, cap);
    const ClientRequestReader pieces = readRequest(data, size, 1 + size % 7, cap);
    if (whole.state() != pieces.state() || whole.request() != pieces.request() ||
        whole.body() != pieces.body())
        std::abort();
    if (whole.state() != ClientRequestReader::State::Complete)
        return 0;
    // Whole: the head as sent, then exactly the body's bytes as sent.
    const std::string& head = whole.request();
    if (head.size() + whole.body().size() > std::min(size, cap) ||
        text.compare(0, head.size() + whole.body().size(), head + whole.body()) != 0)
        std::abort();

    const std::optional<HTTPRequest> request = parseHTTPRequest(head, whole.body());
    if (!request)
        return 0;
    if (request->method.empty() || request->body != whole.body() ||
        head.compare(0, request->method.size() + 1, request->method + " ") != 0 ||
        head.find(request->path) == std::string::npos || request->path.find('?') != std::string::npos)
        std::abort();
    for (const auto& [name, value] : request->headers) {
        if (name.empty() || name.find_first_of(":\r\n") != std::string::npos ||
            value.find_first_of("\r\n") != std::string::npos)
            std::abort();
        // A Content-Length the reader used is the body's size.
        const std::optional<size_t> length =
            HTTPText::lowerCase(name) == "content-length" ? HTTPText::parseLength(value) : std::nullopt;
        if (length && *length != request->body.size())
            std::abort();
    }
    return 0;
}
