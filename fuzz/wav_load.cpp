// Feeds arbitrary bytes to the in-memory sound loader's decoding (everything but Ogg Vorbis goes
// through it). Every input must end in decoded samples or an EngineError: no crash, no overflow,
// no leak, and no allocation beyond what the bytes really hold. Good seeds are small WAV files of
// every sample type (8 to 32-bit, float, extensible).

#include "EngineError.h"
#include "SoundLoad.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The loader reads files by name: an in-memory file keeps the disk out of the loop.
    static const int fd = memfd_create("fuzz-sound", 0);
    if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))
        return 0;
    const std::string name = "/proc/self/fd/" + std::to_string(fd);
    std::vector<char> samples;
    int format = 0;
    int frequency = 0;
    try {
        SoundLoad::loadWavPrivate(name, samples, format, frequency);
    } catch (const EngineError&) {
    }
    return 0;
}
