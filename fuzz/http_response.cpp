// The client's answer reader on hostile bytes. The same bytes are read whole and in small pieces,
// as a slow peer would send them: both must end the same way, in an answer or an EngineError.
#include "Connection.h"
#include "EngineError.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Outcome {
    std::string error;
    int status = 0;
    std::string body;
    bool operator==(const Outcome& other) const {
        return error == other.error && status == other.status && body == other.body;
    }
};

Outcome readAnswer(const uint8_t* data, size_t size, size_t piece, size_t maxBytes, bool bodyExpected) {
    size_t at = 0;
    const ByteSource source = [&](char* buffer, size_t room) {
        const size_t n = std::min({room, piece, size - at});
        std::memcpy(buffer, data + at, n);
        at += n;
        return n;
    };
    Outcome outcome;
    try {
        HTTPAnswer answer = readHTTPAnswer(source, maxBytes, bodyExpected, false, "fuzz");
        outcome.status = answer.status;
        outcome.body = std::move(answer.body);
    } catch (const EngineError& error) {
        outcome.error = error.getMessage();
    }
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // First byte: the size cap (0: none to speak of), the piece size and whether a body is expected.
    if (size < 1)
        return 0;
    const size_t maxBytes = (data[0] & 0x3f) == 0 ? SIZE_MAX : (data[0] & 0x3f) * 16;
    const size_t piece = 1 + (data[0] >> 6) * 3;
    const bool bodyExpected = (data[0] & 0x40) == 0 || piece > 1;
    ++data;
    --size;
    const Outcome whole = readAnswer(data, size, size + 1, maxBytes, bodyExpected);
    if (!(readAnswer(data, size, piece, maxBytes, bodyExpected) == whole))
        std::abort();
    if (whole.error.empty() && (whole.status < 200 || whole.status > 999 || whole.body.size() > size ||
                                whole.body.size() > maxBytes))
        std::abort();
    return 0;
}
