// The recording reader on hostile bytes: every file ends in a recording whose frames can all be
// handed out, or in an EngineError with the reason; never a crash, a hang or memory out of
// proportion to what the file holds.
#include "EngineError.h"
#include "SessionFile.h"
#include "Utils.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        Utils::setLogLevel(Utils::LogLevel::WARNING);
        return true;
    }();
    (void)quiet;
    // The program the file names, so that the fuzzer reaches the records behind the header.
    std::string program;
    if (size >= 16) {
        const size_t length = data[14] | (size_t(data[15]) << 8);
        program.assign(reinterpret_cast<const char*>(data) + 16, std::min(length, size - 16));
    }
    try {
        const SessionFile::Recording recording = SessionFile::parse(data, size, program, "fuzzed");
        SessionFile::FrameReader reader(recording);
        SessionFile::Frame frame;
        uint64_t frames = 0;
        while (reader.next(frame)) {
            ++frames;
            for (uint32_t sound : frame.soundsStarted) {
                if (sound >= recording.soundNames.size()) {
                    std::abort();
                }
            }
        }
        if (frames != recording.frameCount || frames == 0) {
            std::abort();
        }
    } catch (const EngineError&) {
    }
    return 0;
}
