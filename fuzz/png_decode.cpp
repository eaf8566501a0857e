// Feeds arbitrary bytes to the PNG decoder. Every input must end in a built image or an EngineError:
// no crash, no overflow, no leak. A good seed corpus is the PngSuite pictures.

#include "EngineError.h"
#include "Image.h"

#include <cstdint>
#include <cstdio>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The decoder is handed a buffer the caller owns, exactly as a PNG read from a file would be.
    std::vector<unsigned char> bytes(data, data + size);
    try {
        Image image(bytes.data(), static_cast<unsigned int>(bytes.size()));
        // Touch the last pixel so a short block shows up as an overflow.
        if (image.getWidth() > 0 && image.getHeight() > 0)
            (void)image.getPixel(image.getWidth() - 1, image.getHeight() - 1);
    } catch (const EngineError&) {
    }
    return 0;
}
